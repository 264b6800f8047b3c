/*
 * Splits streamed model output into reasoning and visible text. feed adds each piece to a buffer
 * and runs step until it has to wait, so a tag may arrive in several pieces. The state moves
 * forward only, from Start to InThink or straight to Passthrough, and one filter therefore serves
 * one answer. finish must be called at the end to release what is still held.
 */
#include "AI/Core/ThinkFilter.h"

#include "AI/Core/UnicodeText.h"

namespace wendroft {
namespace {

const QString kOpen = QStringLiteral("<think>");
const QString kClose = QStringLiteral("</think>");
// Enough characters to hold the beginning of a closing tag split across pieces.
constexpr std::size_t kHeldCharacters = 7;

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// UTF-16 offset where the last `count` user-perceived characters begin; 0 when there are fewer.
qsizetype startOfLastCharacters(const QString& text, std::size_t count)
{
    const std::vector<qsizetype> boundaries = UnicodeText::characterBoundaries(text);
    // With 11 boundaries and a count of 7, entry 3 is returned, which leaves seven characters
    // after it.
    return boundaries.size() > count + 1 ? boundaries[boundaries.size() - 1 - count] : 0;
}

} // namespace

QList<ThinkFilter::Part> ThinkFilter::feed(const QString& piece)
{
    m_buffer += piece;
    QList<Part> parts;
    // For "<thi" followed by "nk>plan</think>", a line break and "Hi", the first call returns
    // nothing and the second returns "plan" as reasoning and "Hi" as text.
    while (step(parts)) { }
    return parts;
}

bool ThinkFilter::step(QList<Part>& parts)
{
    switch (m_state) {
    case State::Start: {
        qsizetype start = 0;
        while (start < m_buffer.size() && m_buffer[start].isSpace())
            ++start;
        const QStringView rest = QStringView(m_buffer).sliced(start);
        if (rest.isEmpty())
            return false;
        if (rest.startsWith(kOpen)) {
            // rest points into m_buffer, so toString() has to copy it before the assignment. White
            // space before the tag is dropped here; without a tag it stays in the visible text.
            m_buffer = rest.sliced(kOpen.size()).toString();
            m_state = State::InThink;
            return true;
        }
        // The text so far could still grow into the tag, so nothing is decided yet.
        if (QStringView(kOpen).startsWith(rest))
            return false;
        m_state = State::Passthrough;
        return true;
    }
    case State::InThink: {
        const qsizetype close = m_buffer.indexOf(kClose);
        if (close >= 0) {
            if (close > 0)
                parts.append({ true, m_buffer.left(close) });
            qsizetype after = close + kClose.size();
            while (after < m_buffer.size() && isLineBreak(m_buffer[after]))
                ++after;
            m_buffer.remove(0, after);
            m_state = State::Passthrough;
            return !m_buffer.isEmpty();
        }
        // No whole closing tag is in the buffer, so at most its first 7 characters can be at the
        // end. "reasoning text" releases "reasoni" and holds "ng text".
        const qsizetype held = startOfLastCharacters(m_buffer, kHeldCharacters);
        if (held > 0) {
            parts.append({ true, m_buffer.left(held) });
            m_buffer.remove(0, held);
        }
        return false;
    }
    case State::Passthrough:
        if (!m_buffer.isEmpty())
            parts.append({ false, std::exchange(m_buffer, QString()) });
        return false;
    }
    return false;
}

std::optional<ThinkFilter::Part> ThinkFilter::finish()
{
    if (m_buffer.isEmpty())
        return std::nullopt;
    // A block that was never closed ends as reasoning. An unfinished opening tag or mere white
    // space, still held in Start, comes out as ordinary text.
    return Part { m_state == State::InThink, std::exchange(m_buffer, QString()) };
}

} // namespace wendroft
