#pragma once

#include "Support/TextPieces.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace wendroft {

// The edits made to a draft since its text was last written whole, kept in a file beside it so
// that a pause in typing appends a few bytes instead of writing the whole document again. The
// file starts with the token of the draft it belongs to; each record is one line, written whole
// before the next. Reading stops at the first line that is not complete, as a write cut short
// leaves it.
namespace DraftJournal {

// One edit: removedLength characters at location replaced with text.
struct Edit
{
    int location = 0;
    int removedLength = 0;
    QString text;

    bool isEmpty() const { return removedLength == 0 && text.isEmpty(); }
};

// What a text was, kept instead of the text for comparing a later one with it: its length and
// digests of its pieces counted from its start and, apart, from its end.
struct Fingerprint
{
    static constexpr qsizetype kPiece = 1024;
    using Digest = std::pair<std::size_t, std::size_t>;

    qsizetype size = 0;
    std::vector<Digest> fromStart;
    std::vector<Digest> fromEnd;
};
Fingerprint fingerprint(QStringView text);
Fingerprint fingerprint(const TextPieces& text);

// The one edit that turns the text fingerprinted as before into after, whose fingerprint is
// given too: the whole pieces they share at their start and at their end left out, never
// splitting a surrogate pair.
Edit difference(const Fingerprint& before, const Fingerprint& afterPrint, QStringView after);
Edit difference(const Fingerprint& before, const Fingerprint& afterPrint, const TextPieces& after);

QByteArray header(const QString& token);
QByteArray record(const Edit& edit);
// An edit as a record holds it, and back; none for an object that is not one.
QJsonObject toObject(const Edit& edit);
std::optional<Edit> fromObject(const QJsonObject& fields);
// The text up to here is on disk in the document's own file.
QByteArray savedRecord();

struct Replayed
{
    int edits = 0;
    bool endsSaved = false; // the last record said the text was saved
};

// Applies the edit to text; false, with text unchanged, when it does not fit it.
bool apply(const Edit& edit, QString& text);

// Applies to text the edits that data, a journal's contents, holds for the draft with token;
// none when data belongs to another draft or an edit does not fit the text.
std::optional<Replayed> replay(const QByteArray& data, const QString& token, QString& text);

} // namespace DraftJournal
} // namespace wendroft
