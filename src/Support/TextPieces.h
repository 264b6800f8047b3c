#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

namespace wendroft {

// A text read in order from the pieces it is made of, never joined unless asked: a long
// document's Markdown goes to its file and its draft block by block, with no whole copy beside
// the blocks. Immutable; any thread, as long as the pieces' owner keeps them unchanged.
class TextPieces
{
public:
    // Takes each piece in order; false stops the reading.
    using Take = std::function<bool(QStringView)>;
    // Hands every piece to take in order, answering false when take stopped it.
    using Source = std::function<bool(const Take&)>;

    TextPieces() = default;
    explicit TextPieces(QString whole);
    // size is the length of all the pieces together.
    TextPieces(qsizetype size, Source source);

    qsizetype size() const { return m_size; }
    // Held as one string (then whole() answers it).
    bool isWhole() const { return !m_source; }
    const QString& whole() const { return m_whole; }
    QString joined() const;

    // The text from `from` on in consecutive slices of width characters (the last may be
    // shorter), handed to take in order; false when take stopped the reading.
    bool readSlices(qsizetype from, qsizetype width, const Take& take) const;
    // The whole text in slices of at most width characters that never split a surrogate pair.
    bool readUnsplit(qsizetype width, const Take& take) const;
    QString mid(qsizetype from, qsizetype length) const;

private:
    bool read(qsizetype from, qsizetype width, bool keepPairs, const Take& take) const;

    QString m_whole;
    qsizetype m_size = 0;
    Source m_source;
};

} // namespace wendroft
