#pragma once

#include "Markdown/Baseline.h"
#include "Markdown/SourceMeta.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextRange.h"
#include "Support/TextPieces.h"

#include <QString>

#include <memory>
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
        friend bool operator==(const ExportedBlock&, const ExportedBlock&) = default;
    };
    struct Blocks
    {
        std::vector<ExportedBlock> blocks;
        QString trailer;
    };

    // One written block with what the block after it depends on. Origins are compared by
    // identity only; the baseline the tree was written against keeps them alive.
    struct BlockRecord
    {
        ExportedBlock block;
        const BlockOrigin* candidate = nullptr; // on every paragraph, whether used or not
        int originIndex = -1; // of the origin the block used; -1: none
        bool verbatim = false;
        bool isList = false;
        bool quoteLike = false; // a quote or callout
        friend bool operator==(const BlockRecord&, const BlockRecord&) = default;
    };
    // An export's blocks, kept between revisions: the export after an edit renders only the
    // blocks around the edit and takes the others from here.
    struct Tree
    {
        std::vector<BlockRecord> records;
        QString trailer;
        int nonEmpty = 0; // records with a gap or a body
        // Every origin that is the candidate of more than one record, and maybe a few more.
        std::unordered_set<const BlockOrigin*> repeated;
        ChangedOrigins changedOrigins; // as the tree was written
    };

    QString exportMarkdown(const AttributedString& text, const SourceMeta& meta,
        const Baseline& baseline, const ChangedOrigins& changedOrigins) const;
    Tree exportTree(const AttributedString& text, const SourceMeta& meta, const Baseline& baseline,
        const ChangedOrigins& changedOrigins) const;
    // The tree of text after edits to the text of `previous` (same meta and baseline): edited
    // covers every changed character in text's coordinates, and the text grew by
    // changeInLength. Equal to exportTree's; nothing when only a whole export can tell.
    std::optional<Tree> updateTree(const Tree& previous, const AttributedString& text,
        const SourceMeta& meta, const Baseline& baseline, const ChangedOrigins& changedOrigins,
        TextRange edited, int changeInLength) const;
    static QString markdown(const Tree& tree);
    // The same text read record by record from the tree, which the pieces keep alive.
    static TextPieces pieces(std::shared_ptr<const Tree> tree);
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
