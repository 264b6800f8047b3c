/*
 * Places images in the `assets` folder of a scratch document folder and checks the names they get,
 * the bytes stored and the error when the folder cannot be made. Names are built from a time stamp
 * or from a given name, so the tests cover what makes two of them collide: the same second,
 * several threads at once, and files or folders already there. Crafted names and extensions are
 * resolved afterwards to show where they really lead.
 */
#include "Document/ImageStore.h"

#include "DocumentTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

namespace wendroft {
namespace {

using testing::readBytes;
using testing::writeBytes;

QString stampNow()
{
    return QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss");
}

TEST(ImageStore, ImagesPlacedWithinOneSecondGetNumberedNames)
{
    // The stamp is taken before and after the three placements. If both are equal, every placement
    // fell within that second and the exact names can be told; otherwise the round is repeated in
    // a new folder, three times at the most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const testing::ScratchHome scratch;
        const QString before = stampNow();
        QList<ImageStore::Placed> placed;
        for (const QByteArray& data : { QByteArray("one"), QByteArray("two"), QByteArray("three") })
            placed.append(ImageStore::place(data, QStringLiteral("png"), scratch.path()).value());
        if (stampNow() != before)
            continue; // the second turned over: the names cannot share a stamp
        const QString base = QStringLiteral("assets/image-") + before;
        EXPECT_EQ(placed[0], (ImageStore::Placed { base + QStringLiteral(".png"), QString() }));
        EXPECT_EQ(placed[1].source, base + QStringLiteral("-2.png"));
        EXPECT_EQ(placed[2].source, base + QStringLiteral("-3.png"));
        EXPECT_EQ(readBytes(scratch.path(placed[2].source)), "three");
        return;
    }
    FAIL() << "no three placements fell within one second";
}

TEST(ImageStore, ConcurrentPlacementsNeverShareAName)
{
    const testing::ScratchHome scratch;
    constexpr int kThreads = 8;
    constexpr int kEach = 12;
    // Each thread appends to its own list, so the lists need no lock and the one thing the threads
    // compete for is the folder.
    QList<ImageStore::Placed> placed[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The bytes name their origin: thread 3 writes 3005 for its sixth image. Had two
                // threads got one name, a later read would find the wrong number.
                const QByteArray data = QByteArray::number(t * 1000 + i);
                if (auto result = ImageStore::place(data, QStringLiteral("jpg"), scratch.path()))
                    placed[t].append(*result);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QSet<QString> sources;
    for (int t = 0; t < kThreads; ++t) {
        // An assertion that ends the test, since the loop below indexes up to kEach and a failed
        // placement would leave the list shorter.
        ASSERT_EQ(placed[t].size(), kEach);
        for (int i = 0; i < kEach; ++i) {
            sources.insert(placed[t][i].source);
            EXPECT_EQ(
                readBytes(scratch.path(placed[t][i].source)), QByteArray::number(t * 1000 + i));
        }
    }
    EXPECT_EQ(sources.size(), kThreads * kEach);
    // Hidden entries are counted too, so anything left beside the 8 * 12 = 96 images would break
    // the sum.
    EXPECT_EQ(QDir(scratch.path(QStringLiteral("assets")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
        kThreads * kEach);
}

TEST(ImageStore, UniqueNameSkipsTakenFilesAndFoldersAndKeepsTheNameReadable)
{
    const testing::ScratchHome scratch;
    const auto first = ImageStore::uniqueURL(QStringLiteral("My Photo"), QString(), scratch.path());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, scratch.path(QStringLiteral("assets/My Photo")));
    writeBytes(*first, "taken");
    // A folder takes the name `My Photo-2` as a file would, which pushes the next free number to
    // 3.
    QDir().mkpath(scratch.path(QStringLiteral("assets/My Photo-2")));
    EXPECT_EQ(ImageStore::uniqueURL(QStringLiteral("My Photo"), QString(), scratch.path()).value(),
        scratch.path(QStringLiteral("assets/My Photo-3")));

    // Western digits in the name, whatever the user's locale writes numbers with.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const auto placed = ImageStore::place("gif", QString(), scratch.path());
    // Set back before the assertion, which would otherwise leave the test on failure with the
    // Arabic locale still in force for later tests.
    QLocale::setDefault(previous);
    ASSERT_TRUE(placed);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^assets/image-\\d{8}-\\d{6}(-\\d+)?$"))
                    .match(placed->source)
                    .hasMatch())
        << placed->source.toStdString();
}

TEST(ImageStore, CraftedNamesAndExtensionsStayInsideTheAssetsFolder)
{
    const testing::ScratchHome scratch;
    const QString assets = FileSystem::resolveSymlinks(scratch.path(QStringLiteral("assets")));
    struct Crafted
    {
        const char* name;
        const char* ext;
    };
    const Crafted cases[] = {
        { "../../escape", "png" },
        { "..", "png" },
        { "/etc/passwd", "" },
        { "a\\..\\b", "png" },
        { "ok", "png/../../x" },
        { "ok", "/../../x" },
        { "ok", ".." },
        { "\n\t.", "\r" },
    };
    for (const Crafted& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " . " + c.ext);
        const auto path = ImageStore::uniqueURL(
            QString::fromUtf8(c.name), QString::fromUtf8(c.ext), scratch.path());
        ASSERT_TRUE(path);
        // The path is resolved before its folder is compared, so a `..` or a separator surviving
        // in the name would show up as another folder.
        EXPECT_EQ(FileSystem::folderOf(FileSystem::resolveSymlinks(*path)), assets);
        const auto placed = ImageStore::place("x", QString::fromUtf8(c.ext), scratch.path());
        ASSERT_TRUE(placed);
        EXPECT_EQ(FileSystem::folderOf(FileSystem::resolveSymlinks(scratch.path(placed->source))),
            assets);
    }
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("assets") });
}

TEST(ImageStore, SanitizedTurnsSeparatorsIntoHyphensAndTrimsDotsAndSpace)
{
    // Separators and control characters each become one hyphen, while dots and spaces go from both
    // ends but stay inside. A name with nothing left, such as `...`, becomes `image`.
    const std::pair<const char*, const char*> cases[] = {
        { "a/b:c", "a-b-c" },
        { " . hidden . ", "hidden" },
        { "...", "image" },
        { "", "image" },
        { "line\nbreak\ttab\rcr", "line-break-tab-cr" },
        { "back\\slash", "back-slash" },
        { "keep inner. dots", "keep inner. dots" },
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ImageStore::sanitized(QString::fromUtf8(name)), QString::fromUtf8(expected));
    }
}

TEST(ImageStore, AssetsFolderThatCannotBeMadeIsTheSystemsError)
{
    const testing::ScratchHome scratch;
    writeBytes(scratch.path(QStringLiteral("assets")), "a file in the way");
    const auto placed = ImageStore::place("png", QStringLiteral("png"), scratch.path());
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().code, ENOTDIR);
    EXPECT_EQ(readBytes(scratch.path(QStringLiteral("assets"))), "a file in the way");
}

} // namespace
} // namespace wendroft
