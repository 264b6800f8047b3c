#include "Platform/Markdown/MarkdownDocument.h"

#include "Platform/Markdown/MarkdownArena.h"
#include "Platform/Markdown/TableSyntax.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <vector>

namespace wendroft {

namespace {

// The extensions each parser takes: ours for tables and two of cmark-gfm's, those found.
struct Extensions
{
    cmark_syntax_extension* table = nullptr;
    std::vector<cmark_syntax_extension*> others;
};

// The extension registry is a global list, and node types a global count, that cmark-gfm fills
// without a lock: both are filled once, here. The extensions are looked up once too: a lookup
// walks the registry comparing names, and the importer parses many small parts.
const Extensions& registeredExtensions()
{
    static const Extensions extensions = [] {
        cmark_gfm_core_extensions_ensure_registered();
        Extensions found { TableSyntax::extension(), {} };
        for (const char* name : { "strikethrough", "tasklist" }) {
            if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
                found.others.push_back(extension);
        }
        return found;
    }();
    return extensions;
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
    const Extensions& extensions = registeredExtensions();
    cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_SOURCEPOS, memory);
    cmark_parser_attach_syntax_extension(parser, extensions.table);
    for (cmark_syntax_extension* extension : extensions.others)
        cmark_parser_attach_syntax_extension(parser, extension);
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
