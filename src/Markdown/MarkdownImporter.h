#pragma once

#include "Markdown/SourceMeta.h"
#include "Platform/Text/AttributedString.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace wendroft {

// Turns a Markdown text into the block model: one attributed text whose paragraphs carry
// "md.block", with every top-level block's exact source kept in its "md.origin" so that untouched
// blocks can be written back byte for byte. Never fails. Any thread; one import at a time.
class MarkdownImporter
{
public:
    // baseURL: the document's location, against which images resolve relative addresses.
    explicit MarkdownImporter(std::optional<QUrl> baseURL = std::nullopt);

    struct Result
    {
        AttributedString content;
        SourceMeta meta;
    };

    // The gaps, sources and trailer of the result concatenate back to text exactly.
    Result importDocument(const QString& text);
    // Pasted Markdown: line endings made "\n", one copy per paragraph, without "md.origin".
    QList<AttributedString> importFragment(const QString& text);

private:
    std::optional<QUrl> m_baseURL;
};

} // namespace wendroft
