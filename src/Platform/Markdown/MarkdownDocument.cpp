#include "Platform/Markdown/MarkdownDocument.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <mutex>

namespace wendroft {

namespace {

// The extension registry is a global list that cmark-gfm fills without a lock.
void registerExtensions()
{
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

void attachExtension(cmark_parser* parser, const char* name)
{
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, extension);
}

} // namespace

MarkdownDocument MarkdownDocument::parse(QByteArrayView utf8)
{
    registerExtensions();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
    for (const char* name : { "table", "strikethrough", "tasklist" })
        attachExtension(parser, name);
    cmark_parser_feed(parser, utf8.data(), size_t(utf8.size()));
    cmark_node* root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    return MarkdownDocument(root);
}

void MarkdownDocument::Deleter::operator()(cmark_node* node) const
{
    cmark_node_free(node);
}

} // namespace wendroft
