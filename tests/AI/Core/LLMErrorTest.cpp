/*
 * Checks how model service errors are sorted for retrying and what text the user sees for them.
 * The first test needs no set-up, as it looks only at the two flags. The text tests share a
 * fixture that fixes the language to English before each test and resets it afterwards, because
 * the wording comes from the global localization. Transport failures are checked by turning Qt's
 * network codes into errors and reading their kind, flag and text.
 */
#include "AI/Core/LLMError.h"

#include "AI/Core/LLMTestSupport.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Busy is the narrower class: each busy error in the table can be retried, but a 408 or a network
// failure can be retried without the service being busy.
TEST(LLMError, RetryClassFollowsStatusKindAndStreamMessage)
{
    struct Case
    {
        const char* name;
        LLMError error;
        bool retryable;
        bool busy; // the retry says the service is busy
    };
    // Stream errors have no status, so their message decides. Words are found in any letter case
    // and also inside other words: Moderate counts as passing because it contains rate. Among the
    // HTTP statuses 500 is not retried, although 502, 503 and 504 are.
    const Case cases[] = {
        { "Http408", LLMError::http(408, {}), true, false },
        { "Http429", LLMError::http(429, {}), true, true },
        { "Http502", LLMError::http(502, {}), true, true },
        { "Http503", LLMError::http(503, {}), true, true },
        { "Http504", LLMError::http(504, {}), true, true },
        { "Http302", LLMError::http(302, {}), false, false },
        { "Http400", LLMError::http(400, {}), false, false },
        { "Http401", LLMError::http(401, {}), false, false },
        { "Http402", LLMError::http(402, {}), false, false },
        { "Http404", LLMError::http(404, {}), false, false },
        { "Http500", LLMError::http(500, {}), false, false },
        { "Network", LLMError::network(QStringLiteral("anything")), true, false },
        { "StreamRateLimit", LLMError::stream(QStringLiteral("Rate limit exceeded")), true, true },
        { "StreamOverloaded", LLMError::stream(QStringLiteral("Model is OVERLOADED")), true, true },
        { "StreamTemporarily", LLMError::stream(QStringLiteral("Temporarily unavailable")), true,
            true },
        { "StreamTimeout", LLMError::stream(QStringLiteral("Upstream Timeout")), true, true },
        { "StreamProvider", LLMError::stream(QStringLiteral("Provider returned error (X)")), true,
            true },
        { "StreamRateInsideWord", LLMError::stream(QStringLiteral("Moderate your request")), true,
            true },
        { "StreamOther", LLMError::stream(QStringLiteral("Invalid request")), false, false },
        { "InvalidURL", LLMError::invalidURL(QStringLiteral("x")), false, false },
        { "InsecureURL", LLMError::insecureURL(QStringLiteral("x")), false, false },
        { "PaidModel", LLMError::paidModelBlocked(QStringLiteral("x")), false, false },
        { "MissingKey", LLMError::missingAPIKey(), false, false },
        { "Empty", LLMError::emptyResponse(), false, false },
        { "TooLarge", LLMError::responseTooLarge(), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.isRetryable(), c.retryable);
        EXPECT_EQ(c.error.isServiceBusy(), c.busy);
    }
}

// Texts are checked in English; that every language has the same keys and placeholders is
// checked with the string tables.
class LLMErrorText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings go to a file in a temporary folder, so the tests neither read nor change those
        // of the user.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
        Localization::Setup setup;
        // This is a plain pointer; the fixture keeps the object alive until after TearDown() has
        // reset the localization.
        setup.defaults = m_defaults.get();
        // Without a fixed language the texts would follow the machine's own and the comparisons
        // would fail elsewhere.
        setup.preferredLanguages = QStringList { QStringLiteral("en") };
        Localization::setUpForTesting(setup);
    }
    void TearDown() override { Localization::setUpForTesting({}); }

    // Declared before the defaults and so destroyed after them: the folder is removed only when
    // nothing uses the file in it any more.
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
};

TEST_F(LLMErrorText, EachCaseShowsItsTextWithItsArguments)
{
    struct Case
    {
        const char* name;
        LLMError error;
        QString text;
    };
    // The service's own words follow the fixed sentence. When they are empty, the space between
    // the two remains, as in the 503 case. Words that contain %1 must come through unchanged,
    // although that is the mark QString::arg() fills in.
    const Case cases[] = {
        { "InvalidURL", LLMError::invalidURL(QStringLiteral("ftp://x")),
            QStringLiteral("“ftp://x” is not a valid address for the model service. Check the "
                           "assistant’s base URL.") },
        { "InsecureURL", LLMError::insecureURL(QStringLiteral("http://10.0.0.2")),
            QStringLiteral(
                "“http://10.0.0.2” uses plain HTTP. The API key is sent only over HTTPS, "
                "or over HTTP to this computer.") },
        { "NotFree", LLMError::paidModelBlocked(QStringLiteral("big/model")),
            QStringLiteral("The model “big/model” is not free, and only free models are allowed. "
                           "Choose a free model or allow paid models.") },
        { "Http401", LLMError::http(401, QStringLiteral("No auth")),
            QStringLiteral("The model service did not accept the API key. No auth") },
        { "Http402", LLMError::http(402, QStringLiteral("Pay")),
            QStringLiteral(
                "The model service needs more credit on the account for this request. Pay") },
        { "Http429", LLMError::http(429, QStringLiteral("Slow")),
            QStringLiteral(
                "The model service is receiving too many requests. Wait a moment and try "
                "again. Slow") },
        { "Http503Empty", LLMError::http(503, QString()),
            QStringLiteral("The model service answered with status 503. ") },
        { "HttpMessageWithPlaceholder", LLMError::http(500, QStringLiteral("odd %1 text")),
            QStringLiteral("The model service answered with status 500. odd %1 text") },
        { "Stream", LLMError::stream(QStringLiteral("Said so")), QStringLiteral("Said so") },
        { "Network", LLMError::network(QStringLiteral("Gone")), QStringLiteral("Gone") },
        { "NoKey", LLMError::missingAPIKey(),
            QStringLiteral("No API key is set. Enter one in the assistant’s settings or set "
                           "OPENROUTER_API_KEY.") },
        { "Empty", LLMError::emptyResponse(), QStringLiteral("The model sent an empty answer.") },
        { "TooLarge", LLMError::responseTooLarge(),
            QStringLiteral("The model service’s answer was too large to read.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.errorDescription(), c.text);
    }
}

TEST_F(LLMErrorText, NetworkFailuresBecomeRetryableNetworkErrorsWithTheirText)
{
    struct Case
    {
        const char* name;
        QNetworkReply::NetworkError code;
        QString text;
    };
    // Stands for the text Qt gives with a failure, so that the table shows where it is used and
    // where it is dropped.
    const QString own = QStringLiteral("Qt's own words");
    // There are three treatments. Offline, time-out and lost connection have sentences of their
    // own and drop Qt's text; an unknown host and a refused connection put it in brackets after a
    // general sentence; a failed TLS handshake shows it alone.
    const Case cases[] = {
        { "Offline", QNetworkReply::TemporaryNetworkFailureError,
            QStringLiteral("This computer is not connected to a network.") },
        { "Timeout", QNetworkReply::TimeoutError,
            QStringLiteral("The model service took too long to answer.") },
        { "ConnectionLost", QNetworkReply::RemoteHostClosedError,
            QStringLiteral("The connection to the model service was lost.") },
        { "HostNotFound", QNetworkReply::HostNotFoundError,
            QStringLiteral("The model service could not be reached (Qt's own words).") },
        { "Refused", QNetworkReply::ConnectionRefusedError,
            QStringLiteral("The model service could not be reached (Qt's own words).") },
        { "Certificate", QNetworkReply::SslHandshakeFailedError, own },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LLMError error = LLMError::fromTransport(c.code, own);
        EXPECT_EQ(error.kind(), LLMError::Kind::Network);
        // Holds for each code in the table, even the failed handshake: the network kind alone
        // makes an error retryable, whatever its cause.
        EXPECT_TRUE(error.isRetryable());
        EXPECT_EQ(error.errorDescription(), c.text);
    }
}

} // namespace
} // namespace wendroft
