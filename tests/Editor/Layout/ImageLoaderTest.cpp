/*
 * Drives the image loader from source text to finished image, with files in a temporary folder,
 * data addresses and a scripted web server. A load reports through a callback, which the fixture
 * records in a shared Answer while the test runs the event loop until it arrives. A null image is
 * a real answer meaning that nothing could be loaded, and it differs from no answer, which is what
 * a cancelled load leaves. Further tests cover sharing, queueing, export pins and the images drawn
 * last. ImageCache is tested on its own at the end.
 */
#include "Editor/Layout/ImageLoader.h"

#include "AI/Core/FakeModelService.h"
#include "Support/QtPrinters.h"
#include "Support/WorkCancellation.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace std::chrono_literals;

// An upper bound for a slow machine. qWaitFor() returns as soon as its condition holds, so passing
// tests do not take this long.
constexpr int kWaitMs = 20'000;

// Writes through a QBuffer, so the picture is made in memory. The transformation is stored as
// orientation beside the pixels, which stay as given.
QByteArray encoded(const QImage& image, const char* format,
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    writer.write(image);
    return bytes;
}

QImage filled(int width, int height, QColor colour = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A JPEG whose frame header claims a size its data does not have.
QByteArray jpegDeclaring(int width, int height)
{
    QByteArray bytes = encoded(filled(16, 16), "jpeg");
    // 0xFF 0xC0 marks a baseline JPEG's frame header. After the marker come two length bytes and
    // one for precision, so height starts at offset 5 and width at 7, each in two bytes with the
    // high one first. 60,000 is 0xEA60 and is written as EA, 60.
    const qsizetype frame = bytes.indexOf("\xff\xc0");
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xff);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xff);
    return bytes;
}

// One load's answer, recorded when it comes.
struct Answer
{
    // Kept apart from the image, because an answer without an image also counts as arrived.
    bool arrived = false;
    SharedImage image;
};

class ImageLoaderTest : public ::testing::Test
{
protected:
    // Creates the folders on the way and replaces an earlier file. The file is closed when the
    // function returns, so a load started next finds all its bytes.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // Relative sources resolve against a note in the temporary folder, and that note need not
    // exist. The default token is made anew for each call, so cancelling one load cannot touch
    // another. The callback shares the Answer and may outlive the calling test step.
    std::shared_ptr<Answer> load(const QString& source,
        std::shared_ptr<WorkCancellation> token = std::make_shared<WorkCancellation>())
    {
        auto answer = std::make_shared<Answer>();
        m_loader->load(source, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("note.md"))),
            std::move(token), [answer](SharedImage image) {
                answer->arrived = true;
                answer->image = std::move(image);
            });
        return answer;
    }

    // Returns null both for a refused image and after a time-out, but the time-out is also
    // recorded as a failure.
    SharedImage loadNow(const QString& source)
    {
        const auto answer = load(source);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer->arrived; }, kWaitMs))
            << source.toStdString();
        return answer->image;
    }

    QTemporaryDir m_dir;
    // Held by pointer so that the web fixture can swap in a loader with short time-outs. It is
    // declared after the folder and so destroyed before the folder is removed.
    std::unique_ptr<ImageLoader> m_loader = std::make_unique<ImageLoader>();
};

TEST(ImageLoaderResolve, ResolvesAddressesAsWritten)
{
    const QUrl note = QUrl::fromLocalFile(QStringLiteral("/docs/note.md"));
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/docs/"));
    struct Case
    {
        QString source;
        std::optional<QUrl> base;
        std::optional<QString> expected;
    };
    // A relative source needs a base, while absolute, home, web and data addresses do not. Spaces
    // and tabs around the source are dropped. Scheme and host become lower case, but the path
    // keeps its capitals. A space in the host or a blank source gives no address.
    const Case cases[] = {
        { QStringLiteral("images/a.png"), note, QStringLiteral("file:///docs/images/a.png") },
        { QStringLiteral("images/a.png"), folder, QStringLiteral("file:///docs/images/a.png") },
        { QStringLiteral("../a.png"), note, QStringLiteral("file:///a.png") },
        { QStringLiteral("./x/../b.png"), note, QStringLiteral("file:///docs/b.png") },
        { QStringLiteral("images/a.png"), std::nullopt, std::nullopt },
        { QStringLiteral(" \thttps://example.com/a.png\t "), std::nullopt,
            QStringLiteral("https://example.com/a.png") },
        { QStringLiteral("HTTP://Example.com/A.png"), std::nullopt,
            QStringLiteral("http://example.com/A.png") },
        { QStringLiteral("http://exa mple.com/a.png"), std::nullopt, std::nullopt },
        { QStringLiteral("%20lead.png"), note, QStringLiteral("file:///docs/%20lead.png") },
        { QStringLiteral("/abs/p.png"), std::nullopt, QStringLiteral("file:///abs/p.png") },
        { QStringLiteral("~/pics/p.png"), std::nullopt,
            QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/pics/p.png")).toString() },
        { QStringLiteral("data:image/png;base64,AAAA"), std::nullopt,
            QStringLiteral("data:image/png;base64,AAAA") },
        { QStringLiteral("   "), note, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const std::optional<QUrl> url = ImageLoader::resolve(c.source, c.base);
        ASSERT_EQ(url.has_value(), c.expected.has_value());
        if (url) {
            EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(), c.expected->toStdString());
        }
    }
    // A percent escape is kept in the address and decoded in the file path, so this names a file
    // that begins with a space.
    EXPECT_EQ(ImageLoader::resolve(QStringLiteral("%20lead.png"), note)->toLocalFile(),
        QStringLiteral("/docs/ lead.png"));
}

TEST_F(ImageLoaderTest, LocalPhotosLoadAsUprightThumbnails)
{
    write(QStringLiteral("big.jpg"), encoded(filled(6000, 4000), "jpeg"));
    const SharedImage big = loadNow(QStringLiteral("big.jpg"));
    ASSERT_TRUE(big);
    // The longer side is brought from 6000 down to 1800, a factor of 0.3, which makes 4000 into
    // 1200. Equal device-independent size means a pixel ratio of 1.
    EXPECT_EQ(big->size(), QSize(1800, 1200));
    EXPECT_EQ(big->deviceIndependentSize(), QSizeF(1800, 1200));

    // Stored landscape, left half red, with the orientation "turn a quarter clockwise".
    QImage halves = filled(400, 200, Qt::blue);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            halves.setPixelColor(x, y, Qt::red);
    write(QStringLiteral("images/turned.jpg"),
        encoded(halves, "jpeg", QImageIOHandler::TransformationRotate90));
    const SharedImage turned = loadNow(QStringLiteral("images/turned.jpg"));
    ASSERT_TRUE(turned);
    // A quarter turn clockwise swaps the sides and brings the left half to the top, so red is
    // expected above and blue below. The limits of 200 allow for JPEG's loss.
    EXPECT_EQ(turned->size(), QSize(200, 400));
    EXPECT_GT(turned->pixelColor(100, 50).red(), 200);
    EXPECT_GT(turned->pixelColor(100, 350).blue(), 200);

    write(QStringLiteral("small.png"), encoded(filled(30, 20), "png"));
    const SharedImage small = loadNow(m_dir.filePath(QStringLiteral("small.png")));
    ASSERT_TRUE(small);
    // A picture below the limit keeps its size and is not enlarged. This source is an absolute
    // path.
    EXPECT_EQ(small->size(), QSize(30, 20));
}

TEST_F(ImageLoaderTest, BadFilesAnswerNoImage)
{
    const QByteArray png = encoded(filled(64, 64), "png");
    write(QStringLiteral("truncated.png"), png.first(png.size() / 2));
    // A correct PNG signature followed by junk, so the file looks like a PNG until its first chunk
    // is read.
    write(QStringLiteral("corrupt.png"), QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(200, 'x'));
    write(QStringLiteral("notes.txt"), "just some text");
    // A tiny file that claims 60,000 by 60,000 pixels, which at 4 bytes each would need 14.4
    // billion bytes.
    write(QStringLiteral("huge.jpg"), jpegDeclaring(60'000, 60'000));
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.png"));
    const QString sources[] = { QStringLiteral("truncated.png"), QStringLiteral("corrupt.png"),
        QStringLiteral("notes.txt"), QStringLiteral("huge.jpg"), QStringLiteral("folder.png"),
        QStringLiteral("missing.png"), QStringLiteral("relative-without-base.png") };
    for (const QString& source : sources) {
        SCOPED_TRACE(source.toStdString());
        // The fixture's load() passes a base each time, so the case without one calls the loader
        // directly.
        if (source == u"relative-without-base.png") {
            auto answer = std::make_shared<Answer>();
            m_loader->load(source, std::nullopt, std::make_shared<WorkCancellation>(),
                [answer](SharedImage image) {
                    answer->arrived = true;
                    answer->image = std::move(image);
                });
            ASSERT_TRUE(QTest::qWaitFor([&] { return answer->arrived; }, kWaitMs));
            EXPECT_FALSE(answer->image);
            continue;
        }
        EXPECT_FALSE(loadNow(source));
    }
}

TEST_F(ImageLoaderTest, DataAddressesDecodeStrictly)
{
    const QByteArray png = encoded(filled(12, 10), "png");
    const SharedImage image
        = loadNow(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(12, 10));

    QByteArray broken = png.toBase64();
    // One line feed inside the base64 text is enough for a refusal; the decoder does not skip it.
    broken.insert(20, "\n");
    EXPECT_FALSE(loadNow(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(broken)));

    const QString svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" )"
                                       R"(height="30"><rect width="40" height="30"/></svg>)");
    // Data without the base64 marker is percent-encoded text, and a drawing takes its size from
    // its width and height attributes.
    const SharedImage drawing = loadNow(
        QStringLiteral("data:image/svg+xml,") + QString::fromLatin1(QUrl::toPercentEncoding(svg)));
    ASSERT_TRUE(drawing);
    EXPECT_EQ(drawing->size(), QSize(40, 30));
}

TEST_F(ImageLoaderTest, DrawingsThatReachOutsideOrExceedTheLimitAreRefused)
{
    // A valid picture at the place local.svg refers to, so the refusal cannot come from a missing
    // file.
    write(QStringLiteral("secret.png"), encoded(filled(8, 8), "png"));
    // The svg tag is left open here; each case adds its own size and closes it.
    const QString head = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                                        R"(xmlns:xlink="http://www.w3.org/1999/xlink" )");
    // A reference to an element of the same drawing is allowed, which sets this apart from the
    // files below that point to a picture or a style sheet elsewhere.
    write(QStringLiteral("plain.svg"),
        (head
            + R"(width="50" height="20"><rect id="r" width="5" height="5"/>)"
              R"(<use xlink:href="#r" x="10"/></svg>)")
            .toUtf8());
    write(QStringLiteral("local.svg"),
        (head + R"(width="50" height="20"><image xlink:href=")" + m_dir.filePath("secret.png")
            + R"(" width="8" height="8"/></svg>)")
            .toUtf8());
    write(QStringLiteral("remote.svg"),
        (head
            + R"(width="50" height="20"><image href="http://127.0.0.1:9/x.png" )"
              R"(width="8" height="8"/></svg>)")
            .toUtf8());
    write(QStringLiteral("styled.svg"),
        (R"(<?xml-stylesheet type="text/css" href="style.css"?>)" + head
            + R"(width="50" height="20"/>)")
            .toUtf8());
    // Too wide at 2000. Unlike the 6000 pixel photo, a drawing over the limit is refused and not
    // scaled down.
    write(QStringLiteral("wide.svg"), (head + R"(width="2000" height="100"/>)").toUtf8());

    const SharedImage plain = loadNow(QStringLiteral("plain.svg"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), QSize(50, 20));
    for (const char* refused : { "local.svg", "remote.svg", "styled.svg", "wide.svg" }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(loadNow(QString::fromLatin1(refused)));
    }
}

TEST_F(ImageLoaderTest, EqualRequestsShareOneLoadAndLaterOnesHitTheCache)
{
    write(QStringLiteral("shared.png"), encoded(filled(100, 50), "png"));
    const auto first = load(QStringLiteral("shared.png"));
    // The same file by its absolute path. Requests are matched by the resolved address, so the two
    // spellings make one load.
    const auto second = load(m_dir.filePath(QStringLiteral("shared.png")));
    EXPECT_EQ(m_loader->inFlight(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->arrived && second->arrived; }, kWaitMs));
    ASSERT_TRUE(first->image);
    // Compares pointers: both callers get the very same image object, not equal copies.
    EXPECT_EQ(first->image, second->image);

    const auto cached = load(QStringLiteral("shared.png"));
    // Even a cache hit is answered later from the event loop, so callers can rely on load()
    // returning first.
    EXPECT_FALSE(cached->arrived) << "answered inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return cached->arrived; }, kWaitMs));
    EXPECT_EQ(cached->image, first->image);
}

TEST_F(ImageLoaderTest, ChangedFileLoadsAnew)
{
    const QString path = write(QStringLiteral("changing.png"), encoded(filled(10, 10), "png"));
    const SharedImage before = loadNow(QStringLiteral("changing.png"));
    ASSERT_TRUE(before);

    write(QStringLiteral("changing.png"), encoded(filled(20, 10), "png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Sets the time a minute ahead, because two writes in quick succession could otherwise carry
    // the same modification time.
    ASSERT_TRUE(file.setFileTime(
        QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    const SharedImage after = loadNow(QStringLiteral("changing.png"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), QSize(20, 10));
}

TEST_F(ImageLoaderTest, AtMostThreeLoadsRunAndCancelledQueuedLoadsAreDropped)
{
    // Each file has its own width, 10 to 14, so an answer can be matched to its request.
    for (int i = 0; i < 5; ++i)
        write(QStringLiteral("p%1.png").arg(i), encoded(filled(10 + i, 10), "png"));
    std::vector<std::shared_ptr<Answer>> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(load(QStringLiteral("p%1.png").arg(i)));
    const auto dropped = std::make_shared<WorkCancellation>();
    const auto cancelled = load(QStringLiteral("p4.png"), dropped);
    // Five loads were asked for: p0 to p2 run, while p3 and p4 wait. The counts are read before
    // the event loop runs, so none can have finished.
    EXPECT_EQ(m_loader->inFlight(), 3);
    EXPECT_EQ(m_loader->queuedCount(), 2);
    dropped->cancel();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::ranges::all_of(answers, [](const auto& a) { return a->arrived; }); },
        kWaitMs));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(answers[i]->image->width(), 10 + i);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_loader->inFlight() == 0; }, kWaitMs));
    EXPECT_EQ(m_loader->queuedCount(), 0);
    // The loader is idle by now, so a late answer can no longer come: the cancelled load was
    // dropped from the queue.
    EXPECT_FALSE(cancelled->arrived);
}

TEST_F(ImageLoaderTest, CancelledLoadIsNotAnsweredButAnUnloadableAddressIs)
{
    write(QStringLiteral("c.png"), encoded(filled(10, 10), "png"));
    const auto token = std::make_shared<WorkCancellation>();
    const auto quiet = load(QStringLiteral("c.png"), token);
    token->cancel();
    // A second request for the same file with its own token. It must still be answered, and its
    // arrival gives the moment at which the cancelled one is checked.
    const auto witness = load(QStringLiteral("c.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return witness->arrived; }, kWaitMs));
    EXPECT_FALSE(quiet->arrived);

    // An address that cannot be resolved is answered with no image even though its token was
    // cancelled before the call.
    const auto cancelledEarly = std::make_shared<WorkCancellation>();
    cancelledEarly->cancel();
    const auto unloadable = load(QString(), cancelledEarly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unloadable->arrived; }, kWaitMs));
    EXPECT_FALSE(unloadable->image);
}

TEST_F(ImageLoaderTest, ExportPinsHoldImagesWithinTheirBudget)
{
    QObject exported;
    QObject other;
    const auto image = [](int side) {
        return std::make_shared<const QImage>(side, side, QImage::Format_ARGB32);
    };
    const SharedImage large = image(3000); // 36,000,000 bytes
    // No pin is open for this object yet, so the image is not held.
    m_loader->retainForExport(large, &exported);
    EXPECT_EQ(m_loader->pinnedBytes(&exported), 0) << "pinned outside an export";

    m_loader->openExportPin(&exported);
    // Pinning the same image twice counts it once. A second image brings the total to 72,000,000
    // bytes, and a third would make 108,000,000, above 96 MiB, which is 100,663,296.
    m_loader->retainForExport(large, &exported);
    m_loader->retainForExport(large, &exported);
    m_loader->retainForExport(image(3000), &exported);
    m_loader->retainForExport(image(3000), &exported); // beyond 96 MiB
    // After a refusal a smaller image still fits. Its 400 bytes of pixels are charged as 4096, the
    // extra amount in the sum below.
    m_loader->retainForExport(image(10), &exported);
    // The other object has opened no pin, and a null owner has none, so both calls leave the
    // totals alone.
    m_loader->retainForExport(image(10), &other);
    m_loader->retainForExport(image(10), nullptr);
    EXPECT_EQ(m_loader->pinnedBytes(&exported), 72'000'000 + 4096);
    EXPECT_EQ(m_loader->pinnedBytes(&other), 0);

    m_loader->closeExportPin(&exported);
    EXPECT_EQ(m_loader->pinnedBytes(&exported), 0);
}

TEST_F(ImageLoaderTest, ImagesDrawnLastStayAliveBesideTheCache)
{
    const auto image = [] { return std::make_shared<const QImage>(4, 4, QImage::Format_ARGB32); };
    SharedImage drawn = image();
    const std::weak_ptr<const QImage> watched = drawn;
    m_loader->keepDrawn(drawn);
    // Gives up the test's own reference. From here the weak pointer shows whether the loader still
    // holds the image.
    drawn.reset();
    EXPECT_FALSE(watched.expired());
    // Fills the remaining places, which leaves the watched image as the oldest, the next to go.
    for (int i = 0; i < ImageLoader::kDrawnLimit - 1; ++i)
        m_loader->keepDrawn(image());
    // lock() makes a temporary reference that ends with this statement. Moving the image to the
    // newest place means that the one added next pushes out another.
    m_loader->keepDrawn(watched.lock()); // drawn again: the newest
    m_loader->keepDrawn(image());
    EXPECT_FALSE(watched.expired());
    // As many new images as there are places push everything earlier out, the watched one
    // included.
    for (int i = 0; i < ImageLoader::kDrawnLimit; ++i)
        m_loader->keepDrawn(image());
    EXPECT_TRUE(watched.expired());
}

// Remote images against a scripted server on this machine.
class ImageLoaderWebTest : public ImageLoaderTest
{
protected:
    ImageLoaderWebTest()
    {
        // Replaces the base fixture's loader. The short time-outs let the silent reply in the
        // refusal test be given up long before its pause of 5 s ends.
        m_loader = std::make_unique<ImageLoader>(ImageDownload::Timeouts { 400ms, 3s });
    }

    QString address(const QString& path) const
    {
        QUrl url(m_server.baseURL());
        url.setPath(path);
        return url.toString();
    }

    // Builds a reply whose body is a real PNG of the given size, so the size of the loaded image
    // tells which reply was used.
    static FakeModelService::Reply png(const QSize& size)
    {
        FakeModelService::Reply reply;
        reply.headers = { { "Content-Type", "image/png" } };
        reply.pieces = { encoded(filled(size.width(), size.height()), "png") };
        return reply;
    }

    FakeModelService m_server;
};

TEST_F(ImageLoaderWebTest, ImageDownloadsAndFollowsRedirectsOnTheWeb)
{
    m_server.enqueue(png(QSize(33, 22)));
    const SharedImage image = loadNow(address(QStringLiteral("/a.png")));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(33, 22));

    FakeModelService::Reply moved;
    moved.status = 302;
    moved.headers = { { "Location", address(QStringLiteral("/b.png")).toUtf8() } };
    // Replies are used in the order they are queued: the redirect answers /moved.png and the
    // picture answers the request that follows it.
    m_server.enqueue(moved);
    m_server.enqueue(png(QSize(7, 5)));
    const SharedImage redirected = loadNow(address(QStringLiteral("/moved.png")));
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->size(), QSize(7, 5));
}

TEST_F(ImageLoaderWebTest, RefusedDownloadsAnswerNoImage)
{
    const QString local = write(QStringLiteral("local.png"), encoded(filled(9, 9), "png"));
    const QByteArray mebibyte(1024 * 1024, 'x');

    // The body is a valid picture, so the refusal rests on the status alone.
    FakeModelService::Reply missing = png(QSize(5, 5));
    missing.status = 404;
    FakeModelService::Reply declared;
    // Announces 20 MiB but sends 1 MiB and then hangs, so the loader has to give up by the
    // announced length and not by counting.
    declared.headers = { { "Content-Length", QByteArray::number(20 * 1024 * 1024) } };
    declared.pieces = { mebibyte };
    declared.end = FakeModelService::Reply::End::Hang;
    FakeModelService::Reply streamed;
    // Sends 20 MiB without a length set here and leaves the connection open, so the loader has to
    // count what arrives and stop past 16 MiB.
    streamed.pieces = QList<QByteArray>(20, mebibyte);
    streamed.end = FakeModelService::Reply::End::Hang;
    FakeModelService::Reply slow = png(QSize(5, 5));
    // The list on the right is built before the assignment, so both parts are cut from the old
    // single piece: 10 bytes, then the rest after the pause.
    slow.pieces = { slow.pieces.first().first(10), slow.pieces.first().sliced(10) };
    slow.pause = 5s;
    FakeModelService::Reply toFile;
    toFile.status = 302;
    // The target exists and is a valid picture, so what is refused is the step from the web to a
    // local file.
    toFile.headers = { { "Location", QUrl::fromLocalFile(local).toEncoded() } };
    FakeModelService::Reply notAnImage;
    notAnImage.pieces = { "<html>not found</html>" };

    const std::pair<const char*, FakeModelService::Reply> cases[] = {
        { "404", missing },
        { "declared 20 MiB", declared },
        { "streamed past 16 MiB", streamed },
        { "silent past the time-out", slow },
        { "redirect to a file", toFile },
        { "not an image", notAnImage },
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        // The number of exchanges so far is the index of the next one. It also gives each case its
        // own path, so no case can be served by an earlier load.
        const qsizetype exchange = m_server.exchanges().size();
        m_server.enqueue(reply);
        EXPECT_FALSE(loadNow(address(QStringLiteral("/%1.png").arg(exchange))));
        // A refused download must also end its connection, including those replies that would
        // hang.
        EXPECT_TRUE(m_server.waitUntilOver(exchange, 10s));
    }
    // One request for each case: nothing was retried, and the redirect to a file led to no second
    // request.
    EXPECT_EQ(m_server.requests().size(), std::size(cases));
}

TEST(ImageCache, EvictsLeastRecentlyUsedBeyondCostOrCount)
{
    // Room for a total cost of 100 and for 3 entries. The cost is the number passed in, so one
    // tiny image can serve for all entries.
    ImageCache cache(100, 3);
    const auto image = std::make_shared<const QImage>(1, 1, QImage::Format_ARGB32);
    cache.insert(QStringLiteral("a"), image, 40);
    cache.insert(QStringLiteral("b"), image, 40);
    // Reading an entry counts as use. This makes b the oldest, and the 120 reached by adding c
    // falls to 80 without it.
    EXPECT_TRUE(cache.value(QStringLiteral("a")));
    cache.insert(QStringLiteral("c"), image, 40); // over 100: b is the oldest
    EXPECT_FALSE(cache.contains(QStringLiteral("b")));
    EXPECT_EQ(cache.totalCost(), 80);
    cache.insert(QStringLiteral("d"), image, 1);
    // A fourth entry is one too many although the cost is only 82. Of a, c, d and e, a was used
    // longest ago, and 42 remains.
    cache.insert(QStringLiteral("e"), image, 1); // over 3 entries: a is the oldest now
    EXPECT_FALSE(cache.contains(QStringLiteral("a")));
    EXPECT_EQ(cache.count(), 3);
    // Inserting under a key already present replaces its cost: 10 for c and 1 each for d and e
    // make 12.
    cache.insert(QStringLiteral("c"), image, 10);
    EXPECT_EQ(cache.totalCost(), 12);
}

} // namespace
} // namespace wendroft
