#pragma once

#include "Markdown/SourceMeta.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextRange.h"

#include <QString>

#include <optional>
#include <unordered_set>
#include <vector>

namespace wendroft {

class BlockOrigin;
class Renderer;
struct Node;

// The origins of the blocks touched since the baseline, by identity; nullopt when nothing is
// known, so that every block is rendered and compared.
using ChangedOrigins = std::optional<std::unordered_set<const BlockOrigin*>>;

// Turns the block model back into Markdown: every imported block that still renders as it did at
// the baseline is written as its exact source with the text before it; new and changed blocks in
// the exporter's own form. Keeps no state; any thread, over a text nobody changes meanwhile. Only
// captureBaseline writes, into the origins, and no export of those origins may run during it.
class MarkdownExporter
{
public:
    struct ExportedBlock
    {
        TextRange range; // the block in the text, its last line feed included
        QString gap; // the text written before the body
        QString body; // without a final line feed
    };
    struct Blocks
    {
        std::vector<ExportedBlock> blocks;
        QString trailer;
    };

    QString exportMarkdown(const AttributedString& text, const SourceMeta& meta,
        const ChangedOrigins& changedOrigins) const;
    // The same output block by block: gaps and bodies in order, then the trailer.
    Blocks exportBlocks(const AttributedString& text, const SourceMeta& meta,
        const ChangedOrigins& changedOrigins) const;
    // Stores each imported block's own rendering and extent in its origin; the first capture of
    // an origin wins.
    void captureBaseline(const AttributedString& text) const;
    // A free-standing fragment: rendered blocks one empty line apart, no sources, no trailer.
    QString exportFragment(const AttributedString& text) const;

private:
    static TextRange blockRange(const Renderer& renderer, const Node& node);
    static const BlockOrigin* spanOrigin(const Renderer& renderer, const Node& node);
    static bool staysSeparate(
        const QString& a, const QString& b, const QString& gap = QStringLiteral("\n"));
};

} // namespace wendroft
