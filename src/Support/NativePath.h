#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

namespace wendroft {

// Paths as the file system's bytes. Linux names are bytes, not text: an old Latin-1 name such as
// "caf\xE9.md" is not UTF-8, and Qt's own conversion turns its byte into U+FFFD, naming another
// file. Here every byte that is not part of valid UTF-8 is kept in the string as the lone low
// surrogate U+DC00 + byte, so that encode(decode(bytes)) gives the bytes back. Such a string must
// reach the system through encode (or a QUrl from url), never through QFile or QFileInfo.
namespace NativePath {

// The path's bytes on disk.
QByteArray encode(QStringView path);
// The path for the bytes a system call or the command line gave.
QString decode(QByteArrayView bytes);

// True when the path holds bytes that are not UTF-8 (and so cannot pass through Qt's file APIs).
bool hasRawBytes(QStringView path);

// The path or name as the user reads it: each raw byte shown as U+FFFD.
QString shown(QStringView path);

// A file URL that carries the path's bytes (percent-encoded), and back. fromUrl answers an empty
// string for a URL that is not a local file.
QUrl url(const QString& path);
QString fromUrl(const QUrl& url);

} // namespace NativePath
} // namespace wendroft
