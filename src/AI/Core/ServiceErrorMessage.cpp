#include "AI/Core/ServiceErrorMessage.h"

#include "AI/Core/UnicodeText.h"

#include <QJsonDocument>

namespace wendroft::ServiceErrorMessage {
namespace {

constexpr qsizetype kMaxCharacters = 300;

// Cuts to the first 300 user-perceived characters, marking the cut with an ellipsis.
QString shortened(QStringView text)
{
    return UnicodeText::truncated(text, kMaxCharacters, u"\u2026");
}

std::optional<QJsonObject> parseObject(QByteArrayView bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString detailOf(const QString& raw)
{
    const auto inner = parseObject(raw.toUtf8());
    if (!inner)
        return raw;
    if (const QJsonValue message
        = inner->value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        message.isString()) {
        return message.toString();
    }
    if (const QJsonValue message = inner->value(QLatin1String("message")); message.isString())
        return message.toString();
    return raw;
}

} // namespace

QString fromObject(const QJsonObject& error)
{
    const QJsonValue messageValue = error.value(QLatin1String("message"));
    QString message
        = messageValue.isString() ? messageValue.toString() : QStringLiteral("Unknown error");
    const QJsonValue metadataValue = error.value(QLatin1String("metadata"));
    if (!metadataValue.isObject())
        return message;
    const QJsonObject metadata = metadataValue.toObject();
    if (const QJsonValue raw = metadata.value(QLatin1String("raw"));
        raw.isString() && !raw.toString().isEmpty()) {
        const QString detail = detailOf(raw.toString());
        if (!detail.isEmpty() && !message.contains(detail))
            message += QStringLiteral(" \u2014 ") + shortened(detail);
    }
    if (const QJsonValue provider = metadata.value(QLatin1String("provider_name"));
        provider.isString()) {
        message += QStringLiteral(" (") + provider.toString() + QLatin1Char(')');
    }
    return message;
}

QString fromBody(QByteArrayView body)
{
    if (const auto object = parseObject(body)) {
        if (const QJsonValue error = object->value(QLatin1String("error")); error.isObject())
            return fromObject(error.toObject());
        if (const QJsonValue message = object->value(QLatin1String("message")); message.isString())
            return message.toString();
    }
    return shortened(UnicodeText::trimmedWhitespaceAndNewlines(QString::fromUtf8(body)));
}

} // namespace wendroft::ServiceErrorMessage
