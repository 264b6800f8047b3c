/*
 * Runs the model client over real HTTP and checks what it sends, what it returns and when it
 * repeats a failed attempt. A test queues replies on the fake service, runs the client until its
 * task ends, and compares the result with the events emitted, the waits asked for and the requests
 * received. Several tests queue a reply that must stay unused, so that a wrong repeat shows up as
 * one request too many. Passing failures are repeated after 3 and then 8 seconds, three attempts
 * in all, but not once text has been shown.
 */
#include "AI/Core/LLMClient.h"

#include "AI/Core/ChatRequest.h"
#include "AI/Core/FakeModelService.h"
#include "AI/Core/LLMTestSupport.h"
#include "Support/Localization.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace LLMEvents;
using Reply = FakeModelService::Reply;
using namespace std::chrono_literals;

const QString kKey = QStringLiteral("sk-test-secret-4242");

// One server-sent event; the blank line at its end is what completes it for the reader.
QByteArray dataLine(const QByteArray& json)
{
    return "data: " + json + "\n\n";
}

// The text goes into the JSON unescaped, so it must hold no quotes, backslashes or line breaks.
QByteArray textLine(const char* text)
{
    return dataLine(QByteArray(R"({"choices":[{"delta":{"content":")") + text + R"("}}]})");
}

// An answer that broke off: the connection ended before the service said it was over.
LLMError cutOff()
{
    return LLMError::network(L(QStringLiteral("ai.error.cutOff")));
}

// A whole answer: one piece of text, then the [DONE] marker by which the service says that it is
// over.
Reply answer(const char* text)
{
    return FakeModelService::stream({ textLine(text), "data: [DONE]\n\n" });
}

// The real client against the fake service on loopback. Waits between attempts are recorded
// instead of slept, unless a test asks for the real wait.
class LLMClientTest : public ::testing::Test
{
protected:
    LLMClientOptions options()
    {
        LLMClientOptions options;
        // The first limit is for silence between pieces, the second for the whole attempt.
        options.attempt.timeouts = { 2s, 10s };
        // The client goes on to its next attempt when this gives true. The lambda writes to the
        // fixture's list, so a client built with these options must not outlive the test.
        options.wait = [this](std::chrono::milliseconds delay,
                           CancellationToken cancel) -> QCoro::Task<bool> {
            waits.append(delay);
            co_return !cancel.isCancelled();
        };
        return options;
    }

    // The last field is the free-only switch. The model named here passes it, so a test that needs
    // a refusal has to change the model or another field.
    AISettings settings() const
    {
        return { service.baseURL(), QStringLiteral("openrouter/free"), kKey, true };
    }

    // Blocks in an event loop until the call ends. An empty history is replaced by a single user
    // message. Events are added to the shared list and not cleared first, so a test that calls
    // this in a loop sees the events of all its calls together.
    std::expected<LLMResponse, CompletionError> complete(
        LLMClient& client, const QList<LLMMessage>& messages = {})
    {
        const QList<LLMMessage> history = messages.isEmpty()
            ? QList<LLMMessage> { { LLMMessage::Role::User, QStringLiteral("Hi"), {}, {}, {} } }
            : messages;
        return QCoro::waitFor(client.complete(
            history, QJsonArray(), [this](const LLMEvent& event) { events.append(event); },
            cancel));
    }

    std::expected<LLMResponse, CompletionError> complete()
    {
        LLMClient client(settings(), options());
        return complete(client);
    }

    // Gives nothing for a success and for a cancellation alike, so comparing the result with an
    // expected error fails in both cases.
    static std::optional<LLMError> failure(
        const std::expected<LLMResponse, CompletionError>& result)
    {
        if (result || !std::holds_alternative<LLMError>(result.error()))
            return std::nullopt;
        return std::get<LLMError>(result.error());
    }
    static bool wasCancelled(const std::expected<LLMResponse, CompletionError>& result)
    {
        return !result && std::holds_alternative<Cancellation>(result.error());
    }

    FakeModelService service;
    CancellationToken cancel;
    QList<LLMEvent> events;
    QList<std::chrono::milliseconds> waits;
};

TEST_F(LLMClientTest, ServiceReceivesTheBuiltRequestWithItsHeadersInOrder)
{
    service.enqueue(answer("Hello"));
    const QList<LLMMessage> history {
        { LLMMessage::Role::System, QStringLiteral("Be brief."), {}, {}, {} },
        { LLMMessage::Role::User, QStringLiteral("Hi"), {}, {}, QStringLiteral("Context") },
    };
    LLMClient client(settings(), options());
    ASSERT_TRUE(complete(client, history));

    ASSERT_EQ(service.requests().size(), 1);
    const FakeModelService::Request& received = service.requests()[0];
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path, "/api/v1/chat/completions");
    const auto built = ChatRequest::make(settings(), history, QJsonArray());
    ASSERT_TRUE(built);
    // Compared as parsed JSON, because the order of members in an object carries no meaning.
    EXPECT_EQ(testing::jsonObject(received.body), testing::jsonObject(built->body));
    // The context of a user message is sent inside its content, ahead of the text and parted from
    // it by a blank line: Context and Hi become one string.
    EXPECT_EQ(testing::jsonObject(received.body),
        testing::jsonObject(R"({"model":"openrouter/free","stream":true,"messages":[
                  {"role":"system","content":"Be brief."},
                  {"role":"user","content":"Context\n\nHi"}]})"));
    // The network library adds headers of its own, such as Host. Only those the request builder
    // made are kept, in the order they arrived and under the builder's spelling, since header
    // names ignore case. The comparison then fails if one is missing, doubled or out of order.
    FakeModelService::Headers ours;
    for (const auto& header : received.headers) {
        for (const auto& [name, value] : built->headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                ours.append({ name, header.second });
        }
    }
    EXPECT_EQ(ours, built->headers);
    EXPECT_EQ(received.header("Authorization"), "Bearer " + kKey.toUtf8());
}

TEST_F(LLMClientTest, StreamedPiecesArriveAsEventsAndOneAnswer)
{
    Reply reply = FakeModelService::stream({});
    const QByteArray recorded = testing::goldenBytes(QStringLiteral("Core/stream/recorded.sse"));
    // Slices of 97 bytes take no notice of where lines or characters end, so the client has to
    // join lines and multi-byte UTF-8 characters that fall across two reads.
    for (qsizetype at = 0; at < recorded.size(); at += 97)
        reply.pieces.append(recorded.mid(at, 97));
    // The pause gives each slice a chance to arrive as a read of its own instead of being merged
    // with the next.
    reply.pause = 2ms;
    service.enqueue(reply);

    const auto response = complete();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->content, QStringLiteral("I'll read **notes.md** — ünïcödé ✓ 😀."));
    EXPECT_EQ(response->toolCalls.size(), 2);
    EXPECT_EQ(events.size(), 8);
    EXPECT_TRUE(waits.isEmpty());
}

TEST_F(LLMClientTest, UnavailableThenAnswerRetriesOnceAfterThreeSeconds)
{
    service.enqueue(FakeModelService::json(503, R"({"error":{"message":"Busy"}})"));
    service.enqueue(answer("Hello"));
    const auto response = complete();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->content, QStringLiteral("Hello"));
    // A retry event carries the number of the retry, the seconds until it starts, the text of the
    // failure and whether the service is busy. It comes before the text of the attempt that
    // follows.
    EXPECT_EQ(events,
        (QList<LLMEvent> {
            Retrying { 1, 3, LLMError::http(503, QStringLiteral("Busy")).errorDescription(), true },
            Text { "Hello" } }));
    EXPECT_EQ(waits, (QList<std::chrono::milliseconds> { 3s }));
    EXPECT_EQ(service.requests().size(), 2);
}

TEST_F(LLMClientTest, ThreeUnavailableAnswersEndWithTheHttpError)
{
    for (int i = 0; i < 3; ++i)
        service.enqueue(FakeModelService::json(503, ""));
    EXPECT_EQ(failure(complete()), LLMError::http(503, QString()));
    const QString message = LLMError::http(503, QString()).errorDescription();
    EXPECT_EQ(events,
        (QList<LLMEvent> { Retrying { 1, 3, message, true }, Retrying { 2, 8, message, true } }));
    // Three attempts have two waits between them. The third failure is final: it brings no further
    // event and no wait.
    EXPECT_EQ(waits, (QList<std::chrono::milliseconds> { 3s, 8s }));
    EXPECT_EQ(service.requests().size(), 3);
}

TEST_F(LLMClientTest, FailuresThatRepeatingCannotMendEndAtOnce)
{
    struct Case
    {
        const char* name;
        Reply reply;
        LLMError error;
    };
    const Case cases[] = {
        { "ServerError", FakeModelService::json(500, "Internal trouble"),
            LLMError::http(500, QStringLiteral("Internal trouble")) },
        { "StreamErrorOfNoPassingKind",
            FakeModelService::stream({ dataLine(R"({"error":{"message":"Invalid model"}})") }),
            LLMError::stream(QStringLiteral("Invalid model")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A service of its own for each case keeps the request count per case; the client has to
        // be pointed at its address.
        FakeModelService fresh;
        fresh.enqueue(c.reply);
        AISettings local = settings();
        local.baseURL = fresh.baseURL();
        LLMClient client(local, options());
        EXPECT_EQ(failure(complete(client)), c.error);
        EXPECT_EQ(fresh.requests().size(), 1);
    }
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(LLMClientTest, RedirectIsAnErrorAndTheKeyDoesNotFollowIt)
{
    // The target of the redirect is the same service, which has an answer ready. Had the client
    // followed, there would be a second request, carrying the key, and the call would succeed.
    for (const int status : { 301, 302, 307, 308 }) {
        SCOPED_TRACE(status);
        FakeModelService fresh;
        Reply redirect = FakeModelService::json(status, "");
        redirect.headers.emplaceBack(
            "Location", (fresh.baseURL() + QStringLiteral("/moved")).toUtf8());
        fresh.enqueue(redirect);
        fresh.enqueue(answer("Followed"));
        AISettings local = settings();
        local.baseURL = fresh.baseURL();
        LLMClient client(local, options());
        EXPECT_EQ(failure(complete(client)), LLMError::http(status, QString()));
        EXPECT_EQ(fresh.requests().size(), 1);
    }
}

TEST_F(LLMClientTest, PassingStreamErrorIsRetried)
{
    // A line that starts with a colon is a comment in an event stream and shows nothing to the
    // user. The error inside the stream has no status code, so the word overloaded in its message
    // is what makes it worth repeating.
    service.enqueue(FakeModelService::stream(
        { ": waiting\n\n", dataLine(R"({"error":{"message":"Provider is overloaded"}})") }));
    service.enqueue(answer("Fine"));
    ASSERT_TRUE(complete());
    EXPECT_EQ(events,
        (QList<LLMEvent> {
            Retrying { 1, 3, QStringLiteral("Provider is overloaded"), true }, Text { "Fine" } }));
}

TEST_F(LLMClientTest, DroppedConnectionBeforeAnythingShownIsRetried)
{
    // Only a comment arrives before the drop, so a second attempt cannot show anything twice. The
    // last field of the retry event is false, as a lost connection does not mean a busy service.
    Reply dropped = FakeModelService::stream({ ": waiting\n\n" });
    dropped.end = Reply::End::Drop;
    service.enqueue(dropped);
    service.enqueue(answer("Back"));
    ASSERT_TRUE(complete());
    EXPECT_EQ(events,
        (QList<LLMEvent> {
            Retrying { 1, 3, cutOff().errorDescription(), false }, Text { "Back" } }));
    EXPECT_EQ(service.requests().size(), 2);
}

TEST_F(LLMClientTest, FailureAfterVisibleTextIsNotRetried)
{
    // The user has already seen this piece. A new attempt would start the answer again from its
    // beginning, so the error is returned even though a cut connection is otherwise repeated.
    Reply dropped = FakeModelService::stream({ textLine("Partial") });
    dropped.end = Reply::End::Drop;
    service.enqueue(dropped);
    service.enqueue(answer("Never"));
    EXPECT_EQ(failure(complete()), cutOff());
    EXPECT_EQ(events, (QList<LLMEvent> { Text { "Partial" } }));
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(LLMClientTest, CancelMidStreamClosesTheConnectionWithoutRetry)
{
    Reply open = FakeModelService::stream({ textLine("Start") });
    // The service keeps the connection open after the first piece, so the answer cannot end by
    // itself and the cancel has to end it.
    open.end = Reply::End::Hang;
    service.enqueue(open);
    LLMClient client(settings(), options());
    const auto result = QCoro::waitFor(client.complete(
        { { LLMMessage::Role::User, QStringLiteral("Hi"), {}, {}, {} } }, QJsonArray(),
        [this](const LLMEvent& event) {
            events.append(event);
            // Cancels from inside the client's own event callback, while the client is still
            // handling the piece that it has just reported.
            cancel.cancel();
        },
        cancel));
    EXPECT_TRUE(wasCancelled(result));
    EXPECT_EQ(events, (QList<LLMEvent> { Text { "Start" } }));
    // The call can return before the service notices the closed connection, so wait for the
    // exchange to be over before reading how it ended.
    ASSERT_TRUE(service.waitUntilOver(0));
    EXPECT_TRUE(service.exchanges()[0].closedByClient);
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(LLMClientTest, CancelDuringTheWaitEndsTheCallBeforeTheNextAttempt)
{
    service.enqueue(FakeModelService::json(503, ""));
    service.enqueue(answer("Too late"));
    LLMClientOptions realWait = options();
    // A real wait that only the cancel can end in any time a test could take.
    realWait.wait = [](std::chrono::milliseconds, CancellationToken token) {
        return waitUnlessCancelled(std::chrono::hours(1), std::move(token));
    };
    LLMClient client(settings(), realWait);
    const auto result = QCoro::waitFor(client.complete(
        { { LLMMessage::Role::User, QStringLiteral("Hi"), {}, {}, {} } }, QJsonArray(),
        [this](const LLMEvent& event) {
            events.append(event);
            // The retry event is sent before the wait begins, so a timer started here fires 20 ms
            // into the wait. It holds a copy of the token, which shares its state with the one
            // passed to the call.
            QTimer::singleShot(20, [token = cancel] { token.cancel(); });
        },
        cancel));
    EXPECT_TRUE(wasCancelled(result));
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(LLMClientTest, LargeErrorBodyIsReadOnlyUpToItsCap)
{
    Reply large;
    large.status = 502;
    large.headers = { { "Content-Type", "text/html" } };
    // 64 pieces of 16 KiB make 1 MiB. With 2 ms between pieces, sending them all takes at least
    // about 128 ms, which leaves time for the client's close to stop the service part of the way.
    for (int i = 0; i < 64; ++i)
        large.pieces.append(QByteArray(16 * 1024, 'x'));
    large.pause = 2ms;
    service.enqueue(large);
    service.enqueue(FakeModelService::json(500, ""));

    const auto error = failure(complete());
    ASSERT_TRUE(error);
    // A 500 is not repeated, so it ends the call; getting it proves that the 502 before it led to
    // a second request.
    EXPECT_EQ(error->status(), 500) << "the 502 was retried";
    ASSERT_TRUE(service.waitUntilOver(0));
    EXPECT_TRUE(service.exchanges()[0].closedByClient);
    // The bytes the service wrote include what was still in socket buffers when the client stopped
    // reading, so the bound is a loose one: half of the full body.
    EXPECT_LT(service.exchanges()[0].bodyBytesWritten, 512 * 1024);
    ASSERT_EQ(events.size(), 1);
    // The text of an error body is cut to 300 characters, with an ellipsis to mark the cut.
    EXPECT_EQ(std::get<Retrying>(events[0]).message,
        LLMError::http(502, QString(300, 'x') + QChar(0x2026)).errorDescription());
}

TEST_F(LLMClientTest, KeyEchoedByTheServiceNeverReachesTheMessage)
{
    service.enqueue(FakeModelService::json(
        401, QByteArray(R"({"error":{"message":"Invalid key )") + kKey.toUtf8() + R"("}})"));
    const auto error = failure(complete());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 401);
    // Only the key is taken out; the words around it must still reach the user.
    EXPECT_FALSE(error->errorDescription().contains(kKey));
    EXPECT_TRUE(error->errorDescription().contains(QStringLiteral("Invalid key")));
}

// A key of the default service's length, echoed so that it spans the 300-character cut of error
// texts, or in pieces: no run of eight of its characters reaches an error or a retry message.
TEST_F(LLMClientTest, KeyEchoedAcrossTheCutNeverReachesAnyErrorTextWholeOrInPart)
{
    // Nine characters of prefix and four times sixteen digits: 9 + 64 = 73.
    const QString key = QStringLiteral("sk-or-v1-")
        + QString::fromLatin1(QByteArray("0123456789abcdef").repeated(4));
    ASSERT_EQ(key.size(), 73);
    // The key covers characters 264 to 336, so a cut at 300 leaves its first 36. Searching for the
    // whole key after the cut would find nothing, so the remaining part has to be recognised too.
    const QByteArray acrossCut = QByteArray(264, 'x') + key.toUtf8() + " trailing text";
    // The pieces are 20, 8 and 9 characters long, each at least as long as the shortest run that
    // must go.
    const QByteArray pieces = "refused " + key.left(20).toUtf8() + " and " + key.mid(30, 8).toUtf8()
        + " and " + key.right(9).toUtf8();
    struct Case
    {
        const char* name;
        Reply reply;
    };
    const Case cases[] = {
        { "PlainTextBody", FakeModelService::json(401, acrossCut) },
        { "RetriedPlainTextBody", FakeModelService::json(502, acrossCut) },
        { "DetailOfAnErrorObject",
            FakeModelService::json(400,
                R"({"error":{"message":"Provider returned error","metadata":{"raw":")" + acrossCut
                    + R"("}}})") },
        { "ErrorInsideTheStream",
            FakeModelService::stream(
                { dataLine(R"({"error":{"message":"Provider returned error","metadata":{"raw":")"
                    + acrossCut + R"(","provider_name":")" + key.toUtf8() + R"("}}})") }) },
        { "PiecesInTheMessage",
            FakeModelService::json(403, R"({"error":{"message":")" + pieces + R"("}})") },
    };
    // Slides a window of eight characters along the key, 73 - 8 + 1 = 66 positions, and looks for
    // each in the text. Shorter remains are allowed.
    const auto holdsPartOfKey = [&](const QString& text) {
        for (qsizetype start = 0; start + 8 <= key.size(); ++start) {
            if (text.contains(QStringView(key).sliced(start, 8)))
                return true;
        }
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        for (int attempt = 0; attempt < 3; ++attempt)
            service.enqueue(c.reply);
        LLMClient client(
            { service.baseURL(), QStringLiteral("openrouter/free"), key, true }, options());
        const auto error = failure(complete(client));
        ASSERT_TRUE(error);
        QStringList texts { error->text(), error->errorDescription() };
        for (const LLMEvent& event : events) {
            if (const auto* retrying = std::get_if<Retrying>(&event))
                texts.append(retrying->message);
        }
        // Some of the echoed text must be left; otherwise an empty message would pass the check
        // for key parts below.
        EXPECT_TRUE(texts[0].contains(QStringLiteral("xxxx"))
            || texts[0].contains(QStringLiteral("refused")))
            << texts[0].toStdString();
        for (const QString& text : texts)
            EXPECT_FALSE(holdsPartOfKey(text)) << text.toStdString();
    }
}

TEST_F(LLMClientTest, StalledOrEndlessStreamsTimeOut)
{
    struct Case
    {
        const char* name;
        ModelServiceTransport::Timeouts timeouts;
        Reply reply;
    };
    Reply stalled = FakeModelService::stream({ ": waiting\n\n" });
    stalled.end = Reply::End::Hang;
    Reply trickle = FakeModelService::stream({});
    // 200 comments at 10 ms apart last about two seconds. Each one arrives well within the idle
    // limit of one second, so only the total limit of 150 ms can end the attempt.
    for (int i = 0; i < 200; ++i)
        trickle.pieces.append(": still here\n\n");
    trickle.pause = 10ms;
    const Case cases[] = {
        { "IdleTimeOut", { 100ms, 10s }, stalled },
        { "TotalLimit", { 1s, 150ms }, trickle },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModelService fresh;
        for (int i = 0; i < 3; ++i)
            fresh.enqueue(c.reply);
        AISettings local = settings();
        local.baseURL = fresh.baseURL();
        LLMClientOptions shortened = options();
        shortened.attempt.timeouts = c.timeouts;
        LLMClient client(local, shortened);
        EXPECT_EQ(
            failure(complete(client)), LLMError::fromTransport(QNetworkReply::TimeoutError, {}));
        EXPECT_EQ(fresh.requests().size(), 3)
            << "a time-out is a network failure, tried three times";
    }
}

TEST_F(LLMClientTest, OversizedStreamIsRefusedWithoutRetry)
{
    // The line is 4102 bytes long and has no end, so the limit of 1024 must also hold for a line
    // that is still incomplete.
    service.enqueue(FakeModelService::stream({ "data: " + QByteArray(4096, 'x') }));
    LLMClientOptions small = options();
    small.attempt.limits.maxLineBytes = 1024;
    LLMClient client(settings(), small);
    EXPECT_EQ(failure(complete(client)), LLMError::responseTooLarge());
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(LLMClientTest, SettingsThatCannotWorkAreRefusedBeforeSending)
{
    struct Case
    {
        const char* name;
        AISettings settings;
        LLMError error;
    };
    const QString base = service.baseURL();
    // Each case has one fault and is otherwise usable: the model in the plain HTTP case carries
    // the free suffix, and the case with no proper address has free-only off. The fake service
    // itself uses plain HTTP, which is accepted because it runs on this computer.
    const Case cases[] = {
        { "NoKey", { base, QStringLiteral("openrouter/free"), QString(), true },
            LLMError::missingAPIKey() },
        { "PaidModelWithFreeOnly", { base, QStringLiteral("vendor/big"), kKey, true },
            LLMError::paidModelBlocked(QStringLiteral("vendor/big")) },
        { "PlainHttpToAnotherHost",
            { QStringLiteral("http://192.0.2.7/v1"), QStringLiteral("vendor/small:free"), kKey,
                true },
            LLMError::insecureURL(QStringLiteral("http://192.0.2.7/v1")) },
        { "NotAnAddress",
            { QStringLiteral("openrouter"), QStringLiteral("openrouter/free"), kKey, false },
            LLMError::invalidURL(QStringLiteral("openrouter")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LLMClient client(c.settings, options());
        EXPECT_EQ(failure(complete(client)), c.error);
    }
    // Only the first two cases point at this service, so the empty list speaks for them; the other
    // two rest on their error alone.
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(LLMClientTest, PaidModelIsSentWhenFreeOnlyIsOff)
{
    service.enqueue(answer("Paid"));
    AISettings paid = settings();
    // The same model that is refused above while free-only is on; here only the switch differs.
    paid.model = QStringLiteral("vendor/big");
    paid.freeOnly = false;
    LLMClient client(paid, options());
    ASSERT_TRUE(complete(client));
    EXPECT_EQ(testing::jsonObject(service.requests()[0].body).value(QStringLiteral("model")),
        QStringLiteral("vendor/big"));
}

} // namespace
} // namespace wendroft
