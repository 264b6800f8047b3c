#pragma once

#include "AI/Core/LLMError.h"
#include "AI/Core/ModelServiceTransport.h"

#include <QJsonParseError>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <expected>
#include <optional>
#include <variant>

namespace wendroft {

// One model of the service's list.
struct AIModelInfo
{
    QString id;
    QString name; // the id when the service gives no name
    std::optional<qint64> contextLength;

    friend bool operator==(const AIModelInfo&, const AIModelInfo&) = default;
};

// Why the model list could not be had: the service's or the network's failure, or an answer
// that is not JSON.
using ModelListError = std::variant<LLMError, QJsonParseError>;

// Request URLs under the transport rule, and the model list the model picker offers.
namespace AIModels {

// The base URL without surrounding blanks and trailing slashes, followed by the path. HTTPS, or
// plain HTTP to a local host name; failures carry the base URL as given.
[[nodiscard]] std::expected<QUrl, LLMError> endpoint(const QString& baseURL, const QString& path);

// Which of the models that qualify are listed: all, or only the free ones and the free router.
enum class ModelFilter { All, FreeOnly };

struct FetchLimits
{
    ModelServiceTransport::Timeouts timeouts { std::chrono::seconds(20), std::chrono::seconds(60) };
    qint64 maxBodyBytes = 32 * 1024 * 1024;
};

// The service's models that can call tools and write text, the free router first, then by name.
// Runs on the main thread; each fetch has a connection of its own.
QCoro::Task<std::expected<QList<AIModelInfo>, ModelListError>> fetch(
    QString baseURL, QString apiKey, ModelFilter filter, FetchLimits limits = {});

// The models of a model-list answer, filtered and ordered as fetch() returns them.
[[nodiscard]] std::expected<QList<AIModelInfo>, QJsonParseError> parseModelList(
    const QByteArray& body, ModelFilter filter);

} // namespace AIModels

} // namespace wendroft
