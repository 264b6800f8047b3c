#pragma once

#include "Platform/Text/TextRange.h"

#include <QString>
#include <QStringView>

#include <atomic>

namespace wendroft {

// The characters of an attributed string. A run of edits at one place (typing) keeps a gap open
// there, so that each edit moves the characters between it and the last one, not every character
// after it. Whoever reads the whole string closes the gap again; a text read that way between
// edits never opens one, so it costs no more than a plain string.
//
// Views stay valid until the next edit: they always lie before the gap, which only readers of
// the whole text close, by moving what lies after it. Only unshared text is edited, and copies are
// taken of closed text, so text shared between threads has no gap and is written only in an atomic
// flag.
class GapText
{
public:
    GapText() = default;
    explicit GapText(const QString& text)
        : m_buffer(text)
    { }
    // The copy holds the whole text in one piece.
    GapText(const GapText& other);
    GapText& operator=(const GapText& other);

    int size() const { return int(m_buffer.size()) - m_gapLength; }
    QChar at(int index) const
    {
        return m_buffer.constData()[index < m_gapStart ? index : index + m_gapLength];
    }
    // The whole text, in one piece.
    const QString& string() const;
    // The characters of range, in one piece, moving the gap after them when it lies inside.
    QStringView view(TextRange range) const;
    QString mid(TextRange range) const { return view(range).toString(); }
    // Whether the gap is open: for tests.
    bool hasGap() const { return m_gapLength > 0; }
    // Puts the text in one piece, as it must be before it is shared.
    void close() const;

    // Characters equal to text in a buffer no one else holds, with room for the gap the first
    // edits open; made on any thread. A text that shares its buffer with others adopts them so
    // that its next edit does not copy all of it.
    static QString privateBuffer(QStringView text);
    // Takes buffer, which holds this very text, as the characters' own. Not an edit.
    void adopt(QString buffer);

    void replace(TextRange range, QStringView text);

private:
    // Texts shorter than this are moved whole more cheaply than a gap is kept.
    static constexpr int kMinimumSize = 64 * 1024;
    static constexpr int kMinimumGap = 4096;

    void moveGap(int location) const;
    void openGap(int location, int length);

    mutable QString m_buffer; // the text before the gap, the gap, the text after it
    mutable int m_gapStart = 0;
    mutable int m_gapLength = 0;
    // An edit was made and nobody read the whole text since: the next edit opens a gap. Atomic,
    // as every reader of shared text, on any thread, clears it.
    mutable std::atomic<bool> m_typing = false;
};

} // namespace wendroft
