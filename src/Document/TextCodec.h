#pragma once

#include "Document/TextFileFormat.h"
#include "Support/TextPieces.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>

namespace wendroft {

// A file's text with LF line breaks and the format it was read in.
struct DecodedText
{
    DecodedText() = default;
    // Scans the text for NULs once, where it is read, so that no later question of the reading
    // scans it again.
    DecodedText(QString text, TextFileFormat format);

    QString text;
    TextFileFormat format;
    bool holdsNul = false;

    friend bool operator==(const DecodedText&, const DecodedText&) = default;
};

// Turns a file's bytes into LF text and back in the file's own encoding, byte-order mark and line
// endings. Pure functions without shared state: safe on any thread.
namespace TextCodec {

// By the byte-order mark, else UTF-32 or UTF-16 told by their NULs, else UTF-8, else an encoding
// detected without loss among GB 18030, Big5, Shift JIS, EUC-KR and Windows-1252, else ISO Latin 1;
// the format's origin says which. Nothing when bytes after a UTF-16 mark are not UTF-16.
[[nodiscard]] std::optional<DecodedText> decode(const QByteArray& data);

// The decoded text of a file in format (encoding and mark told): its line breaks turned into LF
// and the format's line endings found, as decode leaves them.
[[nodiscard]] DecodedText withLineEndings(QString text, TextFileFormat format);

// The bytes to write for text in format. `preserving` is the LF text the format was read with; it
// puts each line's own ending back when the file mixes endings. Text the encoding cannot hold is
// written as UTF-8 (after a UTF-8 mark when the format has a mark).
[[nodiscard]] QByteArray encode(
    const QString& text, const TextFileFormat& format, const QString& preserving);

// The text's UTF-8 bytes handed to take in pieces of at most a few hundred kilobytes, never
// splitting a surrogate pair: together they are what encode writes for plain UTF-8 with LF breaks.
// Stops when take answers false; true when every piece was taken.
bool forEachUtf8Piece(QStringView text, const std::function<bool(QByteArrayView)>& take);
bool forEachUtf8Piece(const TextPieces& text, const std::function<bool(QByteArrayView)>& take);

// What decode makes of encode(text, format)'s bytes, when that is plainly text itself in UTF-8
// with LF breaks: known without decoding a second copy of a large file. Nothing otherwise.
[[nodiscard]] std::optional<DecodedText> decodedAsWritten(
    const QString& text, const TextFileFormat& format);
// Whether a file in format holds its text as the text's own UTF-8: no mark, LF breaks only.
[[nodiscard]] bool isPlainUtf8(const TextFileFormat& format);
// forEachUtf8Piece for a text in a file of a plain UTF-8 format, each piece checked as it is
// encoded: nothing, as soon as one shows that decodedAsWritten would not answer for the text
// joined (a carriage return, a NUL, a lone surrogate, a leading byte-order mark).
[[nodiscard]] std::optional<bool> forEachUtf8PieceAsWritten(
    const TextPieces& text, const std::function<bool(QByteArrayView)>& take);

// Every CR LF and lone CR turned into LF, and the text's dominant line ending.
[[nodiscard]] std::pair<QString, LineEnding> normalizeLineEndings(const QString& text);

// Whether the text holds a NUL character, which text files do not: the file was binary, or read in
// the wrong encoding.
[[nodiscard]] bool holdsNul(QStringView text);

// Whether the encoding can hold every character of the text.
[[nodiscard]] bool canEncode(const QString& text, const QByteArray& encoding);

} // namespace TextCodec
} // namespace wendroft
