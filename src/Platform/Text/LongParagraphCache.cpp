#include "Platform/Text/LongParagraphCache.h"

#include "Platform/Text/AttributedString.h"

#include <algorithm>

namespace wendroft {

namespace {

bool holdsTerminator(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isParagraphTerminator);
}

bool holdsTerminator(const GapText& text, TextRange range)
{
    for (int i = range.location; i < range.end(); ++i) {
        if (isParagraphTerminator(text.at(i)))
            return true;
    }
    return false;
}

int terminatorLength(const GapText& text, TextRange paragraph)
{
    const QChar last = text.at(paragraph.end() - 1);
    if (last == u'\n')
        return paragraph.length >= 2 && text.at(paragraph.end() - 2) == u'\r' ? 2 : 1;
    return isParagraphTerminator(last) ? 1 : 0;
}

} // namespace

std::optional<int> LongParagraphCache::startAt(const GapText& text, int index) const
{
    for (const auto& entry : m_entries) {
        const quint64 value = entry.load(std::memory_order_relaxed);
        if (value == kNone)
            continue;
        const TextRange paragraph = unpack(value);
        if (index < paragraph.location || index > paragraph.end())
            continue;
        // At the end of the last paragraph, only an open one still holds the index.
        if (index < paragraph.end() || !isParagraphTerminator(text.at(paragraph.end() - 1)))
            return paragraph.location;
    }
    return std::nullopt;
}

std::optional<int> LongParagraphCache::endAt(int index) const
{
    for (const auto& entry : m_entries) {
        const quint64 value = entry.load(std::memory_order_relaxed);
        if (value == kNone)
            continue;
        const TextRange paragraph = unpack(value);
        if (index >= paragraph.location && index < paragraph.end())
            return paragraph.end();
    }
    return std::nullopt;
}

void LongParagraphCache::remember(TextRange paragraph) const
{
    if (paragraph.length < kMinimumLength || endAt(paragraph.location))
        return;
    const unsigned slot = m_next.fetch_add(1, std::memory_order_relaxed) % m_entries.size();
    m_entries[slot].store(pack(paragraph), std::memory_order_relaxed);
}

void LongParagraphCache::willReplace(const GapText& text, TextRange range, QStringView replacement)
{
    const int delta = int(replacement.size()) - range.length;
    // Whether the replacement may change where paragraphs break, looked at once for all entries.
    std::optional<bool> breaksChange;
    for (auto& entry : m_entries) {
        const quint64 value = entry.load(std::memory_order_relaxed);
        if (value == kNone)
            continue;
        TextRange paragraph = unpack(value);
        // A break depends on the character before it and, after a CR, the one after it: edits
        // that keep both away leave the paragraph where it was, or move it whole.
        if (range.end() < paragraph.location) {
            paragraph.location += delta;
            entry.store(pack(paragraph), std::memory_order_relaxed);
            continue;
        }
        if (range.location > paragraph.end())
            continue;
        const int contentEnd = paragraph.end() - terminatorLength(text, paragraph);
        if (!breaksChange) {
            breaksChange = holdsTerminator(replacement) || holdsTerminator(text, range);
        }
        // Inside the content, with no terminator taken out or put in, the paragraph only changes
        // length; one left empty might join a CR before it to its LF.
        const int newLength = paragraph.length + delta;
        if (range.location >= paragraph.location && range.end() <= contentEnd && !*breaksChange
            && contentEnd - paragraph.location + delta > 0) {
            paragraph.length = newLength;
            entry.store(pack(paragraph), std::memory_order_relaxed);
        } else {
            entry.store(kNone, std::memory_order_relaxed);
        }
    }
}

} // namespace wendroft
