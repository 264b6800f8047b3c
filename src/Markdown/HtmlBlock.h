#pragma once

#include <QStringView>

#include <optional>

namespace wendroft {

// The start and end conditions of raw HTML blocks as cmark-gfm reads them, for the importer's line
// scans: inside such a block a fence line is HTML, not code.
class HtmlBlock
{
public:
    // What ends a block, fixed by the line that opens it.
    enum class End {
        RawTextTag, // "</script>", "</pre>" or "</style>" anywhere on a line
        Comment, // "-->"
        Instruction, // "?>"
        Declaration, // ">"
        CData, // "]]>"
        BlankLine,
    };

    // Whether a line would continue a paragraph left open above it.
    enum class Place { StartsBlock, ContinuesParagraph };

    // The block that the line opens, if any; the line is what follows its container's markers.
    // A lone complete tag opens one only where it does not continue a paragraph.
    static std::optional<HtmlBlock> opening(QStringView line, Place place);

    // Whether the line, inside the block, is its last one. A blank line that ends the block is
    // not part of it.
    bool endsOn(QStringView line) const;
    bool endsAtBlankLine() const { return m_end == End::BlankLine; }

private:
    explicit HtmlBlock(End end)
        : m_end(end)
    { }

    End m_end;
};

} // namespace wendroft
