#pragma once

#include <QNetworkReply>
#include <QString>

namespace wendroft {

// A failure of the model service's client: what went wrong, whether another attempt may succeed,
// and the text the chat panel shows. Texts never hold the API key.
class LLMError
{
public:
    enum class Kind {
        InvalidURL, // text: the base URL as entered
        InsecureURL, // text: the base URL as entered
        PaidModelBlocked, // text: the model id
        Http, // status and text: the service's message
        Stream, // text: the service's message from inside the event stream
        Network, // text: ready to show
        MissingAPIKey,
        EmptyResponse,
        ResponseTooLarge, // the answer outgrew what the client reads
    };

    static LLMError invalidURL(QString baseURL) { return { Kind::InvalidURL, std::move(baseURL) }; }
    static LLMError insecureURL(QString baseURL)
    {
        return { Kind::InsecureURL, std::move(baseURL) };
    }
    static LLMError paidModelBlocked(QString model)
    {
        return { Kind::PaidModelBlocked, std::move(model) };
    }
    static LLMError http(qint64 status, QString message)
    {
        return { Kind::Http, std::move(message), status };
    }
    static LLMError stream(QString message) { return { Kind::Stream, std::move(message) }; }
    static LLMError network(QString message) { return { Kind::Network, std::move(message) }; }
    static LLMError missingAPIKey() { return { Kind::MissingAPIKey }; }
    static LLMError emptyResponse() { return { Kind::EmptyResponse }; }
    static LLMError responseTooLarge() { return { Kind::ResponseTooLarge }; }
    // A failure of the network layer, by its code and its own description.
    static LLMError fromTransport(QNetworkReply::NetworkError code, const QString& description);

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }
    qint64 status() const { return m_status; }

    bool isRetryable() const;
    // The service answered, but too busy to serve the request now (a rate limit, an overload).
    bool isServiceBusy() const;
    QString errorDescription() const;

    friend bool operator==(const LLMError&, const LLMError&) = default;

private:
    LLMError(Kind kind, QString text = {}, qint64 status = 0)
        : m_kind(kind)
        , m_text(std::move(text))
        , m_status(status)
    { }

    Kind m_kind;
    QString m_text;
    qint64 m_status;
};

} // namespace wendroft
