/*
 * Checks how an error answer from a model service becomes one readable message. fromObject works
 * on an error object: it takes the message, adds a detail from metadata.raw after a dash, and puts
 * the provider name in parentheses. fromBody works on the bytes of an answer and uses its error
 * object, else a top-level message, else the trimmed body as text. Long details and bodies are cut
 * to 300 characters followed by an ellipsis.
 */
#include "AI/Core/ServiceErrorMessage.h"

#include "AI/Core/LLMTestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Text that does not parse gives an empty object, which fromObject reports as an unknown error. A
// typo in a case can therefore look like a result.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

struct ObjectCase
{
    const char* name;
    const char* error;
    const char* message;
};

// raw is a string that may itself hold JSON. The detail is then its inner error message or its own
// message; JSON with neither, such as a lone code, is used as it stands. A detail that the message
// already contains is not repeated, so only the provider is added.
const ObjectCase kObjectCases[] = {
    { "PlainMessage", R"({"message":"Rate limit exceeded"})", "Rate limit exceeded" },
    { "NoMessageIsUnknown", R"({"code":500})", "Unknown error" },
    { "NonStringMessageIsUnknown", R"({"message":42})", "Unknown error" },
    { "RawJsonInnerErrorAndProvider",
        R"({"message":"Provider returned error","metadata":{"raw":"{\"error\":{\"message\":\"Model is overloaded\"}}","provider_name":"Acme"}})",
        "Provider returned error \u2014 Model is overloaded (Acme)" },
    { "RawJsonOwnMessage",
        R"({"message":"Upstream failed","metadata":{"raw":"{\"message\":\"quota\"}"}})",
        "Upstream failed \u2014 quota" },
    { "RawJsonWithoutMessageStaysRaw",
        R"({"message":"Upstream failed","metadata":{"raw":"{\"code\":1}"}})",
        "Upstream failed \u2014 {\"code\":1}" },
    { "RawPlainText", R"({"message":"Bad","metadata":{"raw":"upstream timeout"}})",
        "Bad \u2014 upstream timeout" },
    { "DetailAlreadyInMessageAddsOnlyProvider",
        R"({"message":"Error: Model is overloaded","metadata":{"raw":"{\"error\":{\"message\":\"Model is overloaded\"}}","provider_name":"Acme"}})",
        "Error: Model is overloaded (Acme)" },
    { "NoMessageKeepsDetailAndProvider", R"({"metadata":{"raw":"down","provider_name":"Acme"}})",
        "Unknown error \u2014 down (Acme)" },
    { "EmptyRawIsIgnored", R"({"message":"Bad","metadata":{"raw":""}})", "Bad" },
    { "MetadataOfAnotherKindIsIgnored", R"({"message":"Bad","metadata":"raw"})", "Bad" },
};

TEST(ServiceErrorMessage, ErrorObjectGivesMessageDetailAndProvider)
{
    for (const ObjectCase& c : kObjectCases) {
        SCOPED_TRACE(c.name);
        // The narrow literals hold the dash as several bytes, so the expected text must be read as
        // UTF-8.
        EXPECT_EQ(
            ServiceErrorMessage::fromObject(object(c.error), {}), QString::fromUtf8(c.message));
    }
}

TEST(ServiceErrorMessage, LongDetailIsCutToThreeHundredCharacters)
{
    // Flags are one character of four UTF-16 units each: the cut counts characters.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    QString raw;
    // 301 flags are one more than the limit and make 1204 UTF-16 units. 300 * 4 = 1200 of them
    // stay, so the cut falls between two flags.
    for (int i = 0; i < 301; ++i)
        raw += flag;
    QJsonObject error { { "message", "Bad" }, { "metadata", QJsonObject { { "raw", raw } } } };
    EXPECT_EQ(ServiceErrorMessage::fromObject(error, {}),
        QStringLiteral("Bad \u2014 ") + raw.left(300 * 4) + QChar(0x2026));
}

struct BodyCase
{
    const char* name;
    QByteArray body;
    QString message;
};

TEST(ServiceErrorMessage, ErrorBodyGivesItsErrorObjectMessageOrText)
{
    // These are 12 + 4000 + 14 bytes of ASCII, so the first 300 bytes are also the first 300
    // characters.
    const QByteArray html = "<html><body>" + QByteArray(4000, 'x') + "</body></html>";
    // An error that is a string and not an object is passed over in favour of the message beside
    // it. A byte that is not valid UTF-8 becomes U+FFFD, and the rest of the text is kept.
    const BodyCase cases[] = {
        { "ErrorObject",
            R"({"error":{"message":"Invalid key","metadata":{"provider_name":"Acme"}}})",
            QStringLiteral("Invalid key (Acme)") },
        { "TopLevelMessage", R"({"message":"Not allowed"})", QStringLiteral("Not allowed") },
        { "ErrorStringFallsBackToMessage", R"({"error":"x","message":"Not allowed"})",
            QStringLiteral("Not allowed") },
        { "JsonWithNeitherIsText", R"({"detail":"x"})", QStringLiteral(R"({"detail":"x"})") },
        { "PlainTextTrimmed", "\n\n  Service unavailable \r\n",
            QStringLiteral("Service unavailable") },
        { "LongHtmlCut", html, QString::fromUtf8(html.left(300)) + QChar(0x2026) },
        { "InvalidUtf8Replaced", "bad \xff byte", QStringLiteral("bad \uFFFD byte") },
        { "EmptyBody", "", QString() },
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A null and an empty QString compare equal, so EmptyBody accepts either.
        EXPECT_EQ(ServiceErrorMessage::fromBody(c.body, {}), c.message);
    }
}

} // namespace
} // namespace wendroft
