// A process that saves documents and drafts for the tests that need a process of its own: one
// killed in the middle of saving or of storing drafts, one whose disk is full, one that may not
// write its backup.
#include "Document/DraftStore.h"
#include "Document/MarkdownFile.h"
#include "SaveProcessTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

using wendroft::MarkdownFile;
using wendroft::TextPieces;
using wendroft::DraftJournal::Edit;
using wendroft::DraftStore::Base;

namespace {

// Saves the two contents in turn until killed, telling the parent after each save.
int saveUntilKilled(const QString& path)
{
    auto file = MarkdownFile::read(path);
    if (!file)
        return 2;
    const QString texts[] = {
        QString::fromLatin1(wendroft::testing::alternatingContents('a', 1024)),
        QString::fromLatin1(wendroft::testing::alternatingContents('b', 1024)),
    };
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        const QString& text = texts[i % 2];
        const auto saved = (*file)->save(text, [] { return true; });
        if (!saved)
            return 3;
        std::printf("saved\n");
        std::fflush(stdout);
    }
}

// Stores large drafts under the given identities in turn, from a random one on, until killed,
// telling the parent after each draft is on disk.
int storeDraftsUntilKilled(QCoreApplication& app, const QStringList& ids)
{
    const QString texts[] = {
        QString::fromLatin1(wendroft::testing::alternatingContents('a', 512)),
        QString::fromLatin1(wendroft::testing::alternatingContents('b', 512)),
    };
    int count = int(QRandomGenerator::global()->bounded(ids.size()));
    std::function<void()> storeNext = [&] {
        const QString text = texts[count % 2];
        wendroft::DraftStore::store(
            QUuid::fromString(ids[count % ids.size()]), std::nullopt, [text] { return text; },
            [&](std::optional<wendroft::SystemError> error) {
                if (error)
                    return QCoreApplication::exit(3);
                std::printf("saved\n");
                std::fflush(stdout);
                ++count;
                storeNext();
            });
    };
    std::printf("ready\n");
    std::fflush(stdout);
    storeNext();
    return app.exec();
}

// Stores drafts of the document at path as typing into it makes them, until killed: the first
// holds the words typed since the text was read, each later one a word more, typed at its start;
// the parent is told after each store.
int storeBasedDraftsUntilKilled(QCoreApplication& app, const QString& path, const QUuid& id)
{
    auto file = MarkdownFile::read(path);
    if (!file || !(*file)->version() || !(*file)->version()->decoded)
        return 2;
    const MarkdownFile::Version version = *(*file)->version();
    QString text = version.decoded->text;
    const Base base { path, version.stamp, version.digest };
    int count = 0;
    std::function<void()> storeNext = [&] {
        const Edit typed { 0, 0, wendroft::testing::typedWord(count) };
        text.insert(0, typed.text);
        const std::function<TextPieces()> render = [now = text] { return TextPieces(now); };
        const auto stored = [&](std::optional<wendroft::SystemError> error) {
            if (error)
                return QCoreApplication::exit(3);
            std::printf("saved\n");
            std::fflush(stdout);
            ++count;
            storeNext();
        };
        if (count == 0)
            wendroft::DraftStore::store(id, path, render, { typed }, base, stored);
        else
            wendroft::DraftStore::store(id, path, render, std::vector { typed }, stored);
    };
    std::printf("ready\n");
    std::fflush(stdout);
    storeNext();
    return app.exec();
}

void limitFileSize(long bytes)
{
    if (bytes <= 0)
        return;
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit { rlim_t(bytes), rlim_t(bytes) };
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Saves a short text over the document at path while files may grow to only `fileSizeLimit`
// bytes, less than the document, so that its backup cannot be written. Prints the error kind and
// its error number.
int saveWithoutRoomForTheBackup(const QString& path, long fileSizeLimit)
{
    auto file = MarkdownFile::read(path);
    if (!file)
        return 2;
    limitFileSize(fileSizeLimit);
    const auto saved = (*file)->save(QStringLiteral("short\n"), [] { return true; });
    std::printf(
        "%d %d\n", saved ? -1 : int(saved.error().kind), saved ? 0 : saved.error().cause.code);
    return 0;
}

// Creates a small document in folder, then saves a large text over it where the disk (or the
// process's file-size limit, when given) has no room for it. Prints the error kind, its error
// number, whether the document is unchanged and what the folder holds.
// With `linked`, the document has a second name, "twin.md", so the save writes it in place.
int saveOntoFullDisk(const QString& folder, long fileSizeLimit, bool linked)
{
    const QString path = folder + QStringLiteral("/doc.md");
    const QByteArray old = "old contents\n";
    {
        QFile document(path);
        if (!document.open(QIODevice::WriteOnly) || document.write(old) != old.size())
            return 2;
    }
    if (linked
        && ::link(QFile::encodeName(path).constData(),
               QFile::encodeName(folder + QStringLiteral("/twin.md")).constData())
            != 0)
        return 2;
    auto file = MarkdownFile::read(path);
    if (!file)
        return 2;
    limitFileSize(fileSizeLimit);
    const QString large = QString::fromLatin1(wendroft::testing::alternatingContents('x', 1024));
    const auto saved = (*file)->save(large, [] { return true; });
    QFile document(path);
    const bool unchanged = document.open(QIODevice::ReadOnly) && document.readAll() == old;
    const QStringList entries
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    std::printf("%d %d %d %s\n", saved ? -1 : int(saved.error().kind),
        saved ? 0 : saved.error().cause.code, unchanged ? 1 : 0, qPrintable(entries.join(u',')));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("loop"))
        return saveUntilKilled(args[2]);
    if (args.size() >= 3 && args[1] == QLatin1String("drafts"))
        return storeDraftsUntilKilled(app, args.mid(2));
    if (args.size() == 4 && args[1] == QLatin1String("based-drafts"))
        return storeBasedDraftsUntilKilled(app, args[2], QUuid::fromString(args[3]));
    if (args.size() == 4 && args[1] == QLatin1String("full-disk"))
        return saveOntoFullDisk(args[2], args[3].toLong(), false);
    if (args.size() == 4 && args[1] == QLatin1String("full-disk-linked"))
        return saveOntoFullDisk(args[2], args[3].toLong(), true);
    if (args.size() == 4 && args[1] == QLatin1String("no-room-for-backup"))
        return saveWithoutRoomForTheBackup(args[2], args[3].toLong());
    return 1;
}
