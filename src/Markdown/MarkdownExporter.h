#pragma once

#include "Markdown/Baseline.h"
#include "Markdown/SourceMeta.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextRange.h"

#include <QString>

#include <optional>
#include <unordered_set>
#include <vector>

namespace wendroft {

class BlockOrigin;

// The origins of the blocks touched since the baseline, by identity; nullopt when nothing is
// known, so that every block is rendered and compared.
using ChangedOrigins = std::optional<std::unordered_set<const BlockOrigin*>>;

// Turns the block model back into Markdown: every imported block that still renders as it did at
// the baseline is written as its exact source with the text before it; new and changed blocks in
// the exporter's own form. Keeps no state and writes nothing shared; any thread, over a text
// nobody changes meanwhile.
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
        const Baseline& baseline, const ChangedOrigins& changedOrigins) const;
    // The same output block by block: gaps and bodies in order, then the trailer.
    Blocks exportBlocks(const AttributedString& text, const SourceMeta& meta,
        const Baseline& baseline, const ChangedOrigins& changedOrigins) const;
    // Each imported block's own rendering and extent, added to `earlier`, whose blocks stay as
    // they are: the first capture of an origin wins.
    [[nodiscard]] Baseline captureBaseline(
        const AttributedString& text, Baseline earlier = {}) const;
    // A free-standing fragment: rendered blocks one empty line apart, no sources, no trailer.
    QString exportFragment(const AttributedString& text) const;
};

} // namespace wendroft
