// Derived from the table extension of cmark-gfm 0.29.0.gfm.6 (extensions/table.c), under its
// licence:
//
// Copyright (c) 2014, John MacFarlane
//
// All rights reserved.
//
// Redistribution and use in source and binary forms, with or without modification, are permitted
// provided that the following conditions are met:
//
//     * Redistributions of source code must retain the above copyright notice, this list of
//       conditions and the following disclaimer.
//
//     * Redistributions in binary form must reproduce the above copyright notice, this list of
//       conditions and the following disclaimer in the documentation and/or other materials
//       provided with the distribution.
//
// THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS" AND ANY EXPRESS OR
// IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND
// FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT OWNER OR
// CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL
// DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE,
// DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY,
// WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY
// WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.
#include "Platform/Markdown/TableSyntax.h"

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm/node.h>
#include <cmark-gfm/parser.h>
#include <cmark-gfm/render.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// cmark-gfm's extensions library exports its table scanners and the strikethrough node type but
// installs no header for them.
extern "C" {
bufsize_t _ext_scan_at(
    bufsize_t (*scanner)(const unsigned char*), unsigned char* ptr, int len, bufsize_t offset);
bufsize_t _scan_table_start(const unsigned char* p);
bufsize_t _scan_table_cell(const unsigned char* p);
bufsize_t _scan_table_cell_end(const unsigned char* p);
bufsize_t _scan_table_row_end(const unsigned char* p);
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace wendroft {

namespace {

// Numbered once, when the extension is made.
cmark_node_type tableType = CMARK_NODE_NONE;
cmark_node_type rowType = CMARK_NODE_NONE;
cmark_node_type cellType = CMARK_NODE_NONE;

struct TablePayload
{
    std::uint16_t columns = 0;
    std::uint8_t* alignments = nullptr; // in the node's memory
};

struct RowPayload
{
    bool isHeader = false;
};

struct Cell
{
    std::string text; // pipes unescaped, trimmed
    int startOffset = 0;
    int endOffset = 0;
    int internalOffset = 0;
};

struct Row
{
    int paragraphOffset = 0; // where the row starts when lines of a paragraph precede it
    std::vector<Cell> cells;
};

bufsize_t scan(bufsize_t (*scanner)(const unsigned char*), const unsigned char* text, int length,
    bufsize_t offset)
{
    return _ext_scan_at(scanner, const_cast<unsigned char*>(text), length, offset);
}

TablePayload& tablePayload(cmark_node* table)
{
    return *static_cast<TablePayload*>(table->as.opaque);
}

bool isHeaderRow(cmark_node* row)
{
    return static_cast<RowPayload*>(row->as.opaque)->isHeader;
}

// A cell's text with "\|" read as "|", trimmed as cmark-gfm trims. The buffer is the system's, so
// that an arena does not keep it.
std::string unescapedPipes(const unsigned char* text, bufsize_t length)
{
    cmark_strbuf buffer;
    cmark_strbuf_init(cmark_get_default_mem_allocator(), &buffer, length + 1);
    cmark_strbuf_put(&buffer, text, length);
    cmark_strbuf_putc(&buffer, '\0');
    bufsize_t written = 0;
    for (bufsize_t read = 0; read < length; ++read) {
        if (buffer.ptr[read] == '\\' && buffer.ptr[read + 1] == '|')
            ++read;
        buffer.ptr[written++] = buffer.ptr[read];
    }
    cmark_strbuf_truncate(&buffer, written);
    cmark_strbuf_trim(&buffer);
    std::string result(reinterpret_cast<const char*>(buffer.ptr), std::size_t(buffer.size));
    cmark_strbuf_free(&buffer);
    return result;
}

Cell cellAt(const unsigned char* text, bufsize_t offset, bufsize_t matched)
{
    Cell cell { unescapedPipes(text + offset, matched), offset, offset + matched - 1, 0 };
    while (cell.startOffset > 0 && text[cell.startOffset - 1] != '|') {
        --cell.startOffset;
        ++cell.internalOffset;
    }
    return cell;
}

// One row: an optional leading pipe, cells split by pipes (empty ones too), an optional trailing
// pipe, the line's end. Lines before the last one that read as rows belong to a paragraph in front
// of the table: only the last line's cells are kept.
std::optional<Row> rowFrom(const unsigned char* text, int length)
{
    Row row;
    bufsize_t offset = scan(_scan_table_cell_end, text, length, 0);
    bool expectMoreCells = true;
    while (offset < length && expectMoreCells) {
        const bufsize_t cellMatched = scan(_scan_table_cell, text, length, offset);
        const bufsize_t pipeMatched
            = scan(_scan_table_cell_end, text, length, offset + cellMatched);
        if (cellMatched || pipeMatched) {
            // A column count must fit the table's 16 bits.
            if (row.cells.size() == std::numeric_limits<std::uint16_t>::max())
                return std::nullopt;
            row.cells.push_back(cellAt(text, offset, cellMatched));
        }
        offset += cellMatched + pipeMatched;
        if (pipeMatched)
            continue;
        const bufsize_t rowEnd = scan(_scan_table_row_end, text, length, offset);
        offset += rowEnd;
        expectMoreCells = rowEnd && offset != length;
        if (expectMoreCells) {
            row.paragraphOffset = offset;
            row.cells.clear();
            offset += scan(_scan_table_cell_end, text, length, offset);
        }
    }
    if (offset != length || row.cells.empty())
        return std::nullopt;
    return row;
}

std::optional<Row> rowAtFirstNonspace(cmark_parser* parser, unsigned char* input, int length)
{
    const int first = cmark_parser_get_first_nonspace(parser);
    return rowFrom(input + first, length - first);
}

// The lines of a paragraph before the header row stay a paragraph of their own, in front.
void insertParagraphBefore(
    cmark_parser* parser, cmark_node* table, const unsigned char* text, int length)
{
    cmark_node* paragraph = cmark_node_new_with_mem(CMARK_NODE_PARAGRAPH, parser->mem);
    const std::string content = unescapedPipes(text, length);
    cmark_node_set_string_content(paragraph, content.c_str());
    if (!cmark_node_insert_before(table, paragraph))
        parser->mem->free(paragraph);
}

std::uint8_t* alignmentsOf(cmark_mem* memory, const Row& marker)
{
    auto* alignments = static_cast<std::uint8_t*>(memory->calloc(marker.cells.size(), 1));
    for (std::size_t i = 0; i < marker.cells.size(); ++i) {
        const std::string& text = marker.cells[i].text;
        const bool left = !text.empty() && text.front() == ':';
        const bool right = !text.empty() && text.back() == ':';
        alignments[i] = left && right ? 'c' : left ? 'l' : right ? 'r' : 0;
    }
    return alignments;
}

void addCell(cmark_parser* parser, cmark_syntax_extension* self, cmark_node* row, int column,
    const Cell& cell)
{
    cmark_node* node = cmark_parser_add_child(parser, row, cellType, column + cell.startOffset);
    node->internal_offset = cell.internalOffset;
    node->end_column = column + cell.endOffset;
    cmark_node_set_string_content(node, cell.text.c_str());
    cmark_node_set_syntax_extension(node, self);
}

void addHeaderRow(cmark_parser* parser, cmark_syntax_extension* self, cmark_node* table,
    const Row& header, int paragraphLength)
{
    cmark_node* row = cmark_parser_add_child(parser, table, rowType, table->start_column);
    cmark_node_set_syntax_extension(row, self);
    row->end_column = table->start_column + paragraphLength - 2;
    row->start_line = row->end_line = table->start_line;
    auto* payload = static_cast<RowPayload*>(parser->mem->calloc(1, sizeof(RowPayload)));
    payload->isHeader = true;
    row->as.opaque = payload;
    for (const Cell& cell : header.cells) {
        addCell(parser, self, row, table->start_column, cell);
        row->last_child->start_line = row->last_child->end_line = table->start_line;
    }
}

// The paragraph so far becomes the table when its last line is a row with as many cells as this
// line, a delimiter row.
cmark_node* openTable(cmark_syntax_extension* self, cmark_parser* parser, cmark_node* paragraph,
    unsigned char* input, int length)
{
    if (!scan(_scan_table_start, input, length, cmark_parser_get_first_nonspace(parser)))
        return paragraph;
    const std::optional<Row> marker = rowAtFirstNonspace(parser, input, length);
    if (!marker)
        return paragraph;
    const char* paragraphText = cmark_node_get_string_content(paragraph);
    const int paragraphLength = int(std::strlen(paragraphText));
    const auto* text = reinterpret_cast<const unsigned char*>(paragraphText);
    const std::optional<Row> header = rowFrom(text, paragraphLength);
    if (!header || header->cells.size() != marker->cells.size())
        return paragraph;
    if (!cmark_node_set_type(paragraph, tableType))
        return paragraph;
    cmark_node* table = paragraph;
    if (header->paragraphOffset)
        insertParagraphBefore(parser, table, text, header->paragraphOffset);

    cmark_node_set_syntax_extension(table, self);
    auto* payload = static_cast<TablePayload*>(parser->mem->calloc(1, sizeof(TablePayload)));
    payload->columns = std::uint16_t(header->cells.size());
    payload->alignments = alignmentsOf(parser->mem, *marker);
    table->as.opaque = payload;
    addHeaderRow(parser, self, table, *header, paragraphLength);

    cmark_parser_advance_offset(parser, reinterpret_cast<char*>(input),
        int(std::strlen(reinterpret_cast<char*>(input))) - 1 - cmark_parser_get_offset(parser),
        false);
    return table;
}

// A body row: cells past the table's columns are dropped, missing ones added empty.
cmark_node* openRow(cmark_syntax_extension* self, cmark_parser* parser, cmark_node* table,
    unsigned char* input, int length)
{
    if (cmark_parser_is_blank(parser))
        return nullptr;
    const std::optional<Row> cells = rowAtFirstNonspace(parser, input, length);
    if (!cells)
        return nullptr;
    cmark_node* row = cmark_parser_add_child(parser, table, rowType, table->start_column);
    cmark_node_set_syntax_extension(row, self);
    row->end_column = table->end_column;
    row->as.opaque = parser->mem->calloc(1, sizeof(RowPayload));

    const std::size_t columns = tablePayload(table).columns;
    std::size_t i = 0;
    for (; i < columns && i < cells->cells.size(); ++i)
        addCell(parser, self, row, table->start_column, cells->cells[i]);
    for (; i < columns; ++i) {
        cmark_node* node = cmark_parser_add_child(parser, row, cellType, 0);
        cmark_node_set_syntax_extension(node, self);
    }

    cmark_parser_advance_offset(parser, reinterpret_cast<char*>(input),
        length - 1 - cmark_parser_get_offset(parser), false);
    return row;
}

cmark_node* openBlock(cmark_syntax_extension* self, int indented, cmark_parser* parser,
    cmark_node* parent, unsigned char* input, int length)
{
    if (indented)
        return nullptr;
    const cmark_node_type type = cmark_node_get_type(parent);
    if (type == CMARK_NODE_PARAGRAPH)
        return openTable(self, parser, parent, input, length);
    if (type == tableType)
        return openRow(self, parser, parent, input, length);
    return nullptr;
}

int matches(cmark_syntax_extension*, cmark_parser* parser, unsigned char* input, int length,
    cmark_node* parent)
{
    return cmark_node_get_type(parent) == tableType
        && rowAtFirstNonspace(parser, input, length).has_value();
}

const char* typeString(cmark_syntax_extension*, cmark_node* node)
{
    if (node->type == tableType)
        return "table";
    if (node->type == rowType)
        return isHeaderRow(node) ? "table_header" : "table_row";
    if (node->type == cellType)
        return "table_cell";
    return "<unknown>";
}

int canContain(cmark_syntax_extension*, cmark_node* node, cmark_node_type child)
{
    if (node->type == tableType)
        return child == rowType;
    if (node->type == rowType)
        return child == cellType;
    if (node->type == cellType)
        return child == CMARK_NODE_TEXT || child == CMARK_NODE_CODE || child == CMARK_NODE_EMPH
            || child == CMARK_NODE_STRONG || child == CMARK_NODE_LINK || child == CMARK_NODE_IMAGE
            || child == CMARK_NODE_STRIKETHROUGH || child == CMARK_NODE_HTML_INLINE
            || child == CMARK_NODE_FOOTNOTE_REFERENCE;
    return false;
}

int containsInlines(cmark_syntax_extension*, cmark_node* node)
{
    return node->type == cellType;
}

void writeDelimiterRow(cmark_renderer* renderer, cmark_node* cell)
{
    const TablePayload& table = tablePayload(cell->parent->parent);
    renderer->cr(renderer);
    renderer->out(renderer, cell, "|", false, LITERAL);
    for (int i = 0; i < table.columns; ++i) {
        switch (table.alignments[i]) {
        case 'l':
            renderer->out(renderer, cell, " :-- |", false, LITERAL);
            break;
        case 'c':
            renderer->out(renderer, cell, " :-: |", false, LITERAL);
            break;
        case 'r':
            renderer->out(renderer, cell, " --: |", false, LITERAL);
            break;
        default:
            renderer->out(renderer, cell, " --- |", false, LITERAL);
            break;
        }
    }
    renderer->cr(renderer);
}

void writeCommonMark(cmark_syntax_extension*, cmark_renderer* renderer, cmark_node* node,
    cmark_event_type event, int)
{
    const bool entering = event == CMARK_EVENT_ENTER;
    if (node->type == tableType) {
        renderer->blankline(renderer);
    } else if (node->type == rowType) {
        if (entering) {
            renderer->cr(renderer);
            renderer->out(renderer, node, "|", false, LITERAL);
        }
    } else if (node->type == cellType) {
        if (entering) {
            renderer->out(renderer, node, " ", false, LITERAL);
            return;
        }
        renderer->out(renderer, node, " |", false, LITERAL);
        if (isHeaderRow(node->parent) && !node->next)
            writeDelimiterRow(renderer, node);
    }
}

// Pipes are escaped in text, except where the table writes them itself.
int escapes(cmark_syntax_extension*, cmark_node* node, int c)
{
    return node->type != tableType && node->type != rowType && node->type != cellType && c == '|';
}

void allocatePayload(cmark_syntax_extension*, cmark_mem* memory, cmark_node* node)
{
    if (node->type == tableType)
        node->as.opaque = memory->calloc(1, sizeof(TablePayload));
    else if (node->type == rowType)
        node->as.opaque = memory->calloc(1, sizeof(RowPayload));
}

void freePayload(cmark_syntax_extension*, cmark_mem* memory, cmark_node* node)
{
    if (node->type == tableType && node->as.opaque)
        memory->free(tablePayload(node).alignments);
    if (node->type == tableType || node->type == rowType)
        memory->free(node->as.opaque);
}

cmark_syntax_extension* makeExtension()
{
    cmark_syntax_extension* self = cmark_syntax_extension_new("table");
    cmark_syntax_extension_set_match_block_func(self, matches);
    cmark_syntax_extension_set_open_block_func(self, openBlock);
    cmark_syntax_extension_set_get_type_string_func(self, typeString);
    cmark_syntax_extension_set_can_contain_func(self, canContain);
    cmark_syntax_extension_set_contains_inlines_func(self, containsInlines);
    cmark_syntax_extension_set_commonmark_render_func(self, writeCommonMark);
    cmark_syntax_extension_set_plaintext_render_func(self, writeCommonMark);
    cmark_syntax_extension_set_opaque_alloc_func(self, allocatePayload);
    cmark_syntax_extension_set_opaque_free_func(self, freePayload);
    cmark_syntax_extension_set_commonmark_escape_func(self, escapes);
    tableType = cmark_syntax_extension_add_node(0);
    rowType = cmark_syntax_extension_add_node(0);
    cellType = cmark_syntax_extension_add_node(0);
    return self;
}

} // namespace

cmark_syntax_extension* TableSyntax::extension()
{
    static cmark_syntax_extension* const made = makeExtension();
    return made;
}

int TableSyntax::columns(cmark_node* table)
{
    return table && table->type == tableType ? tablePayload(table).columns : 0;
}

const std::uint8_t* TableSyntax::alignments(cmark_node* table)
{
    return table && table->type == tableType ? tablePayload(table).alignments : nullptr;
}

} // namespace wendroft
