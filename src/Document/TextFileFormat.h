#pragma once

#include <QByteArray>
#include <QList>

namespace wendroft {

enum class LineEnding { Lf, Crlf, Cr };

// How a file's encoding was found. Only a byte-order mark or valid UTF-8 says what the bytes are;
// anything else is read from patterns in them and may be wrong, so such a file is not written in
// another encoding without the user's yes.
enum class EncodingOrigin {
    Declared, // a byte-order mark, or UTF-8
    Guessed, // UTF-16 or UTF-32 by where their NULs fall, or a legacy encoding found without loss
    Fallback, // nothing read the bytes: ISO Latin 1 took each byte for a character
};

// Converter names of the encodings documents are read and written in.
namespace TextEncoding {
inline constexpr char kUtf8[] = "UTF-8";
inline constexpr char kUtf16LE[] = "UTF-16LE";
inline constexpr char kUtf16BE[] = "UTF-16BE";
inline constexpr char kUtf32LE[] = "UTF-32LE";
inline constexpr char kUtf32BE[] = "UTF-32BE";
inline constexpr char kGb18030[] = "GB18030";
inline constexpr char kBig5[] = "Big5";
inline constexpr char kShiftJis[] = "Shift_JIS";
inline constexpr char kEucKr[] = "EUC-KR";
inline constexpr char kWindows1252[] = "windows-1252";
// Only bytes that nothing else could read end up in ISO Latin 1.
inline constexpr char kLatin1[] = "ISO-8859-1";
} // namespace TextEncoding

// The shape of a text file on disk, kept beside its text (which always uses LF line breaks).
// The default value is the format of a file that does not exist yet.
struct TextFileFormat
{
    QByteArray encoding = TextEncoding::kUtf8;
    bool hasBOM = false;
    // The file's dominant ending: every break of a saved text when mixedLineEndings is empty,
    // new breaks otherwise.
    LineEnding lineEnding = LineEnding::Lf;
    // Empty unless the file mixes endings; then the ending of each of its line breaks, in order.
    QList<LineEnding> mixedLineEndings;
    EncodingOrigin origin = EncodingOrigin::Declared;

    friend bool operator==(const TextFileFormat&, const TextFileFormat&) = default;
};

} // namespace wendroft
