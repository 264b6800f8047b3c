/*
 * Records changes of a text as lines of JSON and rebuilds the text from them. Fingerprints hash a
 * text in pieces from both ends, so difference() can find the changed middle when only the prints
 * of the earlier text are at hand. record() turns that edit into a line, and replay() applies the
 * lines in order after matching the header. Each location counts in the text left by the edits
 * before it, so replay must start from the text the first edit was made against.
 */
#include "Document/DraftJournal.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>

namespace wendroft::DraftJournal {

namespace {

const QString kAt = QStringLiteral("at");
const QString kRemoved = QStringLiteral("removed");
const QString kText = QStringLiteral("text");
const QString kSaved = QStringLiteral("saved");

// JSON escapes line breaks inside strings, so the one added here is the only one in a record and
// marks its end.
QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

Fingerprint::Digest digestOf(QStringView piece)
{
    // Two seeds: a digest of two independent hashes, so that pieces that differ never pass as
    // equal in practice.
    static constexpr std::size_t kSeeds[] = { 0x9e3779b97f4a7c15u, 0xc2b2ae3d27d4eb4fu };
    const std::size_t length = std::size_t(piece.size()) * sizeof(QChar);
    return Fingerprint::Digest { qHashBits(piece.data(), length, kSeeds[0]),
        qHashBits(piece.data(), length, kSeeds[1]) };
}

// A view as one piece, without a copy.
TextPieces viewed(QStringView text)
{
    // Only the view is captured, so its characters must outlive the returned pieces.
    return TextPieces(text.size(), [text](const TextPieces::Take& take) { return take(text); });
}

} // namespace

Fingerprint fingerprint(QStringView text)
{
    return fingerprint(viewed(text));
}

Fingerprint fingerprint(const TextPieces& text)
{
    constexpr qsizetype kPiece = Fingerprint::kPiece;
    Fingerprint print;
    print.size = text.size();
    // The last piece from the start may be short, so that equal texts have equal prints; those
    // from the end are whole, read from the first whole piece before the end on.
    print.fromStart.reserve(std::size_t((text.size() + kPiece - 1) / kPiece));
    text.readSlices(0, kPiece, [&](QStringView piece) {
        print.fromStart.push_back(digestOf(piece));
        return true;
    });
    print.fromEnd.reserve(std::size_t(text.size() / kPiece));
    // Skipping the remainder makes the pieces end exactly at the text's end: with pieces of 4 and
    // size 10 they cover 2 to 6 and 6 to 10.
    text.readSlices(text.size() % kPiece, kPiece, [&](QStringView piece) {
        print.fromEnd.push_back(digestOf(piece));
        return true;
    });
    // Now index 0 is the last piece, so texts of different lengths line up at their ends.
    std::reverse(print.fromEnd.begin(), print.fromEnd.end());
    return print;
}

Edit difference(const Fingerprint& before, const Fingerprint& afterPrint, QStringView after)
{
    return difference(before, afterPrint, viewed(after));
}

// The edit is only as fine as the pieces and may carry unchanged characters: with pieces of 4,
// "abcdefgh" to "abcdeXgh" replaces 4 characters at 4 with "eXgh".
Edit difference(const Fingerprint& before, const Fingerprint& afterPrint, const TextPieces& after)
{
    constexpr qsizetype kPiece = Fingerprint::kPiece;
    const qsizetype shorter = std::min(before.size, after.size());
    std::size_t start = 0;
    while (start < before.fromStart.size() && start < afterPrint.fromStart.size()
        && before.fromStart[start] == afterPrint.fromStart[start])
        ++start;
    // A short last piece counts as whole in the product: two equal texts of 10 match 3 pieces of
    // 4, and 12 is cut to 10.
    qsizetype prefix = std::min(qsizetype(start) * kPiece, shorter);
    // The pieces from the end stop short of the common start in both texts.
    std::size_t end = 0;
    while (end < before.fromEnd.size() && end < afterPrint.fromEnd.size()
        && prefix + qsizetype(end + 1) * kPiece <= shorter
        && before.fromEnd[end] == afterPrint.fromEnd[end])
        ++end;
    qsizetype suffix = qsizetype(end) * kPiece;
    // A surrogate pair must not be split, as half of one has no UTF-8 form for the record. The
    // unit is the same in both texts, so handing it to the edit lengthens the removed and the
    // inserted part by one each.
    if (prefix > 0 && prefix < after.size() && after.mid(prefix - 1, 1).front().isHighSurrogate())
        --prefix;
    if (suffix > 0 && after.mid(after.size() - suffix, 1).front().isLowSurrogate())
        --suffix;
    return { int(prefix), int(before.size - prefix - suffix),
        after.mid(prefix, after.size() - prefix - suffix) };
}

// The token must hold no line break, since replay() compares it with the data up to the first one.
QByteArray header(const QString& token)
{
    return token.toUtf8() + '\n';
}

QJsonObject toObject(const Edit& edit)
{
    return { { kAt, edit.location }, { kRemoved, edit.removedLength }, { kText, edit.text } };
}

std::optional<Edit> fromObject(const QJsonObject& fields)
{
    const QJsonValue at = fields.value(kAt);
    const QJsonValue removed = fields.value(kRemoved);
    const QJsonValue inserted = fields.value(kText);
    if (!at.isDouble() || !removed.isDouble() || !inserted.isString())
        return std::nullopt;
    // A number with a fraction, such as 1.5, also comes back as -1 and is refused below.
    const qint64 location = at.toInteger(-1);
    const qint64 length = removed.toInteger(-1);
    if (location < 0 || length < 0 || location > INT_MAX || length > INT_MAX)
        return std::nullopt;
    return Edit { int(location), int(length), inserted.toString() };
}

QByteArray record(const Edit& edit)
{
    return line(toObject(edit));
}

QByteArray savedRecord()
{
    return line({ { kSaved, true } });
}

bool apply(const Edit& edit, QString& text)
{
    // The sum is taken as qsizetype, because two large int values could overflow int. A refused
    // edit leaves the text untouched.
    if (edit.location < 0 || edit.removedLength < 0
        || edit.location + qsizetype(edit.removedLength) > text.size())
        return false;
    text.replace(edit.location, edit.removedLength, edit.text);
    return true;
}

// A wrong header gives nullopt with the text unchanged. An edit that does not fit gives nullopt
// too, but the earlier edits are then already in the text, so the caller must discard it. An
// unreadable line only ends the replay and keeps what came before.
std::optional<Replayed> replay(const QByteArray& data, const QString& token, QString& text)
{
    qsizetype start = data.indexOf('\n');
    if (start < 0 || QString::fromUtf8(data.first(start)) != token)
        return std::nullopt;
    Replayed replayed;
    for (++start; start < data.size();) {
        const qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            break; // cut short while it was written
        const QJsonDocument document = QJsonDocument::fromJson(data.sliced(start, end - start));
        start = end + 1;
        if (!document.isObject())
            break;
        const QJsonObject object = document.object();
        // The next edit clears the flag again, so it tells whether the last record read was a
        // saved mark: edit, saved, edit gives 2 edits and false.
        if (object.value(kSaved).toBool()) {
            replayed.endsSaved = true;
            continue;
        }
        const std::optional<Edit> recorded = fromObject(object);
        if (!recorded)
            break;
        if (!apply(*recorded, text))
            return std::nullopt;
        replayed.endsSaved = false;
        ++replayed.edits;
    }
    return replayed;
}

} // namespace wendroft::DraftJournal
