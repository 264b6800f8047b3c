/*
 * Exercises the rendering of formulas and diagrams in a separate helper process, from the framed
 * messages up to whole renders. The message test cuts a byte stream into bodies and parses them,
 * then feeds the parser bodies it must refuse. The rendering tests start a request, spin the event
 * loop until the answer lands in shared storage, and meanwhile may kill the helper or put a script
 * in its place. The running helper is visible to the whole process and may outlive the renderer
 * that started it, so tests that need a cold one must end it first.
 */
#include "Editor/Layout/ProcessRenderPage.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/PatientRenderClock.h"
#include "Editor/Layout/RenderPageMessage.h"
#include "Editor/Layout/RenderPageProcess.h"
#include "Platform/Web/WebWaits.h"
#include "RenderHost/WebRenderPage.h"
#include "Support/Localization.h"
#include "Support/QtPrinters.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <limits>

namespace wendroft {
namespace {

using Request = DiagramRenderer::Request;
using Output = DiagramRenderer::Output;
using Kind = DiagramRenderer::Kind;
using Type = RenderPageMessage::Type;
using testing::PatientRenderClock;

constexpr char kFlowchart[]
    = "graph TD\n  A[Start] --> B{Choice}\n  B -->|yes| C[Done]\n  B -->|no| A\n";

// Collects the bodies completed before the stream ends or the reader fails. On failure the bodies
// found so far are still returned, and `error` is filled only then, so an empty `error` means that
// the reader accepted every byte.
std::vector<QByteArray> bodies(const QByteArray& stream, std::optional<QString>* error = nullptr)
{
    RenderPageMessage::Reader reader;
    std::vector<QByteArray> found;
    // A byte at a time: a pipe may cut anywhere.
    for (const char byte : stream) {
        reader.append(QByteArray(1, byte));
        // Asks again after each body until the reader wants more bytes; only then is the next byte
        // fed.
        for (;;) {
            const auto body = reader.next();
            // The result has two layers: the outer one fails when the stream is broken for good,
            // the inner one is merely empty while a body is incomplete.
            if (!body) {
                if (error)
                    *error = body.error();
                return found;
            }
            if (!*body)
                break;
            found.push_back(**body);
        }
    }
    return found;
}

// A body written field by field, so that a case can put in what the writer never would.
struct Body
{
    quint8 type = quint8(Type::Captured);
    bool present = true;
    qint32 width = 2;
    qint32 height = 2;
    double ratio = 2;
    // Matches the default size: 2 × 2 pixels of 4 bytes each make 16. A case that changes the
    // width or height has to change this too if the size alone is to be at fault.
    int pixelBytes = 16;
    int trailing = 0;

    QByteArray bytes() const
    {
        QByteArray body;
        QDataStream stream(&body, QIODevice::WriteOnly);
        // The version, the field order and the integer widths must stay those that the parser
        // reads, or even the default body is refused.
        stream.setVersion(QDataStream::Qt_6_4);
        stream << type << quint32(1) << quint32(2) << true << QString() << QVariant() << QRectF();
        stream << present;
        if (present)
            stream << width << height << ratio << QColorSpace();
        // Appended directly, because streaming a QByteArray would put its length in front. The
        // stream does not learn of these bytes, so nothing may be streamed after them.
        body.append(QByteArray(pixelBytes + trailing, '\x7f'));
        return body;
    }
};

TEST(RenderPageMessage, CarriesEveryFieldAcrossCutsAndRefusesWhatIsNotAMessage)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 40));
    // One pixel unlike the rest, in the last column of the last row, makes swapped rows or a wrong
    // line length show up in the comparison.
    image.setPixel(2, 1, qRgba(200, 100, 50, 255));
    image.setDevicePixelRatio(2);
    image.setColorSpace(QColorSpace::SRgb);
    const RenderPageMessage sent { .type = Type::Captured,
        .page = 7,
        .call = 9,
        .ok = true,
        .text = QStringLiteral("é ∑ 😀"),
        .value = QVariantMap { { QStringLiteral("x"), 1.5 },
            { QStringLiteral("list"), QVariantList { true, QStringLiteral("s") } } },
        .box = QRectF(1.25, 2, 300, 40.5),
        .image = image };
    // Leaves the other fields at their defaults, so the second frame shows that an absent image
    // arrives as a null one and that nothing leaks over from the first message.
    const RenderPageMessage plain { .type = Type::Stop, .page = 3 };

    const std::vector<QByteArray> found = bodies(sent.frame() + plain.frame());
    ASSERT_EQ(found.size(), 2u);
    const auto received = RenderPageMessage::parse(found[0]);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->type, Type::Captured);
    EXPECT_EQ(received->page, 7u);
    EXPECT_EQ(received->call, 9u);
    EXPECT_TRUE(received->ok);
    EXPECT_EQ(received->text, sent.text);
    EXPECT_EQ(received->value, sent.value);
    EXPECT_EQ(received->box, sent.box);
    EXPECT_EQ(received->image, image);
    EXPECT_EQ(received->image.devicePixelRatio(), 2);
    EXPECT_EQ(received->image.colorSpace(), image.colorSpace());
    const auto second = RenderPageMessage::parse(found[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type, Type::Stop);
    EXPECT_EQ(second->page, 3u);
    EXPECT_TRUE(second->image.isNull());

    struct Case
    {
        const char* name;
        QByteArray body;
    };
    const QByteArray good = Body().bytes();
    // The unchanged body has to parse, otherwise the refusals below would prove nothing about the
    // field each case alters.
    ASSERT_TRUE(RenderPageMessage::parse(good));
    // Each body departs from the accepted one in what its name says. The case without width also
    // drops the pixels, since 0 × 2 × 4 is 0 bytes: the byte count then agrees with the size, and
    // only the width is left to object to.
    const Case refused[] = {
        { "empty", {} },
        { "no such kind", Body { .type = 0 }.bytes() },
        { "kind beyond the last", Body { .type = 200 }.bytes() },
        { "cut short", good.chopped(1) },
        { "bytes after the end", Body { .trailing = 1 }.bytes() },
        { "pixels missing", Body { .pixelBytes = 15 }.bytes() },
        { "no width", Body { .width = 0, .pixelBytes = 0 }.bytes() },
        { "negative height", Body { .height = -2 }.bytes() },
        { "side beyond the bound", Body { .width = 20'000, .height = 1 }.bytes() },
        { "area beyond the bound", Body { .width = 16'000, .height = 16'000 }.bytes() },
        { "ratio not a number",
            Body { .ratio = std::numeric_limits<double>::quiet_NaN() }.bytes() },
    };
    for (const Case& c : refused)
        EXPECT_FALSE(RenderPageMessage::parse(c.body)) << c.name;

    // A length beyond the bound ends the stream before any of its body is awaited.
    std::optional<QString> error;
    // Four 0xff bytes announce a length of 4294967295. The valid frame behind them must not come
    // out, because a reader that has lost the frame boundaries cannot find the next one.
    EXPECT_TRUE(bodies(QByteArray("\xff\xff\xff\xff", 4) + plain.frame(), &error).empty());
    EXPECT_TRUE(error.has_value());
}

// Renders through the render helper, each test with its own renderer.
class ProcessRendering : public ::testing::Test
{
protected:
    // Returns without waiting. The slot is filled from the callback, so the caller has to keep the
    // event loop turning and the renderer alive until it holds a value.
    static std::shared_ptr<std::optional<Output>> ask(
        DiagramRenderer& renderer, const Request& request)
    {
        // The answer may come after a time-out, so it lands in storage of its own.
        auto answer = std::make_shared<std::optional<Output>>();
        renderer.render(request, DiagramRenderer::Priority::Urgent, nullptr, QUuid::createUuid(),
            [answer](const Output& output) { *answer = output; });
        return answer;
    }

    // Turns a wait that runs out into a failure with the text "no answer", which tests can tell
    // from the errors of the renderer itself. The wait is three times the web wait because the
    // patient clock already grants that much to a single phase.
    static Output renderNow(DiagramRenderer& renderer, const Request& request)
    {
        const auto answer = ask(renderer, request);
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, 3 * testing::kWebWaitMs))
            return Output::failure(QStringLiteral("no answer"));
        return **answer;
    }

    // Tests pass their own `places` to have the helper looked for where it is missing or replaced
    // by a script.
    static std::unique_ptr<DiagramRenderer> processRenderer(
        QStringList places = RenderPageProcess::places())
    {
        return std::make_unique<DiagramRenderer>(
            std::make_unique<ProcessRenderPageFactory>(std::move(places)),
            std::make_unique<PatientRenderClock>());
    }

    // Kills the helper that runs, if any, so that the next render starts a cold one.
    static bool endRunningHelper()
    {
        if (RenderPageProcess* warm = RenderPageProcess::running())
            ::kill(pid_t(warm->processId()), SIGKILL);
        // The signal only ends the process; the event loop must run before running() stops
        // reporting it. False means that the helper was still reported when the wait ran out.
        return QTest::qWaitFor([] { return !RenderPageProcess::running(); });
    }

    // Waits until the renderer's page lives in a helper other than those given; its process id.
    static qint64 helperServing(DiagramRenderer& renderer, const std::vector<qint64>& not_ = {})
    {
        qint64 id = 0;
        const bool found = QTest::qWaitFor(
            [&] {
                RenderPageProcess* helper = RenderPageProcess::running();
                // Computed afresh on each poll. A running helper alone is not enough, since it may
                // be left from an earlier render while this renderer has no page yet.
                id = helper && renderer.hasPage() ? helper->processId() : 0;
                return id > 0 && std::find(not_.begin(), not_.end(), id) == not_.end();
            },
            testing::kWebWaitMs);
        // Callers must check for 0 before they pass the id to kill: process id 0 addresses the
        // caller's whole process group, the test program included.
        return found ? id : 0;
    }
};

// Draws each request twice, in the helper and in this process, and expects equal results. The
// unfinished fraction is there so that the error text is compared as well.
TEST_F(ProcessRendering, FormulasAndDiagramsComeBackAsThePageInThisProcessDrawsThem)
{
    const auto helper = processRenderer();
    DiagramRenderer inProcess(
        std::make_unique<WebRenderPageFactory>(), std::make_unique<PatientRenderClock>());
    const Request requests[] = {
        Request(Kind::math(false), QStringLiteral("x^2 + y^2 = z^2"), false, 16),
        Request(
            Kind::math(true), QStringLiteral("\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}"), true, 16),
        Request(Kind::mermaid(), QString::fromUtf8(kFlowchart), false, 0),
        Request(Kind::math(false), QStringLiteral("\\frac{1}{"), false, 16),
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.source.toStdString());
        const Output there = renderNow(*helper, request);
        const Output here = renderNow(inProcess, request);
        // Without this check two waits that both ran out would give equal failures and pass as a
        // match.
        ASSERT_NE(there.error, QStringLiteral("no answer"));
        EXPECT_EQ(there.error, here.error);
        EXPECT_EQ(there.markup, here.markup);
        EXPECT_EQ(there.size, here.size);
        EXPECT_EQ(there.baseline, here.baseline);
        EXPECT_EQ(there.image.devicePixelRatio(), here.image.devicePixelRatio());
        // Pixels, their ratio and their colour space alike.
        EXPECT_EQ(there.image, here.image);
    }
    RenderPageProcess* running = RenderPageProcess::running();
    ASSERT_NE(running, nullptr);
    // Shows that the helper is a process of its own and not this one under another name.
    EXPECT_NE(running->processId(), QCoreApplication::applicationPid());
}

TEST_F(ProcessRendering, AHelperKilledMidRenderIsRetriedOnceOnANewHelper)
{
    const Request formula(Kind::math(false), QStringLiteral("a^2 + b^2"), false, 16);
    {
        SCOPED_TRACE("killed once: the retry draws it");
        // A warm helper could answer before the kill arrives; a cold one leaves time for it.
        ASSERT_TRUE(endRunningHelper());
        const auto renderer = processRenderer();
        const auto answer = ask(*renderer, formula);
        const qint64 first = helperServing(*renderer);
        ASSERT_GT(first, 0);
        // A render that had already finished would make the kill pointless and the success below
        // meaningless.
        ASSERT_FALSE(answer->has_value()) << "answered before the helper could be killed";
        ::kill(pid_t(first), SIGKILL);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 3 * testing::kWebWaitMs));
        EXPECT_TRUE((*answer)->isSuccess()) << (*answer)->error.value_or(QString()).toStdString();
        EXPECT_FALSE((*answer)->image.isNull());
        RenderPageProcess* now = RenderPageProcess::running();
        ASSERT_NE(now, nullptr);
        // A different process id shows that the retry ran on a new helper.
        EXPECT_NE(now->processId(), first);
    }
    {
        SCOPED_TRACE("killed twice: the crash is told");
        // A cold helper: its web engine still has to start when the kill comes.
        ASSERT_TRUE(endRunningHelper());
        const auto renderer = processRenderer();
        const auto answer = ask(*renderer, formula);
        const qint64 first = helperServing(*renderer);
        ASSERT_GT(first, 0);
        ::kill(pid_t(first), SIGKILL);
        // The first id is excluded because the killed helper may still be reported until its end
        // has been noticed; without that, the second signal could go to a dead process.
        const qint64 second = helperServing(*renderer, { first });
        ASSERT_GT(second, 0);
        ASSERT_FALSE(answer->has_value()) << "answered before the helper could be killed";
        ::kill(pid_t(second), SIGKILL);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 3 * testing::kWebWaitMs));
        // One retry is all a render gets, so the second loss reaches the caller as the crash
        // message.
        EXPECT_EQ((*answer)->error, L(QStringLiteral("diagram.error.crashed")));
    }
    // The next render starts a helper of its own again.
    const auto renderer = processRenderer();
    // The failure above must not stick: a new request gets a working helper.
    EXPECT_TRUE(renderNow(*renderer, formula).isSuccess());
}

TEST_F(ProcessRendering, AMissingHelperIsNamedInTheFailure)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("wendroft-render"));
    const QString notRunnable = folder.filePath(QStringLiteral("not-runnable"));
    QFile file(notRunnable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // None of the three places can be run: the first does not exist, the second is a file without
    // execute permission, the third is a folder. The message is expected to name the first.
    const auto renderer = processRenderer({ missing, notRunnable, folder.path() });
    const Output output
        = renderNow(*renderer, Request(Kind::math(false), QStringLiteral("x"), false, 16));
    EXPECT_EQ(output.error, L(QStringLiteral("diagram.error.helper")).arg(missing));
    EXPECT_FALSE(renderer->hasPage());
}

TEST_F(ProcessRendering, AHelperSpeakingGarbageIsEndedAndTheRenderFails)
{
    struct Case
    {
        const char* name;
        const char* printed; // as printf's format
    };
    // The backslashes are doubled so that printf, not the C++ compiler, reads the octal escapes.
    // The first case sends the length 0xffffffff; the second sends a correct length of 3 followed
    // by the three bytes "abc", so framing succeeds and parsing must refuse.
    const Case cases[] = {
        { "length beyond the bound", "\\377\\377\\377\\377junk" },
        { "body that is no message", "\\0\\0\\0\\3abc" },
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = folder.filePath(QString::fromLatin1(c.name).replace(u' ', u'-'));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // After printing, cat keeps the script alive and reading its input. The render therefore
        // fails over what was printed, not because the process exited by itself.
        script.write(QByteArray("#!/bin/sh\nprintf '") + c.printed + "'\nexec cat >/dev/null\n");
        // Closing writes the text out and gives up the write handle; Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const auto renderer = processRenderer({ program });
        const Output output
            = renderNow(*renderer, Request(Kind::math(false), QStringLiteral("x"), false, 16));
        EXPECT_EQ(output.error, L(QStringLiteral("diagram.error.crashed")));
        EXPECT_EQ(RenderPageProcess::running(), nullptr); // ended, not left running
    }
}

} // namespace
} // namespace wendroft
