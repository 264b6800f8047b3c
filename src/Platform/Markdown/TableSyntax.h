#pragma once

#include <cstdint>

struct cmark_node;
struct cmark_syntax_extension;

namespace wendroft {

// Pipe tables for cmark-gfm's parser: the nodes, type strings, positions and alignments of
// cmark-gfm's own table extension, with each row's cells gathered in time linear in their number
// (the stock one walks its list of cells for every cell it adds). Trees made with it are read
// through these functions, not cmark-gfm's table accessors. Any thread.
class TableSyntax
{
public:
    // Made once; cmark-gfm's core extensions must be registered first.
    static cmark_syntax_extension* extension();
    static int columns(cmark_node* table);
    static const std::uint8_t* alignments(cmark_node* table); // 'l', 'c', 'r' or 0, per column
};

} // namespace wendroft
