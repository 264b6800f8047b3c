/*
 * Sorts failures by kind, and lets that kind decide both whether to try again and what to show.
 * Transport failures get their final wording when the error is made, while the other kinds, apart
 * from Stream, are worded only when the description is asked for.
 */
#include "AI/Core/LLMError.h"

#include "Support/Localization.h"

namespace wendroft {

// Every result is of kind Network, so each transport failure counts as retryable, including codes
// that only pass their description through.
LLMError LLMError::fromTransport(QNetworkReply::NetworkError code, const QString& description)
{
    switch (code) {
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return network(L(QStringLiteral("ai.error.offline")));
    case QNetworkReply::TimeoutError:
        return network(L(QStringLiteral("ai.error.timeout")));
    case QNetworkReply::RemoteHostClosedError:
        return network(L(QStringLiteral("ai.error.connectionLost")));
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
        return network(L(QStringLiteral("ai.error.unreachable")).arg(description));
    default:
        return network(description);
    }
}

bool LLMError::isRetryable() const
{
    switch (m_kind) {
    case Kind::Http:
        return m_status == 408 || m_status == 429 || m_status == 502 || m_status == 503
            || m_status == 504;
    case Kind::Network:
        return true;
    case Kind::Stream: {
        // The stream carries no status code here, so the message text decides. Matching ignores
        // case: "Provider is Overloaded" is retryable, "Invalid model" is not.
        const QString message = m_text.toLower();
        for (const char* passing :
            { "rate", "overloaded", "temporarily", "timeout", "provider returned error" }) {
            if (message.contains(QLatin1String(passing)))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool LLMError::isServiceBusy() const
{
    // Status 408 is missing on purpose of meaning: it is retryable, yet a request time-out does
    // not say that the service is busy.
    if (m_kind == Kind::Http)
        return m_status == 429 || m_status == 502 || m_status == 503 || m_status == 504;
    return m_kind == Kind::Stream && isRetryable();
}

QString LLMError::errorDescription() const
{
    switch (m_kind) {
    case Kind::InvalidURL:
        return L(QStringLiteral("ai.error.invalidURL")).arg(m_text);
    case Kind::InsecureURL:
        return L(QStringLiteral("ai.error.insecureURL")).arg(m_text);
    case Kind::PaidModelBlocked:
        return L(QStringLiteral("ai.error.notFree")).arg(m_text);
    case Kind::Http:
        switch (m_status) {
        case 401:
            return L(QStringLiteral("ai.error.http401")).arg(m_text);
        case 402:
            return L(QStringLiteral("ai.error.http402")).arg(m_text);
        case 429:
            return L(QStringLiteral("ai.error.http429")).arg(m_text);
        default:
            // Both values go into one arg call, so a "%1" inside the service's message is not
            // mistaken for a placeholder.
            return L(QStringLiteral("ai.error.http")).arg(QString::number(m_status), m_text);
        }
    case Kind::Stream:
    case Kind::Network:
        // These texts are shown as they are; a Network text from fromTransport is already
        // localized where a matching message exists.
        return m_text;
    case Kind::MissingAPIKey:
        return L(QStringLiteral("ai.error.noKey"));
    case Kind::EmptyResponse:
        return L(QStringLiteral("ai.error.empty"));
    case Kind::ResponseTooLarge:
        return L(QStringLiteral("ai.error.tooLarge"));
    }
    return {};
}

} // namespace wendroft
