#pragma once

#include "Editor/DocumentOutline.h"

#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wendroft {

// Characters and words of a text that changes by edits, kept per chunk of the text so that a
// count after an edit reads only the chunks the edit touched. A chunk boundary never splits a
// surrogate pair, and a word across a boundary is joined when the chunks are summed. Any thread,
// one at a time.
class ChunkedTextStatistics
{
public:
    // Short enough that the count at each pause of typing reads little more than a screenful.
    static constexpr int kChunkLength = 8 * 1024;

    // A stretch of the text not yet counted; serial tells whether it is still the same stretch.
    struct Stretch
    {
        std::uint64_t serial = 0;
        int location = 0;
        int length = 0;
    };

    struct Counted
    {
        std::uint64_t serial = 0;
        TextPieceStatistics statistics;
    };

    // A new text, none of it counted.
    void reset(QStringView text);
    // text is the text after the edit; the edit replaced oldLength characters at location.
    void edit(QStringView text, int location, int oldLength, int newLength);
    // The same for a rich text, whose counts also change with its blocks: an edit of attributes
    // alone replaces characters with themselves.
    void edit(const AttributedString& text, int location, int oldLength, int newLength);

    std::vector<Stretch> uncounted() const;
    qsizetype uncountedLength() const;
    static std::vector<Counted> count(QStringView text, const std::vector<Stretch>& stretches);
    // Counts each stretch with countPiece, given where the stretch lies.
    static std::vector<Counted> count(const std::vector<Stretch>& stretches,
        const std::function<TextPieceStatistics(TextRange)>& countPiece);
    // Takes in counts of stretches that no edit has touched since.
    void adopt(std::vector<Counted> counted);
    // Counts what is left, in text as it is now.
    void countNow(QStringView text);

    // The whole text's counts, once every chunk is counted.
    std::optional<TextStatistics> statistics() const;

private:
    struct Chunk
    {
        std::uint64_t serial = 0;
        int length = 0;
        std::optional<TextPieceStatistics> counted;
    };

    // Whether a chunk boundary at an index would split a surrogate pair.
    using SplitsPair = std::function<bool(int)>;

    void edit(const SplitsPair& splitsPair, int location, int oldLength, int newLength);
    // Uncounted chunks covering length characters of the text from location.
    void insertChunks(std::size_t index, const SplitsPair& splitsPair, int location, int length);

    std::vector<Chunk> m_chunks;
    std::uint64_t m_nextSerial = 1;
};

} // namespace wendroft
