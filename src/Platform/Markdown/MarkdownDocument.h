#pragma once

#include "Platform/Markdown/MarkdownNode.h"

#include <QByteArrayView>

#include <memory>

struct cmark_mem;

namespace wendroft {

class MarkdownArena;

// A text parsed by cmark-gfm with source positions and with the table, strikethrough and task-list
// extensions; smart punctuation is off. Owns the tree: its nodes live as long as the document.
// Parsing never fails. Any thread; one document is used by one thread at a time.
class MarkdownDocument
{
public:
    static MarkdownDocument parse(QByteArrayView utf8);
    // The tree in the arena's memory, which takes it back all at once: the document is used on
    // this thread and dropped before the arena is, or reset.
    static MarkdownDocument parse(QByteArrayView utf8, MarkdownArena& arena);

    MarkdownNode root() const { return MarkdownNode(m_root.get()); }

private:
    struct Deleter
    {
        bool inArena = false;
        void operator()(cmark_node* node) const;
    };
    static MarkdownDocument parse(QByteArrayView utf8, cmark_mem* memory, bool inArena);
    MarkdownDocument(cmark_node* root, bool inArena)
        : m_root(root, Deleter { inArena })
    { }
    std::unique_ptr<cmark_node, Deleter> m_root;
};

} // namespace wendroft
