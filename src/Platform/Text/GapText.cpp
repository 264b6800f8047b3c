#include "Platform/Text/GapText.h"

#include <algorithm>
#include <cstring>

namespace wendroft {

GapText::GapText(const GapText& other)
{
    other.close();
    m_buffer = other.m_buffer;
}

GapText& GapText::operator=(const GapText& other)
{
    if (this == &other)
        return *this;
    other.close();
    m_buffer = other.m_buffer;
    m_gapStart = 0;
    m_gapLength = 0;
    m_typing.store(false, std::memory_order_relaxed);
    return *this;
}

const QString& GapText::string() const
{
    close();
    m_typing.store(false, std::memory_order_relaxed);
    return m_buffer;
}

QStringView GapText::view(TextRange range) const
{
    if (range.isEmpty())
        return QStringView(m_buffer.constData(), 0); // empty, but never null
    if (m_gapLength > 0 && range.end() > m_gapStart)
        moveGap(range.end());
    return QStringView(m_buffer.constData() + range.location, range.length);
}

void GapText::replace(TextRange range, QStringView text)
{
    const bool wasTyping = m_typing.exchange(true, std::memory_order_relaxed);
    // Text shared with a copy is copied by this edit anyway: the copy may as well hold a gap.
    const bool shared = !m_buffer.isDetached();
    if (m_gapLength == 0 && (size() < kMinimumSize || (!wasTyping && !shared))) {
        // QString::replace builds a new string whenever the text grows; remove and insert move
        // the tail in place instead.
        if (range.length == text.size()) {
            m_buffer.replace(range.location, range.length, text.constData(), text.size());
        } else {
            m_buffer.remove(range.location, range.length);
            m_buffer.insert(range.location, text);
        }
        return;
    }
    if (m_gapLength == 0)
        m_gapStart = range.location;
    else
        moveGap(range.location);
    m_gapLength += range.length; // the replaced characters join the gap
    if (text.size() > m_gapLength || shared)
        openGap(m_gapStart, int(text.size()));
    std::copy(text.begin(), text.end(), m_buffer.data() + m_gapStart);
    m_gapStart += int(text.size());
    m_gapLength -= int(text.size());
}

// Moves what lies after the gap back against what lies before it.
void GapText::close() const
{
    if (m_gapLength == 0)
        return;
    QChar* data = m_buffer.data();
    const qsizetype after = m_buffer.size() - m_gapStart - m_gapLength;
    std::memmove(data + m_gapStart, data + m_gapStart + m_gapLength, sizeof(QChar) * after);
    m_buffer.resize(m_gapStart + after); // keeps the capacity for the next gap
    m_gapStart = 0;
    m_gapLength = 0;
}

QString GapText::privateBuffer(QStringView text)
{
    // The room of two gaps as openGap makes them, and a pasted text's worth.
    const qsizetype room = 2 * std::max<qsizetype>(kMinimumGap, text.size() / 256) + kMinimumGap;
    QString buffer;
    buffer.reserve(text.size() + room);
    buffer.append(text);
    return buffer;
}

void GapText::adopt(QString buffer)
{
    close();
    Q_ASSERT(buffer == m_buffer);
    m_buffer = std::move(buffer);
}

// Only the characters between the gap's old and new place move.
void GapText::moveGap(int location) const
{
    if (location == m_gapStart)
        return;
    QChar* data = m_buffer.data();
    if (location < m_gapStart) {
        std::memmove(data + location + m_gapLength, data + location,
            sizeof(QChar) * (m_gapStart - location));
    } else {
        std::memmove(data + m_gapStart, data + m_gapStart + m_gapLength,
            sizeof(QChar) * (location - m_gapStart));
    }
    m_gapStart = location;
}

// Widens the gap at location (where it is, when open) to hold at least length characters, with
// room to spare for the edits that follow.
void GapText::openGap(int location, int length)
{
    m_gapStart = location;
    const int extra = std::max(kMinimumGap, size() / 256) + std::max(0, length - m_gapLength);
    const qsizetype from = m_gapStart + m_gapLength;
    const qsizetype after = m_buffer.size() - from;
    const qsizetype grown = m_buffer.size() + extra;
    if (m_buffer.isDetached() && grown <= m_buffer.capacity()) {
        m_buffer.resize(grown);
        QChar* data = m_buffer.data();
        std::memmove(data + from + extra, data + from, sizeof(QChar) * after);
    } else {
        // A buffer of its own, or a larger one: the characters are copied once, around the gap.
        QString buffer(grown + grown / 8, Qt::Uninitialized);
        buffer.resize(grown);
        const QChar* old = m_buffer.constData();
        QChar* data = buffer.data();
        std::copy(old, old + m_gapStart, data);
        std::copy(old + from, old + from + after, data + from + extra);
        m_buffer = std::move(buffer);
    }
    m_gapLength += extra;
}

} // namespace wendroft
