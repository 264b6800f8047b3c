#pragma once

#include "Markdown/Fence.h"
#include "Markdown/HtmlBlock.h"

#include <QStringList>
#include <QStringView>

#include <optional>

namespace wendroft {

// Fenced code as the importer's line scans see it, line after line. A fence may open after the
// markers of block quotes and list items ("- ```", "> ~~~", "1. ```"): the lines of that code
// then carry the same markers or indent, the closing fence included, and a line that falls
// short of them (fewer quote markers, or less indent when not blank) leaves the container and
// with it the code. Without markers the fence rules apply as they stand. Raw HTML blocks are
// followed too, as the parser reads them: a fence line inside one is HTML and opens no code.
class FenceScan
{
public:
    // Whether the line belongs to fenced code: its opening line, a line inside or its closing line.
    bool inCode(QStringView line);
    // Whether a fence is still open after the last of the lines.
    static bool endsOpen(const QStringList& lines);
    // Whether a fence is still open after the lines read so far.
    bool isOpen() const { return m_open.has_value(); }

private:
    struct Prefix
    {
        int width = 0; // the characters of the markers and of the spaces after them
        int quotes = 0;
        int items = 0;
    };
    // The quote and list markers at the start of an opening line.
    static Prefix openingPrefix(QStringView line);
    // Whether the line stays inside the container; `rest` gets what follows the container's part
    // of the line.
    static bool staysInside(QStringView line, Prefix container, QStringView& rest);
    // Whether the line, with the same quote markers, is indented as far as the item's content.
    static bool reaches(QStringView line, Prefix item);
    // The container of a block opening on the line whose own markers are `prefix`: an item
    // opened on an earlier line holds a block indented to its content.
    Prefix blockContainer(QStringView line, Prefix prefix);
    // Whether the line belongs to the open HTML block; the block ends on its last line.
    bool inHtmlBlock(QStringView line);
    // Whether a line in the container, with its own markers, would continue an open paragraph.
    bool continuesParagraph(Prefix container, Prefix prefix) const;
    // Follows paragraphs and tables over a line that opens neither code nor HTML.
    void followText(QStringView rest, Prefix container, Prefix prefix);

    std::optional<Fence> m_open;
    Prefix m_container;
    std::optional<HtmlBlock> m_html;
    Prefix m_htmlContainer;
    Prefix m_item; // the last item opened outside code, while lines may still be its content
    std::optional<Prefix> m_paragraph; // the container of the open paragraph
    bool m_table = false; // rows of a table follow until a blank line
    bool m_previousBlank = false;
};

} // namespace wendroft
