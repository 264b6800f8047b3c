/*
 * Turns a service's error data into one line of text for the user, without the API key. fromBody
 * parses the bytes and passes an error object on to fromObject, which joins the main message, the
 * detail found in the metadata and the provider's name; a body in another form is shown as text.
 * Both scrub the key before shortening, because a key cut in half might no longer be recognized.
 */
#include "AI/Core/ServiceErrorMessage.h"

#include "AI/Core/KeyScrub.h"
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

// Gives nullopt for broken JSON and also for valid JSON that is not an object, such as an array.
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
    // The raw detail may itself be JSON in a string: {"error":{"message":"Overloaded"}} gives
    // "Overloaded". Missing members turn into empty objects, so the lookup needs no checks in
    // between; whatever has no message text is returned unchanged.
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

QString fromObject(const QJsonObject& error, QStringView apiKey)
{
    const QJsonValue messageValue = error.value(QLatin1String("message"));
    // A missing or non-text message does not end the work, since the metadata below may still
    // explain the failure.
    QString message = messageValue.isString() ? KeyScrub::scrubbed(messageValue.toString(), apiKey)
                                              : QStringLiteral("Unknown error");
    const QJsonValue metadataValue = error.value(QLatin1String("metadata"));
    if (!metadataValue.isObject())
        return message;
    const QJsonObject metadata = metadataValue.toObject();
    if (const QJsonValue raw = metadata.value(QLatin1String("raw"));
        raw.isString() && !raw.toString().isEmpty()) {
        const QString detail = KeyScrub::scrubbed(detailOf(raw.toString()), apiKey);
        // Both sides are scrubbed by now, so a detail that the message already quotes is
        // recognized and not repeated. Only the detail is shortened, not the main message.
        if (!detail.isEmpty() && !message.contains(detail))
            message += QStringLiteral(" \u2014 ") + shortened(detail);
    }
    if (const QJsonValue provider = metadata.value(QLatin1String("provider_name"));
        provider.isString()) {
        message += QStringLiteral(" (") + provider.toString() + QLatin1Char(')');
    }
    // Again as a whole: for the provider's name, and where the parts meet.
    return KeyScrub::scrubbed(message, apiKey);
}

QString fromBody(QByteArrayView body, QStringView apiKey)
{
    if (const auto object = parseObject(body)) {
        // An "error" that is plain text is not an object, so the search goes on to "message" and
        // then to the body as a whole.
        if (const QJsonValue error = object->value(QLatin1String("error")); error.isObject())
            return fromObject(error.toObject(), apiKey);
        if (const QJsonValue message = object->value(QLatin1String("message")); message.isString())
            return KeyScrub::scrubbed(message.toString(), apiKey);
    }
    const QString text = QString::fromUtf8(body);
    return shortened(KeyScrub::scrubbed(UnicodeText::trimmedWhitespaceAndNewlines(text), apiKey));
}

} // namespace wendroft::ServiceErrorMessage
