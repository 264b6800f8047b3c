#pragma once

#include "Markdown/Fence.h"

#include <QStringList>
#include <QStringView>

#include <optional>

namespace wendroft {

// Fenced code as the importer's line scans see it, line after line. A fence may open after the
// markers of block quotes and list items ("- ```", "> ~~~", "1. ```"): the lines of that code
// then carry the same markers or indent, the closing fence included, and a line that falls
// short of them (fewer quote markers, or less indent when not blank) leaves the container and
// with it the code. Without markers the fence rules apply as they stand.
class FenceScan
{
public:
    // Whether the line belongs to fenced code: its opening line, a line inside or its closing line.
    bool inCode(QStringView line);
    // Whether a fence is still open after the last of the lines.
    static bool endsOpen(const QStringList& lines);

private:
    struct Prefix
    {
        int width = 0; // the characters of the markers and of the spaces after them
        int quotes = 0;
        int items = 0;
    };
    // The quote and list markers at the start of an opening line.
    static Prefix openingPrefix(QStringView line);
    // Whether the line stays inside the container the fence opened in; `rest` gets what follows
    // the container's part of the line.
    bool staysInside(QStringView line, QStringView& rest) const;
    // Whether the line, with the same quote markers, is indented as far as the item's content.
    static bool reaches(QStringView line, Prefix item);
    // The container of a fence opening on the line: an item opened on an earlier line holds a
    // fence indented to its content.
    Prefix fenceContainer(QStringView line);

    std::optional<Fence> m_open;
    Prefix m_container;
    Prefix m_item; // the last item opened outside code, while lines may still be its content
    bool m_previousBlank = false;
};

} // namespace wendroft
