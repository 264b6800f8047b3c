#include "Document/DraftStore.h"
#include "Document/MarkdownFile.h"

#include "DocumentTestSupport.h"
#include "SaveProcessKiller.h"
#include "SaveProcessTexts.h"
#include "Support/NativePath.h"
#include "Support/PiecesOf.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using testing::readBytes;
using testing::writeBytes;
using Draft = DraftStore::Draft;

class DraftStoreTest : public ::testing::Test
{
protected:
    QString draftsFolder() const { return home.programData() + QStringLiteral("/Drafts"); }
    QString draftFile(const QUuid& id) const
    {
        return draftsFolder() + u'/' + id.toString(QUuid::WithoutBraces).toUpper()
            + QStringLiteral(".json");
    }
    QString journalFile(const QUuid& id) const
    {
        return draftFile(id).chopped(5) + QStringLiteral(".edits");
    }

    std::optional<SystemError> store(
        const QUuid& id, const std::optional<QString>& file, const QString& text)
    {
        bool done = false;
        std::optional<SystemError> result;
        DraftStore::store(
            id, file, [text] { return text; },
            [&](std::optional<SystemError> error) {
                result = error;
                done = true;
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return result;
    }

    // A store of a text rendered in the pieces given.
    std::optional<SystemError> storePieces(const QUuid& id, const QStringList& pieces)
    {
        bool done = false;
        std::optional<SystemError> result;
        const std::function<TextPieces()> render = [pieces] { return test::piecesOf(pieces); };
        DraftStore::store(id, std::nullopt, render, [&](std::optional<SystemError> error) {
            result = error;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return result;
    }

    // A store told the edits since the last one; renders counts the calls of its render.
    std::optional<SystemError> storeEdits(const QUuid& id, const QString& text,
        std::optional<std::vector<DraftJournal::Edit>> edits, int& renders)
    {
        bool done = false;
        std::optional<SystemError> result;
        DraftStore::store(
            id, std::nullopt,
            [text, &renders] {
                ++renders;
                return text;
            },
            std::move(edits),
            [&](std::optional<SystemError> error) {
                result = error;
                done = true;
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return result;
    }

    // The first store after a text was loaded from base, told the edits made since.
    std::optional<SystemError> storeSinceLoad(const QUuid& id, const QString& file,
        const QString& text, std::vector<DraftJournal::Edit> edits, const DraftStore::Base& base)
    {
        bool done = false;
        std::optional<SystemError> result;
        const std::function<TextPieces()> render = [text] { return TextPieces(text); };
        DraftStore::store(
            id, file, render, std::move(edits), base, [&](std::optional<SystemError> error) {
                result = error;
                done = true;
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return result;
    }

    // A later store of the document's draft, told its edits.
    std::optional<SystemError> storeFollowing(const QUuid& id, const QString& file,
        const QString& text, std::vector<DraftJournal::Edit> edits)
    {
        bool done = false;
        std::optional<SystemError> result;
        const std::function<TextPieces()> render = [text] { return TextPieces(text); };
        DraftStore::store(
            id, file, render, std::move(edits), [&](std::optional<SystemError> error) {
                result = error;
                done = true;
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return result;
    }

    static ino_t inode(const QString& path)
    {
        struct stat status
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
    }

    // The copies of files the drafts folder holds.
    QStringList copies() const
    {
        return QDir(draftsFolder()).entryList({ QStringLiteral("*.base") }, QDir::Files);
    }

    std::optional<Draft> pendingDraft(const QUuid& id)
    {
        for (const Draft& draft : pending()) {
            if (draft.id == id)
                return draft;
        }
        return std::nullopt;
    }

    QList<Draft> pending()
    {
        std::optional<QList<Draft>> result;
        DraftStore::pending([&](QList<Draft> drafts) { result = drafts; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(QList<Draft> {});
    }

    // A draft as another version of the program may have written it.
    void writeDraft(const QString& name, const QByteArray& json)
    {
        writeBytes(draftsFolder() + u'/' + name, json);
    }

    testing::ScratchHome home;
};

TEST_F(DraftStoreTest, StoredDraftsComeBackWhole)
{
    const QUuid untitled = QUuid::createUuid();
    const QUuid titled = QUuid::createUuid();
    const QString document = home.path(QStringLiteral("My Notes/caf\u00e9 #1.md"));
    writeBytes(document, "on disk\n");
    const QDateTime before = QDateTime::currentDateTimeUtc();
    EXPECT_FALSE(store(untitled, std::nullopt, QString::fromUtf8("# Draft \u4e2d\n\"quoted\"/\n")));
    EXPECT_FALSE(store(titled, document, QStringLiteral("unsaved\n")));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 2);
    for (const Draft& draft : drafts) {
        EXPECT_GE(draft.updated, before.addMSecs(-1));
        EXPECT_LE(draft.updated, after.addMSecs(1));
    }
    const Draft& first = drafts[0].id == untitled ? drafts[0] : drafts[1];
    const Draft& second = drafts[0].id == untitled ? drafts[1] : drafts[0];
    EXPECT_EQ(first.file, std::nullopt);
    EXPECT_EQ(first.text, QString::fromUtf8("# Draft \u4e2d\n\"quoted\"/\n"));
    EXPECT_EQ(second.id, titled);
    EXPECT_EQ(second.file, document);
    EXPECT_EQ(second.text, QStringLiteral("unsaved\n"));

    // The stored form: compact JSON named by the upper-case UUID, in folders only the user can
    // open.
    const QByteArray json = readBytes(draftFile(titled));
    EXPECT_FALSE(json.contains('\n'));
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(),
        titled.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(object.value(QStringLiteral("file")).toString(),
        QUrl::fromLocalFile(document).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(
        object.value(QStringLiteral("file")).toString().contains(QStringLiteral("My%20Notes")));
    EXPECT_NEAR(object.value(QStringLiteral("updated")).toDouble(),
        double(second.updated.toMSecsSinceEpoch()) / 1000.0 - 978307200.0, 0.002);
    EXPECT_FALSE(readBytes(draftFile(untitled)).contains("\"file\""));
    for (const QString& folder : { home.programData(), draftsFolder() })
        EXPECT_EQ(QFile::permissions(folder),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                | QFile::WriteUser | QFile::ExeUser);
}

// A long text is written piece by piece: what the JSON holds is the text whole, with pairs kept
// across the pieces' seams and every character that needs it escaped.
TEST_F(DraftStoreTest, ALongDraftIsOneJsonDocumentHoldingTheTextWhole)
{
    QString text(64 * 1024 - 1, u'a');
    for (int i = 0; text.size() < 300 * 1024; ++i)
        text += QString::fromUtf8("\U0001F600 line \\ \"q\"\t\u0001 \u00e9 %1\n").arg(i);
    const QUuid id = QUuid::createUuid();
    EXPECT_FALSE(store(id, std::nullopt, text));

    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(readBytes(draftFile(id)), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(json.object().value(QStringLiteral("text")).toString(), text);
    const QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].text, text);
}

// An old Latin-1 name is not UTF-8: a draft keeps the file's own bytes, and one that holds what
// that file holds is dropped, as the file is read under those bytes.
TEST_F(DraftStoreTest, DraftsOfAFileWhoseNameIsNotUtf8KeepItsBytes)
{
    const QByteArray bytes = NativePath::encode(home.path(QStringLiteral("caf"))) + "\xe9.md";
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "on disk\n", 8), 8);
    ::close(fd);
    const QString document = NativePath::decode(bytes);
    const QUuid changed = QUuid::createUuid();
    EXPECT_FALSE(store(changed, document, QStringLiteral("unsaved\n")));
    EXPECT_FALSE(store(QUuid::createUuid(), document, QStringLiteral("on disk\n")));

    const QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].id, changed);
    EXPECT_EQ(drafts[0].file, document);
    const QJsonObject object = QJsonDocument::fromJson(readBytes(draftFile(changed))).object();
    EXPECT_TRUE(
        object.value(QStringLiteral("file")).toString().endsWith(QStringLiteral("/caf%E9.md")));
}

TEST_F(DraftStoreTest, PendingWithoutADraftsFolderIsEmptyAndCreatesNothing)
{
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(draftsFolder()));
}

TEST_F(DraftStoreTest, EntriesThatAreNotDraftsAreSkippedAndLeftOnDisk)
{
    const QUuid id = QUuid::createUuid();
    const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
    const QByteArray draft = "{\"id\":\"" + idText.toLatin1() + "\",\"text\":\"t\",\"updated\":1}";
    const std::pair<const char*, QByteArray> junk[] = {
        { "notes.txt", "plain text" },
        { "empty.json", "" },
        { "truncated.json", "{\"id\":\"" + idText.toLatin1() + "\",\"text\":\"half" },
        { "updated-is-text.json",
            "{\"id\":\"" + idText.toLatin1() + "\",\"text\":\"t\",\"updated\":\"yesterday\"}" },
        { "id-not-uuid.json", "{\"id\":\"draft-1\",\"text\":\"t\",\"updated\":1}" },
        { "file-not-url.json",
            "{\"id\":\"" + idText.toLatin1()
                + "\",\"text\":\"t\",\"updated\":1,\"file\":\"http://[x\"}" },
        { "no-text.json", "{\"id\":\"" + idText.toLatin1() + "\",\"updated\":1}" },
        // Whole drafts under names the store does not give its drafts.
        { "copy.json", draft },
        { ".wendroft-export-0F6A2C1E-8B0D-4C5A-9E41-3B7D2A9C1F00", draft },
        { "0f6a2c1e-8b0d-4c5a-9e41-3b7d2a9c1f00.json", draft },
        { "{0F6A2C1E-8B0D-4C5A-9E41-3B7D2A9C1F00}.json", draft },
        { "0F6A2C1E-8B0D-4C5A-9E41-3B7D2A9C1F00.json.bak", draft },
    };
    for (const auto& [name, bytes] : junk)
        writeDraft(QLatin1StringView(name), bytes);
    QDir().mkpath(draftsFolder() + QStringLiteral("/folder.json"));
    // Keys in another order, an unknown key, escaped slashes and a null file are all fine; the
    // name and the id inside need not agree.
    writeDraft(idText + QStringLiteral(".json"),
        "{\"updated\":700000000.25,\"extra\":[1],\"file\":null,\"text\":\"a\\/b\",\"id\":\""
            + idText.toLatin1() + "\"}");
    writeDraft(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"),
        "{\"id\":\"" + idText.toLatin1() + "\",\"text\":\"x\",\"updated\":1,\"file\":\""
            + QUrl::fromLocalFile(home.path(QStringLiteral("gone.md")))
                  .toEncoded()
                  .replace("/", "\\/")
            + "\"}");

    const QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts[0].file, home.path(QStringLiteral("gone.md")));
    EXPECT_EQ(drafts[1].text, QStringLiteral("a/b"));
    EXPECT_EQ(drafts[1].file, std::nullopt);
    EXPECT_EQ(drafts[1].updated,
        QDateTime::fromMSecsSinceEpoch(qint64(978307200000 + 700000000250), Qt::UTC));
    for (const auto& [name, bytes] : junk)
        EXPECT_EQ(readBytes(draftsFolder() + u'/' + QLatin1StringView(name)), bytes) << name;
    EXPECT_TRUE(QFileInfo(draftsFolder() + QStringLiteral("/folder.json")).isDir());
}

TEST_F(DraftStoreTest, DraftsEqualToTheirFileAreDroppedAndDeletedOthersKept)
{
    const QString same = home.path(QStringLiteral("same.md"));
    const QString newline = home.path(QStringLiteral("newline.md"));
    const QString crlf = home.path(QStringLiteral("crlf.md"));
    writeBytes(same, "text\n");
    writeBytes(newline, "text\n");
    writeBytes(crlf, "a\r\nb\r\n");
    const QUuid sameId = QUuid::createUuid();
    const QUuid newlineId = QUuid::createUuid();
    const QUuid crlfId = QUuid::createUuid();
    store(sameId, same, QStringLiteral("text\n"));
    store(newlineId, newline, QStringLiteral("text"));
    store(crlfId, crlf, QStringLiteral("a\nb\n"));

    const QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].id, newlineId);
    EXPECT_FALSE(QFileInfo::exists(draftFile(sameId)));
    EXPECT_FALSE(QFileInfo::exists(draftFile(crlfId)));
    EXPECT_TRUE(QFileInfo::exists(draftFile(newlineId)));
}

TEST_F(DraftStoreTest, PendingDraftsComeOldestFirst)
{
    const char* const times[] = { "10:00", "09:00", "11:00" };
    for (const char* time : times) {
        const QDateTime at(
            QDate(2024, 3, 1), QTime::fromString(QLatin1StringView(time), u"HH:mm"), Qt::UTC);
        const QUuid id = QUuid::createUuid();
        writeDraft(id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"),
            QStringLiteral("{\"id\":\"%1\",\"text\":\"%2\",\"updated\":%3}")
                .arg(id.toString(QUuid::WithoutBraces).toUpper(), QLatin1StringView(time))
                .arg(double(at.toMSecsSinceEpoch()) / 1000.0 - 978307200.0, 0, 'f', 3)
                .toUtf8());
    }
    QStringList order;
    for (const Draft& draft : pending())
        order.append(draft.text);
    EXPECT_EQ(order,
        (QStringList {
            QStringLiteral("09:00"), QStringLiteral("10:00"), QStringLiteral("11:00") }));
}

TEST_F(DraftStoreTest, StoringAnIdentityAgainReplacesItsDraftAndRemoveDeletesIt)
{
    const QUuid id = QUuid::createUuid();
    store(id, std::nullopt, QStringLiteral("first"));
    store(id, std::nullopt, QStringLiteral("second"));
    EXPECT_EQ(
        QDir(draftsFolder()).entryList({ QStringLiteral("*.json") }, QDir::Files | QDir::Hidden),
        QStringList { QFileInfo(draftFile(id)).fileName() });
    const QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].text, QStringLiteral("second"));

    DraftStore::remove(QUuid::createUuid());
    DraftStore::remove(id);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(draftFile(id)));
}

// Typing in a long document: each pause appends what changed, and the draft is not written whole
// again until its journal has grown, yet the listing gives the newest text.
TEST_F(DraftStoreTest, LaterStoresAppendTheirEditsAndTheListingAppliesThem)
{
    const QUuid id = QUuid::createUuid();
    // A face across the first 64 Ki characters, tabs, controls and backslashes on every line.
    QString text = QString(65535, u'a') + QString::fromUtf8("\U0001F600\n");
    while (text.size() < 200'000)
        text += QString::fromUtf8("a line\tof the \"document\" \\ \x01 \u4e2d \U0001F600\n");
    store(id, std::nullopt, text);
    const QByteArray whole = readBytes(draftFile(id));
    const qsizetype middle = text.indexOf(u'\n', text.size() / 2) + 1;
    QString typed = text;
    typed.insert(middle, QStringLiteral("typed "));
    EXPECT_FALSE(store(id, std::nullopt, typed));
    typed.insert(middle + 6, QStringLiteral("more "));
    EXPECT_FALSE(store(id, std::nullopt, typed));
    // A face for another: they share their first code unit, and the pair is written whole.
    const qsizetype face = typed.indexOf(QString::fromUtf8("\U0001F600"));
    typed.replace(face, 2, QString::fromUtf8("\U0001F603"));
    EXPECT_FALSE(store(id, std::nullopt, typed));
    typed.remove(10, 5);
    EXPECT_FALSE(store(id, std::nullopt, typed));

    EXPECT_EQ(readBytes(draftFile(id)), whole) << "the draft was written whole again";
    // Each record holds its edit and at most a few pieces of the text around it.
    const QByteArray journal = readBytes(journalFile(id));
    EXPECT_LT(journal.size(), whole.size() / 8);
    const QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].text, typed);
}

// Stores told their edits append them as they are, without the text: it is rendered only when
// the draft is written whole (the first store, edits not known, an edit that does not fit the
// text or splits a character). Whatever the path, the listing gives the text of the last store.
TEST_F(DraftStoreTest, StoresToldTheirEditsAppendThemAndRenderOnlyAWholeDraft)
{
    using Edits = std::vector<DraftJournal::Edit>;
    const QUuid id = QUuid::createUuid();
    QString text;
    while (text.size() < 100'000)
        text += QString::fromUtf8("a line with \"quotes\", a face \U0001F600 and \u4e2d\n");
    int renders = 0;
    EXPECT_FALSE(storeEdits(id, text, std::nullopt, renders));
    EXPECT_EQ(renders, 1);
    QByteArray whole = readBytes(draftFile(id));

    struct Step
    {
        const char* name;
        Edits edits;
        bool wholeAgain;
    };
    const qsizetype middle = text.indexOf(u'\n', text.size() / 2) + 1;
    const Step steps[] = {
        { "OneEdit", { { int(middle), 0, QStringLiteral("typed ") } }, false },
        { "EditsAtTwoPlaces",
            { { 10, 3, QString() }, { int(middle) - 3, 0, QString::fromUtf8("\U0001F603 ") } },
            false },
        { "Nothing", {}, false },
        { "PastTheEnd", { { int(text.size()) * 2, 0, QStringLiteral("x") } }, true },
        { "HalfACharacter", { { 0, 0, QString(QChar(0xD83D)) } }, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int rendersBefore = renders;
        // What a step's edits give; a draft written whole holds the text rendered instead.
        if (step.wholeAgain) {
            text.prepend(QStringLiteral("whole "));
        } else {
            for (const DraftJournal::Edit& edit : step.edits)
                text.replace(edit.location, edit.removedLength, edit.text);
        }
        EXPECT_FALSE(storeEdits(id, text, step.edits, renders));
        EXPECT_EQ(renders, rendersBefore + (step.wholeAgain ? 1 : 0));
        EXPECT_EQ(readBytes(draftFile(id)) == whole, !step.wholeAgain);
        const QList<Draft> drafts = pending();
        ASSERT_EQ(drafts.size(), 1);
        EXPECT_EQ(drafts[0].text, text);
        whole = readBytes(draftFile(id));
    }

    // A store that compares has no text to compare with after stores told their edits: it
    // writes the draft whole.
    int unused = 0;
    text.prepend(u'a');
    EXPECT_FALSE(storeEdits(id, text, Edits { { 0, 0, QStringLiteral("a") } }, unused));
    EXPECT_EQ(unused, 0);
    const QByteArray before = readBytes(draftFile(id));
    text.prepend(u'b');
    EXPECT_FALSE(store(id, std::nullopt, text));
    EXPECT_NE(readBytes(draftFile(id)), before);
    ASSERT_EQ(pending().size(), 1);
    EXPECT_EQ(pending()[0].text, text);
}

// The edit found from a text's fingerprint turns that text into the new one wherever the change
// lies against the pieces, is empty when nothing changed, and never splits a surrogate pair.
TEST(DraftJournal, TheEditFoundFromAFingerprintTurnsTheOldTextIntoTheNew)
{
    constexpr qsizetype kPiece = DraftJournal::Fingerprint::kPiece;
    const QString face = QString::fromUtf8("\U0001F600");
    QString long1;
    for (int i = 0; long1.size() < 10 * kPiece; ++i)
        long1 += QStringLiteral("line %1 of the text\n").arg(i);
    // A face across the boundary of two pieces, from the start and from the end.
    QString faces = QString(kPiece - 1, u'a') + face + QString(3 * kPiece, u'b');
    faces.insert(faces.size() - kPiece + 1, face);
    struct Case
    {
        const char* name;
        QString before;
        QString after;
    };
    const Case cases[] = {
        { "Equal", long1, long1 },
        { "EqualAndShort", QStringLiteral("short"), QStringLiteral("short") },
        { "Short", QStringLiteral("short"), QStringLiteral("shorter") },
        { "FromEmpty", QString(), long1 },
        { "ToEmpty", long1, QString() },
        { "AtTheStart", long1, u'x' + long1 },
        { "AtTheEnd", long1, long1 + u'x' },
        { "InTheMiddle", long1, QString(long1).insert(5 * kPiece + 3, QStringLiteral("typed")) },
        { "OnAPieceBoundary", long1, QString(long1).remove(4 * kPiece, kPiece) },
        { "TwoPlaces", long1, QString(long1).replace(kPiece / 2, 1, u'X').append(u'Y') },
        { "AFaceAtTheStartBoundary", faces,
            QString(faces).replace(kPiece, 1, QString::fromUtf8("\U0001F603").at(1)) },
        { "AFaceAtTheEndBoundary", faces,
            QString(faces).replace(faces.size() - kPiece - 1, 1, QChar(0xD83C)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DraftJournal::Edit edit = DraftJournal::difference(
            DraftJournal::fingerprint(c.before), DraftJournal::fingerprint(c.after), c.after);
        EXPECT_EQ(edit.isEmpty(), c.before == c.after);
        EXPECT_TRUE(QStringView(edit.text).isValidUtf16());
        EXPECT_EQ(QString(c.before).replace(edit.location, edit.removedLength, edit.text), c.after);
        if (QLatin1StringView(c.name) != QLatin1StringView("TwoPlaces")) { // one span between
            EXPECT_LE(
                edit.text.size(), std::abs(c.after.size() - c.before.size()) + 2 * kPiece + 2);
        }
    }
}

// A text rendered in pieces is drafted as the same text whole, and the store after an edit
// appends only the edit, wherever the pieces begin and end.
TEST_F(DraftStoreTest, ADraftInPiecesComesBackWholeAndItsNextStoreAppendsTheEdit)
{
    const QUuid id = QUuid::createUuid();
    const QString face = QStringLiteral("\U0001F600");
    QStringList pieces { QString(1500, u'a'), QStringLiteral("b") + face.front(),
        face.back() + QString(3000, u'c'), QStringLiteral("\n") };
    EXPECT_FALSE(storePieces(id, pieces));
    QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].text, pieces.join(QString()));

    const QByteArray whole = readBytes(draftFile(id));
    pieces[2].insert(1200, QStringLiteral("typed"));
    EXPECT_FALSE(storePieces(id, pieces));
    EXPECT_EQ(readBytes(draftFile(id)), whole);
    EXPECT_TRUE(readBytes(journalFile(id)).contains("typed"));
    drafts = pending();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].text, pieces.join(QString()));
}

// The first draft of a text loaded from its file is a copy of the file and the edits since, in a
// draft that holds no text; later drafts append to its journal. It comes back whatever happens to
// the file afterwards, from the copy or, when the copy is gone or spoiled, from the file while it
// still holds what was read. A file changed before the first draft makes it whole.
TEST_F(DraftStoreTest, ADraftOfALoadedFileIsACopyOfItAndItsEditsAndComesBackWhateverTheFileBecomes)
{
    using Edits = std::vector<DraftJournal::Edit>;
    struct Case
    {
        const char* name;
        bool changedBeforeTheDraft;
        bool changedAfter;
        bool copyRemoved;
        bool copySpoiled;
        bool recovered;
    };
    const Case cases[] = {
        { "Untouched", false, false, false, false, true },
        { "FileChangedOutsideAfterwards", false, true, false, false, true },
        { "CopyGoneFileUnchanged", false, false, true, false, true },
        { "CopySpoiledFileUnchanged", false, false, false, true, true },
        { "CopyGoneFileChanged", false, true, true, false, false },
        { "FileChangedBeforeTheDraft", true, true, false, false, true },
    };
    // Line breaks of two bytes, characters of two to four: the copy is read as the file was.
    QByteArray bytes;
    while (bytes.size() < 300'000)
        bytes += "a line with \"quotes\" \xF0\x9F\x98\x80 \xC3\xA9 \xE4\xB8\xAD\r\n";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString document = home.path(QStringLiteral("%1.md").arg(test.name));
        writeBytes(document, bytes);
        const auto read = MarkdownFile::read(document);
        ASSERT_TRUE(read);
        const MarkdownFile::Version version = *(*read)->version();
        const DraftStore::Base base { document, version.stamp, version.digest };
        if (test.changedBeforeTheDraft)
            writeBytes(document, "changed\n");

        QString text = version.decoded->text;
        const int middle = int(text.indexOf(u'\n', text.size() / 2)) + 1;
        const Edits sinceLoad { { middle, 0, QStringLiteral("typed ") }, { 3, 2, QString() } };
        for (const DraftJournal::Edit& edit : sinceLoad)
            text.replace(edit.location, edit.removedLength, edit.text);
        const QUuid id = QUuid::createUuid();
        EXPECT_FALSE(storeSinceLoad(id, document, text, sinceLoad, base));
        const qint64 draftSize = readBytes(draftFile(id)).size();
        if (test.changedBeforeTheDraft) {
            EXPECT_GT(draftSize, bytes.size() / 2);
            EXPECT_EQ(copies(), QStringList());
        } else {
            EXPECT_LT(draftSize, 1024);
            ASSERT_EQ(copies().size(), 1);
            EXPECT_EQ(readBytes(draftsFolder() + u'/' + copies()[0]), bytes);
        }
        const Edits later { { 0, 0, QString::fromUtf8("\U0001F603 ") } };
        text.insert(0, later[0].text);
        EXPECT_FALSE(storeFollowing(id, document, text, later));
        EXPECT_EQ(readBytes(draftFile(id)).size(), draftSize) << "written whole again";

        if (test.changedAfter)
            writeBytes(document, "changed outside\n");
        if (test.copyRemoved)
            QFile::remove(draftsFolder() + u'/' + copies().value(0));
        if (test.copySpoiled)
            writeBytes(draftsFolder() + u'/' + copies().value(0), bytes.chopped(1) + 'x');
        const std::optional<Draft> recovered = pendingDraft(id);
        EXPECT_EQ(recovered.has_value(), test.recovered);
        if (recovered) {
            EXPECT_EQ(recovered->text, text);
            EXPECT_EQ(recovered->file, document);
        } else {
            EXPECT_TRUE(QFileInfo::exists(draftFile(id))) << "a draft that cannot be rebuilt stays";
        }

        DraftStore::remove(id);
        EXPECT_FALSE(pendingDraft(id));
        EXPECT_EQ(QDir(draftsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// Stores of drafts made of a copy of their file, in a process killed at random moments, also
// while the copy is written; each process starts the draft anew. Whatever the moment, the draft
// gives the text of a store that was made, never of none or of a mix, at least the last one the
// process finished; a file changed after the kill changes nothing. What the kills left goes at
// the next listing.
TEST_F(DraftStoreTest, KilledStoresOfDraftsMadeOfACopyOfTheirFileLoseNoFinishedStore)
{
    const QString document = home.path(QStringLiteral("long.md"));
    const QByteArray original = testing::alternatingContents('a', 2048);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const auto storedWords = [](const QString& text, const QString& after) -> std::optional<int> {
        if (!text.endsWith(after))
            return std::nullopt;
        QString typed;
        for (int count = 0; typed.size() < text.size() - after.size(); ++count)
            typed.prepend(testing::typedWord(count));
        if (typed + after != text)
            return std::nullopt;
        return int(typed.count(u' '));
    };
    testing::SaveProcessKiller killer(29);
    int killsInsideAWrite = 0;
    bool held = false; // a store finished, in this run or an earlier one
    for (int kill = 0; kill < 60; ++kill) {
        SCOPED_TRACE(kill);
        writeBytes(document, original);
        const int finished = kill % 3;
        ASSERT_TRUE(killer.runAndKill({ QStringLiteral("based-drafts"), document, id }, finished));
        if (!QDir(draftsFolder())
                 .entryList({ QStringLiteral(".wendroft-*") }, QDir::Files | QDir::Hidden)
                 .isEmpty())
            ++killsInsideAWrite;
        if (kill % 2 == 1)
            writeBytes(document, "changed outside after the kill\n");
        const std::optional<Draft> recovered = pendingDraft(QUuid::fromString(id));
        held = held || finished > 0;
        if (!recovered) {
            EXPECT_FALSE(held) << "a finished store was lost";
            continue;
        }
        held = true;
        const std::optional<int> words
            = storedWords(recovered->text, QString::fromLatin1(original));
        ASSERT_TRUE(words) << recovered->text.left(60).toStdString();
        EXPECT_GE(*words, finished);
    }
    EXPECT_GT(killsInsideAWrite, 0) << "no kill fell inside a write";

    DraftStore::remove(QUuid::fromString(id));
    EXPECT_FALSE(pendingDraft(QUuid::fromString(id)));
    EXPECT_EQ(
        QDir(draftsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

// The save that follows a draft made of a copy of its file backs the file up as another name of
// that copy, not copied again; the backup keeps the old bytes once the draft is gone. Without the
// copy the backup is copied as before.
TEST_F(DraftStoreTest, ASaveAfterADraftMadeOfACopyOfItsFileBacksItUpUnderAnotherNameOfTheCopy)
{
    const QByteArray original = testing::alternatingContents('a', 64);
    for (const bool copyKept : { true, false }) {
        SCOPED_TRACE(copyKept);
        const QString document
            = home.path(copyKept ? QStringLiteral("kept.md") : QStringLiteral("gone.md"));
        writeBytes(document, original);
        const auto file = MarkdownFile::read(document);
        ASSERT_TRUE(file);
        const MarkdownFile::Version version = *(*file)->version();
        (*file)->releaseText();
        const QString text = QStringLiteral("typed ") + version.decoded->text;
        const QUuid id = QUuid::createUuid();
        EXPECT_FALSE(storeSinceLoad(id, document, text, { { 0, 0, QStringLiteral("typed ") } },
            { document, version.stamp, version.digest }));
        ASSERT_EQ(copies().size(), 1);
        const QString copy = draftsFolder() + u'/' + copies()[0];
        if (!copyKept) {
            DraftStore::remove(id);
            ASSERT_TRUE(QTest::qWaitFor([&] { return copies().isEmpty(); }, 10000));
        }

        ASSERT_TRUE((*file)->save(text, [] { return true; }));
        const QByteArray pathDigest
            = QCryptographicHash::hash(NativePath::encode(document), QCryptographicHash::Sha256);
        const QString backups = home.programData() + QStringLiteral("/Backups/")
            + QString::fromLatin1(pathDigest.first(8).toHex());
        const QStringList names = QDir(backups).entryList(QDir::Files);
        ASSERT_EQ(names.size(), 1);
        const QString backup = backups + u'/' + names[0];
        EXPECT_EQ(readBytes(backup), original);
        EXPECT_EQ(inode(backup) == inode(copy), copyKept);

        DraftStore::remove(id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return copies().isEmpty(); }, 10000));
        EXPECT_EQ(readBytes(backup), original);
        EXPECT_EQ(readBytes(document), text.toUtf8());
    }
}

// A kill while an edit is appended leaves a record cut short: the edits before it come back, and
// the draft is whole again at the next store.
TEST_F(DraftStoreTest, AJournalCutShortGivesTheEditsWrittenWhole)
{
    const QUuid id = QUuid::createUuid();
    store(id, std::nullopt, QStringLiteral("one\n"));
    store(id, std::nullopt, QStringLiteral("one two\n"));
    store(id, std::nullopt, QStringLiteral("one two three\n"));
    const QByteArray journal = readBytes(journalFile(id));
    writeBytes(journalFile(id), journal.chopped(3));
    const QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].text, QStringLiteral("one two\n"));

    // A journal of an older draft of the same document is never applied to a newer one.
    writeBytes(journalFile(id), journal);
    writeDraft(QFileInfo(draftFile(id)).fileName(),
        readBytes(draftFile(id)).replace("\"journal\":\"", "\"journal\":\"0"));
    ASSERT_EQ(pending().size(), 1);
    EXPECT_EQ(pending()[0].text, QStringLiteral("one\n"));
}

// Once the document is saved the draft holds nothing to recover; typing after the save appends
// to the same journal and is recovered again.
TEST_F(DraftStoreTest, ADraftMarkedSavedIsDroppedUntilTheNextStore)
{
    const QUuid id = QUuid::createUuid();
    const QString document = home.path(QStringLiteral("notes.md"));
    writeBytes(document, "saved\n");
    store(id, document, QStringLiteral("draft\n"));
    store(id, document, QStringLiteral("draft two\n"));
    DraftStore::markSaved(id);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(draftFile(id)));

    store(id, document, QStringLiteral("draft\n"));
    DraftStore::markSaved(id);
    store(id, document, QStringLiteral("draft three\n"));
    const QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].text, QStringLiteral("draft three\n"));

    DraftStore::remove(id);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(journalFile(id)));
}

TEST_F(DraftStoreTest, CompletionsArriveOnTheMainThreadInOrderAndRenderRunsOffIt)
{
    QStringList events;
    QThread* renderedOn = nullptr;
    QThread* completedOn = nullptr;
    DraftStore::store(
        QUuid::createUuid(), std::nullopt,
        [&] {
            renderedOn = QThread::currentThread();
            return QStringLiteral("text");
        },
        [&](std::optional<SystemError>) {
            completedOn = QThread::currentThread();
            events.append(QStringLiteral("store"));
        });
    DraftStore::flush([&] { events.append(QStringLiteral("flush")); });
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, 10000));
    EXPECT_EQ(events, (QStringList { QStringLiteral("store"), QStringLiteral("flush") }));
    EXPECT_EQ(completedOn, QCoreApplication::instance()->thread());
    EXPECT_NE(renderedOn, QCoreApplication::instance()->thread());
}

TEST_F(DraftStoreTest, StoreThatCannotMakeItsFolderReportsTheErrorAndKeepsOtherDrafts)
{
    const QUuid id = QUuid::createUuid();
    store(id, std::nullopt, QStringLiteral("kept"));
    writeBytes(home.path(QStringLiteral("blocker")), "a file where the data folder should be");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path(QStringLiteral("blocker"))));
    const std::optional<SystemError> error = store(id, std::nullopt, QStringLiteral("lost"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.dataHome()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ENOTDIR);
    const QList<Draft> drafts = pending();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].text, QStringLiteral("kept"));
}

// Stores of large drafts in a process killed at random moments leave temporaries that hold
// drafts too. The listing gives each draft once and removes what the kills left; a removed draft
// does not come back.
TEST_F(DraftStoreTest, KilledStoresLeaveNeitherGhostDraftsNorTemporaries)
{
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids.append(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    ids.sort();
    const auto temporaries = [&] {
        return QDir(draftsFolder())
            .entryList({ QStringLiteral(".wendroft-*") }, QDir::Files | QDir::Hidden);
    };
    testing::SaveProcessKiller killer(23);
    int killsLeavingTemporaries = 0;
    for (int kill = 0; kill < 200; ++kill) {
        SCOPED_TRACE(kill);
        ASSERT_TRUE(killer.runAndKill(QStringList { QStringLiteral("drafts") } + ids, kill % 2));
        if (!temporaries().isEmpty())
            ++killsLeavingTemporaries;
    }
    EXPECT_GT(killsLeavingTemporaries, 0) << "no kill fell inside a write";

    QStringList listed;
    for (const Draft& draft : pending())
        listed.append(draft.id.toString(QUuid::WithoutBraces).toUpper());
    listed.sort();
    EXPECT_EQ(listed, ids);
    EXPECT_EQ(temporaries(), QStringList());

    for (const QString& id : ids)
        DraftStore::remove(QUuid::fromString(id));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(
        QDir(draftsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

} // namespace
} // namespace wendroft
