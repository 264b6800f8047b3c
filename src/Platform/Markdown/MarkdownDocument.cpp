#include "Platform/Markdown/MarkdownDocument.h"

#include "Platform/Markdown/MarkdownArena.h"
#include "Platform/Markdown/TableSyntax.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace wendroft {

namespace {

// The extension registry is a global list, and node types a global count, that cmark-gfm fills
// without a lock: both are filled once, here. Returns our table extension.
cmark_syntax_extension* registerExtensions()
{
    static cmark_syntax_extension* const table = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return TableSyntax::extension();
    }();
    return table;
}

void attachExtension(cmark_parser* parser, const char* name)
{
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, extension);
}

} // namespace

MarkdownDocument MarkdownDocument::parse(QByteArrayView utf8)
{
    return parse(utf8, cmark_get_default_mem_allocator(), false);
}

MarkdownDocument MarkdownDocument::parse(QByteArrayView utf8, MarkdownArena&)
{
    return parse(utf8, MarkdownArena::allocator(), true);
}

MarkdownDocument MarkdownDocument::parse(QByteArrayView utf8, cmark_mem* memory, bool inArena)
{
    cmark_syntax_extension* table = registerExtensions();
    cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_SOURCEPOS, memory);
    cmark_parser_attach_syntax_extension(parser, table);
    for (const char* name : { "strikethrough", "tasklist" })
        attachExtension(parser, name);
    cmark_parser_feed(parser, utf8.data(), size_t(utf8.size()));
    cmark_node* root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    return MarkdownDocument(root, inArena);
}

void MarkdownDocument::Deleter::operator()(cmark_node* node) const
{
    // The arena takes back a tree of its own at once.
    if (!inArena)
        cmark_node_free(node);
}

} // namespace wendroft
