#pragma once

#include "Platform/Markdown/MarkdownNode.h"

#include <QByteArrayView>

#include <memory>

namespace wendroft {

// A text parsed by cmark-gfm with source positions and with the table, strikethrough and task-list
// extensions; smart punctuation is off. Owns the tree: its nodes live as long as the document.
// Parsing never fails. Any thread; one document is used by one thread at a time.
class MarkdownDocument
{
public:
    static MarkdownDocument parse(QByteArrayView utf8);

    MarkdownNode root() const { return MarkdownNode(m_root.get()); }

private:
    struct Deleter
    {
        void operator()(cmark_node* node) const;
    };
    explicit MarkdownDocument(cmark_node* root)
        : m_root(root)
    { }
    std::unique_ptr<cmark_node, Deleter> m_root;
};

} // namespace wendroft
