/*
 * Checks how AIModels builds the address of the model list, parses the list and fetches it. The
 * plain tests call endpoint() and parseModelList() directly on tables and on one shared JSON list.
 * The fixture tests run the whole fetch against a FakeModelService, which must have its replies
 * queued before the fetch starts. Expected failures are compared as LLMError values through
 * failure(), apart from a body that is not JSON, which comes back as a QJsonParseError.
 */
#include "AI/Core/AIModels.h"

#include "AI/Core/FakeModelService.h"
#include "AI/Core/LLMTestSupport.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// The table pins three results. An https base gives an address with the path appended. Plain http
// does so for loopback hosts, but for other hosts it is an insecure URL. A base without a scheme
// or host, or with another scheme, is invalid.
TEST(AIModels, EndpointFollowsTheTransportRule)
{
    enum class Outcome { Url, Invalid, Insecure };
    struct Case
    {
        const char* name;
        QString base;
        Outcome outcome;
        QString url;
    };
    // Near misses matter most here: a host that merely starts with "localhost" and a neighbouring
    // loopback address are both refused over http, so the host must be matched as a whole. Blanks
    // and trailing slashes go before "/models" is appended, which keeps the joined path free of
    // double slashes.
    const Case cases[] = {
        { "Https", QStringLiteral("https://openrouter.ai/api/v1"), Outcome::Url,
            QStringLiteral("https://openrouter.ai/api/v1/models") },
        { "BlanksAndTrailingSlashes", QStringLiteral(" \thttps://openrouter.ai/api/v1/// "),
            Outcome::Url, QStringLiteral("https://openrouter.ai/api/v1/models") },
        { "UpperCaseScheme", QStringLiteral("HTTPS://OpenRouter.ai/api/v1"), Outcome::Url,
            QStringLiteral("https://openrouter.ai/api/v1/models") },
        { "HttpLocalhost", QStringLiteral("http://localhost:11434/v1"), Outcome::Url,
            QStringLiteral("http://localhost:11434/v1/models") },
        { "HttpLocalhostUpperCase", QStringLiteral("HTTP://LOCALHOST/v1"), Outcome::Url,
            QStringLiteral("http://localhost/v1/models") },
        { "HttpDotLocalhost", QStringLiteral("http://llm.localhost/v1"), Outcome::Url,
            QStringLiteral("http://llm.localhost/v1/models") },
        { "HttpLoopbackV4", QStringLiteral("http://127.0.0.1:8080"), Outcome::Url,
            QStringLiteral("http://127.0.0.1:8080/models") },
        { "HttpLoopbackV6", QStringLiteral("http://[::1]:8080/v1"), Outcome::Url,
            QStringLiteral("http://[::1]:8080/v1/models") },
        { "HttpPrivateNetwork", QStringLiteral("http://192.168.1.10/v1"), Outcome::Insecure, {} },
        { "HttpOtherLoopbackAddress", QStringLiteral("http://127.0.0.2/v1"), Outcome::Insecure,
            {} },
        { "HttpPublicName", QStringLiteral("http://example.com/v1"), Outcome::Insecure, {} },
        { "HttpNameStartingWithLocalhost", QStringLiteral("http://localhost.example.com"),
            Outcome::Insecure, {} },
        { "NoScheme", QStringLiteral("openrouter.ai/api/v1"), Outcome::Invalid, {} },
        { "OtherScheme", QStringLiteral("ftp://example.com/v1"), Outcome::Invalid, {} },
        { "FileScheme", QStringLiteral("file:///tmp/v1"), Outcome::Invalid, {} },
        { "NoHost", QStringLiteral("https://"), Outcome::Invalid, {} },
        { "SpaceInHost", QStringLiteral("https://exa mple.com"), Outcome::Invalid, {} },
        { "Empty", QString(), Outcome::Invalid, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = AIModels::endpoint(c.base, QStringLiteral("/models"));
        switch (c.outcome) {
        case Outcome::Url:
            // Stops the test on an error, since the next line dereferences the result.
            ASSERT_TRUE(url) << url.error().text().toStdString();
            EXPECT_EQ(url->toString(), c.url);
            break;
        case Outcome::Invalid:
            // The error carries the base exactly as it was passed in, not a cleaned form of it.
            EXPECT_EQ(url, std::unexpected(LLMError::invalidURL(c.base)));
            break;
        case Outcome::Insecure:
            EXPECT_EQ(url, std::unexpected(LLMError::insecureURL(c.base)));
            break;
        }
    }
}

QList<QString> ids(const QList<AIModelInfo>& models)
{
    QList<QString> result;
    for (const AIModelInfo& model : models)
        result.append(model.id);
    return result;
}

// Fifteen entries, of which four must be dropped: "a/notools" lists parameters without tools,
// "a/image" puts out no text, one has no id and one has a numeric id. Missing or oddly typed
// parameters and modalities do not count against a model, so "a/noparams", "a/oddparams" and
// "a/oddarch" stay.
const QByteArray kModelList = R"({"data":[
    {"id":"b/zeta","name":"Zeta","context_length":8192,
     "supported_parameters":["tools","temperature"],"architecture":{"output_modalities":["text","image"]}},
    {"id":"a/notools","name":"NoTools","supported_parameters":["temperature"]},
    {"id":"a/noparams","name":"alpha"},
    {"id":"a/image","name":"Image","architecture":{"output_modalities":["image"]}},
    {"id":"a/noname"},
    {"name":"no id"},
    {"id":5,"name":"numeric id"},
    {"id":"a/frac","name":"Frac","context_length":1.5},
    {"id":"openrouter/free","name":"Zzz Free Router"},
    {"id":"x/free:free","name":"Beta"},
    {"id":"dup/one","name":"Same"},
    {"id":"dup/two","name":"Same"},
    {"id":"a/upper","name":"Alpha"},
    {"id":"a/oddparams","supported_parameters":"tools"},
    {"id":"a/oddarch","architecture":{"output_modalities":"image"}}
]})";

// The free router comes first although its name, "Zzz Free Router", would sort late. The others
// follow by name with capitals before small letters: "Zeta", then "a/noname", then "alpha". Models
// with the same name keep a settled order, "dup/one" before "dup/two".
TEST(AIModels, ListKeepsToolModelsWithTextFreeRouterFirstThenByName)
{
    const auto models = AIModels::parseModelList(kModelList, AIModels::ModelFilter::All);
    ASSERT_TRUE(models);
    EXPECT_EQ(ids(*models),
        (QList<QString> { "openrouter/free", "a/upper", "x/free:free", "a/frac", "dup/one",
            "dup/two", "b/zeta", "a/noname", "a/oddarch", "a/oddparams", "a/noparams" }));
    // A model without a name takes its id as its name, which is also what it is sorted by.
    EXPECT_EQ(models->at(7), (AIModelInfo { "a/noname", "a/noname", std::nullopt }));
    EXPECT_EQ(models->at(6).contextLength, 8192);
    // A context length of 1.5 is not a whole number, so it is left unset rather than rounded, and
    // the model stays in the list.
    EXPECT_EQ(models->at(3).contextLength, std::nullopt);
}

// Besides the router, the one model kept is the one whose id ends in ":free". The word "Free" in a
// display name is not what this data tests.
TEST(AIModels, FreeOnlyKeepsTheRouterAndFreeModels)
{
    const auto models = AIModels::parseModelList(kModelList, AIModels::ModelFilter::FreeOnly);
    ASSERT_TRUE(models);
    EXPECT_EQ(ids(*models), (QList<QString> { "openrouter/free", "x/free:free" }));
}

// Two traps for a plain string comparison. Uncomposed, "e" plus an accent would sort before "é";
// composed, the names are "éb" and "éa", so "composed" wins by its second letter. By UTF-16 units
// the emoji's surrogate 0xD83D would come before U+FF21, but by scalar values U+1F600 comes after
// it.
TEST(AIModels, NamesCompareByScalarValuesOfTheComposedText)
{
    const QByteArray list = R"({"data":[
        {"id":"decomposed","name":"e\u0301b"}, {"id":"composed","name":"\u00e9a"},
        {"id":"astral","name":"\ud83d\ude00"}, {"id":"fullwidth","name":"\uff21"}]})";
    const auto models = AIModels::parseModelList(list, AIModels::ModelFilter::All);
    ASSERT_TRUE(models);
    EXPECT_EQ(ids(*models), (QList<QString> { "composed", "decomposed", "fullwidth", "astral" }));
}

// Valid JSON of the wrong shape is an empty list, not an error. One element that is not an object
// spoils the whole list: the last body holds a usable {"id":"x"} and still gives nothing.
TEST(AIModels, AnswersWithoutAListOfObjectsGiveNoModels)
{
    for (const QByteArray& body : { QByteArray(R"({"object":"list"})"), QByteArray(R"([1,2])"),
             QByteArray(R"({"data":{"id":"x"}})"), QByteArray(R"({"data":[{"id":"x"},"y"]})") }) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_EQ(AIModels::parseModelList(body, AIModels::ModelFilter::All), QList<AIModelInfo>());
    }
    // Text that is not JSON at all is an error, unlike the bodies above.
    EXPECT_FALSE(AIModels::parseModelList("not json", AIModels::ModelFilter::All));
}

// The model-service error a failed fetch ended with, if it ended with one.
std::optional<LLMError> failure(const std::expected<QList<AIModelInfo>, ModelListError>& result)
{
    // Success and a parser error both give no value here, so a comparison with an expected
    // LLMError fails for either of them.
    if (result || !std::holds_alternative<LLMError>(result.error()))
        return std::nullopt;
    return std::get<LLMError>(result.error());
}

// Each test gets a service of its own, so queued replies and recorded requests do not carry over
// between tests.
class AIModelsFetch : public ::testing::Test
{
protected:
    std::expected<QList<AIModelInfo>, ModelListError> fetch(
        const QString& key, AIModels::FetchLimits limits = {})
    {
        // waitFor() runs an event loop until the coroutine ends, so the fake service can answer
        // within the same thread of the test.
        return QCoro::waitFor(
            AIModels::fetch(service.baseURL(), key, AIModels::ModelFilter::All, limits));
    }

    FakeModelService service;
};

// Both fetches take the same reply; they differ in the key alone. An empty key must leave the
// Authorization header out, not send "Bearer" with nothing behind it.
TEST_F(AIModelsFetch, SendsTheKeyOnlyWhenThereIsOneAndReadsTheList)
{
    service.enqueue(FakeModelService::json(200, kModelList));
    service.enqueue(FakeModelService::json(200, kModelList));
    const auto withKey = fetch(QStringLiteral("sk-test"));
    ASSERT_TRUE(withKey);
    // Fifteen entries less the four unusable ones.
    EXPECT_EQ(withKey->size(), 11);
    ASSERT_TRUE(fetch(QString()));

    ASSERT_EQ(service.requests().size(), 2);
    EXPECT_EQ(service.requests()[0].method, "GET");
    EXPECT_EQ(service.requests()[0].path, "/api/v1/models");
    EXPECT_EQ(service.requests()[0].header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(service.requests()[1].header("Authorization"), QByteArray());
}

// The reply does carry a message, "gone", but the expected error has an empty one: the body of a
// failed fetch is not read for its text.
TEST_F(AIModelsFetch, StatusOtherThanOKIsAnHttpErrorWithoutMessage)
{
    service.enqueue(FakeModelService::json(404, R"({"error":{"message":"gone"}})"));
    EXPECT_EQ(failure(fetch(QStringLiteral("k"))), LLMError::http(404, {}));
}

// The second queued reply is a valid list. If the redirect were followed, the fetch would have
// something to succeed with and the request count would be two.
TEST_F(AIModelsFetch, RedirectIsAnErrorAndIsNotFollowed)
{
    FakeModelService::Reply redirect = FakeModelService::json(302, "{}");
    redirect.headers.emplaceBack(
        "Location", (service.baseURL() + QStringLiteral("/elsewhere")).toUtf8());
    service.enqueue(redirect);
    service.enqueue(FakeModelService::json(200, kModelList));
    EXPECT_EQ(failure(fetch(QStringLiteral("k"))), LLMError::http(302, {}));
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(AIModelsFetch, BodyThatIsNotJsonGivesTheParserError)
{
    service.enqueue(FakeModelService::json(200, "<html>"));
    const auto models = fetch(QStringLiteral("k"));
    ASSERT_FALSE(models);
    EXPECT_TRUE(std::holds_alternative<QJsonParseError>(models.error()));
}

// The reply opens a JSON list and then hangs without closing. The shorter limit of 100 ms ends the
// fetch long before the 5 s one, and the error must be the transport's own timeout.
TEST_F(AIModelsFetch, StalledAnswerTimesOut)
{
    FakeModelService::Reply stalled = FakeModelService::json(200, R"({"data":[)");
    stalled.end = FakeModelService::Reply::End::Hang;
    service.enqueue(stalled);
    AIModels::FetchLimits limits;
    limits.timeouts = { std::chrono::milliseconds(100), std::chrono::seconds(5) };
    EXPECT_EQ(failure(fetch(QStringLiteral("k"), limits)),
        LLMError::fromTransport(QNetworkReply::TimeoutError, {}));
}

// 200,000 blanks against a limit of 1000 bytes. Blanks alone are not JSON either, so getting
// responseTooLarge() shows that the size is judged before the parser sees the body.
TEST_F(AIModelsFetch, OversizedAnswerIsRefused)
{
    service.enqueue(FakeModelService::json(200, QByteArray(200000, ' ')));
    AIModels::FetchLimits limits;
    limits.maxBodyBytes = 1000;
    EXPECT_EQ(failure(fetch(QStringLiteral("k"), limits)), LLMError::responseTooLarge());
}

// The name takes the place of the numeric address in the service's own base URL, so this goes past
// the address check and proves that a real connection by name works.
TEST_F(AIModelsFetch, PlainHttpByLocalNameReachesTheLoopbackService)
{
    service.enqueue(FakeModelService::json(200, kModelList));
    QString base = service.baseURL();
    base.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    const auto models = QCoro::waitFor(
        AIModels::fetch(base, QStringLiteral("k"), AIModels::ModelFilter::FreeOnly));
    ASSERT_TRUE(models);
    // The router and the ":free" model.
    EXPECT_EQ(models->size(), 2);
}

// Needs no service: the expected error is insecureURL() and not a transport error, so the refusal
// comes from the URL itself.
TEST(AIModelsFetchRefused, PlainHttpToAnotherHostFailsBeforeConnecting)
{
    const QString base = QStringLiteral("http://192.0.2.1/v1");
    EXPECT_EQ(failure(QCoro::waitFor(
                  AIModels::fetch(base, QStringLiteral("k"), AIModels::ModelFilter::All))),
        LLMError::insecureURL(base));
}

} // namespace
} // namespace wendroft
