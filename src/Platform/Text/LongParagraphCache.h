#pragma once

#include "Platform/Text/GapText.h"
#include "Platform/Text/TextRange.h"

#include <QString>

#include <array>
#include <atomic>
#include <optional>

namespace wendroft {

// The bounds of the few long paragraphs of one text asked for last, so that looking one up again
// does not scan it: typing asks for the caret's paragraph many times per key. Edits keep the
// bounds up to date where they can and forget them where they cannot. Entries are atomics holding
// bounds that are true of the text whenever they are read, so readers of shared text on several
// threads may fill them in.
class LongParagraphCache
{
public:
    // Shorter paragraphs are cheaper to scan than to keep.
    static constexpr int kMinimumLength = 4096;

    LongParagraphCache() = default;
    LongParagraphCache(const LongParagraphCache& other) { *this = other; }
    LongParagraphCache& operator=(const LongParagraphCache& other)
    {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_entries[i].store(
                other.m_entries[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    // The start of the paragraph holding index (in [0, text.size()]), when a known paragraph
    // holds it.
    std::optional<int> startAt(const GapText& text, int index) const;
    // The end (after its terminator) of the paragraph holding index, likewise.
    std::optional<int> endAt(int index) const;
    void remember(TextRange paragraph) const;
    // Called before text's characters in range become replacement.
    void willReplace(const GapText& text, TextRange range, QStringView replacement);

private:
    static constexpr quint64 kNone = 0;
    static quint64 pack(TextRange paragraph)
    {
        return quint64(quint32(paragraph.location)) << 32 | quint32(paragraph.length);
    }
    static TextRange unpack(quint64 entry)
    {
        return { int(quint32(entry >> 32)), int(quint32(entry & 0xffffffffu)) };
    }

    mutable std::array<std::atomic<quint64>, 4> m_entries {};
    mutable std::atomic<unsigned> m_next { 0 };
};

} // namespace wendroft
