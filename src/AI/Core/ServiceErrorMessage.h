#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringView>

// Readable messages out of the error objects and error bodies that model services send; the
// service's own words are kept, except for any part of the API key (KeyScrub), which is taken out
// before anything is cut.
namespace wendroft::ServiceErrorMessage {

// From an error object, such as the "error" member of a stream line or of an error body.
QString fromObject(const QJsonObject& error, QStringView apiKey);
// From the bytes of an error body: its error object or message, else its text, shortened.
QString fromBody(QByteArrayView body, QStringView apiKey);

} // namespace wendroft::ServiceErrorMessage
