// The built program killed while typing in a long document: what its drafts held comes back at
// the next start, though the first pause copied the file instead of writing its text and each
// pause after it wrote only the edits made since the one before.

#include "ProgramProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// About 5 MB of Markdown.
QByteArray longDocument()
{
    QByteArray text = "# A long document\n\n";
    for (int line = 0; text.size() < 5 * 1024 * 1024; ++line)
        text += "Line " + QByteArray::number(line) + " of a long document, with *some* words.\n";
    return text;
}

class DraftRecoveryProcess : public ApplicationProcess
{
protected:
    // Everything the drafts folder holds, whole drafts and their journals.
    QByteArray draftBytes() const
    {
        QByteArray all;
        const QDir folder(dataFolder() + QStringLiteral("/Drafts"));
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
            QFile draft(file.filePath());
            if (draft.open(QIODevice::ReadOnly))
                all += draft.readAll();
        }
        return all;
    }

    QFileInfo wholeDraft() const
    {
        const QFileInfoList found = QDir(dataFolder() + QStringLiteral("/Drafts"))
                                        .entryInfoList({ QStringLiteral("*.json") }, QDir::Files);
        return found.value(0);
    }
};

TEST_F(DraftRecoveryProcess, AKillWhileTypingInALongDocumentLosesNoWordItsDraftsHeld)
{
    if (!hasDisplay())
        GTEST_SKIP() << "typing into the window needs the X display";
    setAutosave(false);
    const QString original = QString::fromUtf8(longDocument());
    write(QStringLiteral("long.md"), original.toUtf8());
    QProcess& killed = start({ path(QStringLiteral("long.md")) });
    ASSERT_TRUE(killed.waitForStarted(kStartMs));
    const QString window = windowOf(killed);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitUntilLoaded(QStringLiteral("long.md")));

    // Each word is typed once the one before it is in a draft.
    const QStringList words
        = { QStringLiteral("alpha "), QStringLiteral("bravo "), QStringLiteral("charlie ") };
    QFileInfo whole;
    for (const QString& word : words) {
        type(window, word);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return draftBytes().contains(word.trimmed().toUtf8()); }, kStartMs))
            << word.toStdString();
        if (!whole.exists())
            whole = wholeDraft();
    }
    // One pause after edits far apart, sent together: the space after the last word taken back
    // at the top, a word typed at the very end.
    xdotool(
        { QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("BackSpace"),
            QStringLiteral("ctrl+End"), QStringLiteral("space"), QStringLiteral("o"),
            QStringLiteral("m"), QStringLiteral("e"), QStringLiteral("g"), QStringLiteral("a") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return draftBytes().contains("omega"); }, kStartMs));
    // The first pause copied the file rather than writing its text into the draft, and the pauses
    // after it appended their edits: the draft was not written again.
    ASSERT_TRUE(whole.exists());
    EXPECT_LT(whole.size(), 4096);
    const QFileInfo after = wholeDraft();
    EXPECT_EQ(after.size(), whole.size());
    EXPECT_EQ(after.lastModified(), whole.lastModified());

    // Killed in the middle of more typing: what came before is kept, and of the rest what the
    // drafts took in, if anything.
    const QString more = QStringLiteral("delta echo");
    type(window, more);
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(kStartMs));
    // Another program rewrites the file before the next start: the drafts do not lean on it.
    const QByteArray rewritten = "# Rewritten by another program\n";
    write(QStringLiteral("long.md"), rewritten);

    QProcess& next = start({});
    ASSERT_TRUE(next.waitForStarted(kStartMs));
    const QString recovered = windowOf(next);
    ASSERT_FALSE(recovered.isEmpty());
    ASSERT_TRUE(waitForTitle(recovered, QStringLiteral("long.md")));
    // The recovered tab is an unsaved document: termination writes its text whole.
    ::kill(pid_t(next.processId()), SIGTERM);
    ASSERT_TRUE(next.waitForFinished(kStartMs));
    const QList<QJsonObject> kept = drafts();
    ASSERT_EQ(kept.size(), 1);
    const QString text = kept[0].value(QStringLiteral("text")).toString();
    const QString held = words.join(QString()).chopped(1) + original + QStringLiteral(" omega");
    ASSERT_TRUE(text.startsWith(held)) << text.left(40).toStdString();
    const QString tail = text.mid(held.size());
    EXPECT_TRUE(more.startsWith(tail)) << tail.toStdString();
    EXPECT_EQ(read(QStringLiteral("long.md")), rewritten);
}

// A long document is saved after a longer pause than a short one, so that saving does not keep a
// core busy while typing goes on; meanwhile the drafts hold every word. Whatever the moment of a
// kill, the file or the drafts hold what was typed.
TEST_F(DraftRecoveryProcess, ALongDocumentIsStillSavedAfterAPauseAndAKillLosesNothingTypedSince)
{
    if (!hasDisplay())
        GTEST_SKIP() << "typing into the window needs the X display";
    constexpr int kLongestPauseMs = 30000 + kStartMs; // the longest wait, then the write
    const QString original = QString::fromUtf8(longDocument());
    write(QStringLiteral("long.md"), original.toUtf8());
    QProcess& killed = start({ path(QStringLiteral("long.md")) });
    ASSERT_TRUE(killed.waitForStarted(kStartMs));
    const QString window = windowOf(killed);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitUntilLoaded(QStringLiteral("long.md")));

    // Each pause saves: the second save comes after the cost of the first is known.
    const QStringList saved = { QStringLiteral("alpha "), QStringLiteral("bravo ") };
    for (const QString& word : saved) {
        type(window, word);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return read(QStringLiteral("long.md")).contains(word.toUtf8()); },
                kLongestPauseMs))
            << word.toStdString();
    }
    const QString typed = saved.join(QString());
    const QString onDisk = QString::fromUtf8(read(QStringLiteral("long.md")));
    const qsizetype at = onDisk.indexOf(typed);
    ASSERT_GE(at, 0);
    EXPECT_EQ(QString(onDisk).remove(at, typed.size()), original);

    // Killed as soon as the drafts hold the next word, before or while the file takes it in.
    const QString more = QStringLiteral("charlie");
    type(window, more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return draftBytes().contains(more.toUtf8()); }, kStartMs));
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(kStartMs));
    const QString expected = QString(onDisk).insert(at + typed.size(), more);
    if (read(QStringLiteral("long.md")) == expected.toUtf8())
        return; // the file took it in before the kill

    QProcess& next = start({});
    ASSERT_TRUE(next.waitForStarted(kStartMs));
    const QString recovered = windowOf(next);
    ASSERT_FALSE(recovered.isEmpty());
    ASSERT_TRUE(waitForTitle(recovered, QStringLiteral("long.md")));
    // The recovered tab is an unsaved document: termination writes its text whole.
    ::kill(pid_t(next.processId()), SIGTERM);
    ASSERT_TRUE(next.waitForFinished(kStartMs));
    const QList<QJsonObject> kept = drafts();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].value(QStringLiteral("text")).toString(), expected);
}

} // namespace
