/*
 * Reads a text that is either held as one string or produced piece by piece by a source. Both
 * forms go through read, which cuts slices by width regardless of where the pieces end;
 * readSlices, readUnsplit and mid differ in the arguments they give it. A slice is a view meant
 * for use only while take runs, so a taker that keeps the text must copy it, as mid does.
 */
#include "Support/TextPieces.h"

#include <algorithm>

namespace wendroft {

// The size comes from m_whole, which is declared first and so already filled; the parameter has
// been moved from by then.
TextPieces::TextPieces(QString whole)
    : m_whole(std::move(whole))
    , m_size(m_whole.size())
{ }

TextPieces::TextPieces(qsizetype size, Source source)
    : m_size(size)
    , m_source(std::move(source))
{ }

QString TextPieces::joined() const
{
    if (isWhole())
        return m_whole;
    QString text;
    text.reserve(m_size);
    m_source([&](QStringView piece) {
        text.append(piece);
        return true;
    });
    return text;
}

bool TextPieces::readSlices(qsizetype from, qsizetype width, const Take& take) const
{
    return read(from, width, false, take);
}

bool TextPieces::readUnsplit(qsizetype width, const Take& take) const
{
    return read(0, width, true, take);
}

QString TextPieces::mid(qsizetype from, qsizetype length) const
{
    from = std::clamp<qsizetype>(from, 0, m_size);
    // from is bounded first so that m_size - from cannot be negative: in a text of 10, mid(8, 5)
    // gives 2 characters.
    length = std::clamp<qsizetype>(length, 0, m_size - from);
    if (length == 0)
        return {};
    QString text;
    read(from, length, false, [&](QStringView slice) {
        text = slice.toString();
        return false;
    });
    return text;
}

// Slices lying whole within one piece are handed on as views of it; those spanning pieces are
// gathered in a buffer. With keepPairs, a slice that would end between the two halves of a
// pair ends before it instead, and the next slice starts with it.
bool TextPieces::read(qsizetype from, qsizetype width, bool keepPairs, const Take& take) const
{
    if (width <= 0 || from >= m_size)
        return true;
    const auto slices = [&](const Source& source) {
        QString buffer;
        qsizetype position = 0;
        // A high surrogate is held back only when text follows and the slice would not become
        // empty, as an empty slice would keep the loop from advancing.
        const auto cut = [&](QStringView slice, bool more) {
            return keepPairs && more && slice.size() > 1 && slice.back().isHighSurrogate()
                ? slice.size() - 1
                : slice.size();
        };
        bool stopped = false;
        source([&](QStringView piece) {
            const qsizetype start = position;
            position += piece.size();
            if (position <= from)
                return true;
            if (start < from)
                piece = piece.sliced(from - start);
            const bool moreAfter = position < m_size;
            while (!piece.isEmpty()) {
                // Views are handed on only while the buffer is empty, or later text would overtake
                // it. With width 4 and pieces "abc" and "defghi", the buffer gives "abcd", the
                // second piece a view of "efgh", and "i" waits for the end.
                if (buffer.isEmpty() && piece.size() >= width) {
                    const qsizetype length
                        = cut(piece.first(width), moreAfter || piece.size() > width);
                    if (!take(piece.first(length))) {
                        stopped = true;
                        return false;
                    }
                    piece = piece.sliced(length);
                    continue;
                }
                const qsizetype taken = std::min(width - buffer.size(), piece.size());
                buffer.append(piece.first(taken));
                piece = piece.sliced(taken);
                if (buffer.size() < width)
                    continue;
                const qsizetype length = cut(buffer, moreAfter || !piece.isEmpty());
                if (!take(QStringView(buffer).first(length))) {
                    stopped = true;
                    return false;
                }
                buffer.remove(0, length);
            }
            return true;
        });
        // The rest in the buffer must not reach a take that has already stopped.
        if (stopped)
            return false;
        return buffer.isEmpty() || take(buffer);
    };
    if (!isWhole())
        return slices(m_source);
    // A whole text poses as a source of one piece.
    return slices([this](const Take& piece) { return piece(m_whole); });
}

} // namespace wendroft
