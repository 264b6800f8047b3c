#include "Markdown/MarkdownExporter.h"

#include "BlockModel/BlockOrigin.h"
#include "Markdown/LineText.h"
#include "Markdown/MarkdownImporter.h"
#include "Markdown/Renderer.h"

#include <algorithm>

namespace wendroft {

namespace {

using Node = Renderer::Node;

QString joinedLines(const QStringList& lines)
{
    return lines.join(u'\n');
}

bool startsIndented(const QString& body)
{
    return body.startsWith(u' ') || body.startsWith(u'\t');
}

TextRange blockRange(const Renderer& renderer, const Node& node)
{
    const TextRange first = renderer.paras()[node.span.lower].content;
    const TextRange last = renderer.paras()[node.span.upper - 1].content;
    const int end = std::min(last.end() + 1, renderer.text().length());
    return { first.location, end - first.location };
}

// The origin that every paragraph of the node carries, the very same object on each.
const BlockOrigin* spanOrigin(const Renderer& renderer, const Node& node)
{
    const BlockOrigin* origin = renderer.paras()[node.span.lower].origin.get();
    if (!origin)
        return nullptr;
    for (int i = node.span.lower + 1; i < node.span.upper; ++i) {
        if (renderer.paras()[i].origin.get() != origin)
            return nullptr;
    }
    return origin;
}

// Whether the two bodies, with the gap between them (one line feed unless said), still import
// as two blocks.
bool staysSeparate(const QString& a, const QString& b, const QString& gap = QStringLiteral("\n"))
{
    return MarkdownImporter().importDocument(a + gap + b).meta.lastIndex == 1;
}

// A link definition cut from the end of a quote goes back into it through an empty quoted line:
// after a blank line it would open a second quote that shows empty. The gap, or nothing when the
// pair is something else.
std::optional<QString> quotedDefinitionGap(
    const Renderer& renderer, bool afterQuote, const Node& node, const QString& body)
{
    if (!afterQuote || !node.is<Node::Raw>())
        return std::nullopt;
    const auto* raw = renderer.paras()[node.span.lower].info->leaf().as<Leaf::Raw>();
    qsizetype end = 0;
    while (end < body.size() && (body[end] == u'>' || body[end] == u' '))
        ++end;
    const QStringView markers = trimmingTrailingSpaces(QStringView(body).first(end));
    const bool definition = QStringView(body).sliced(end).startsWith(u'[');
    if (!raw || raw->kind == RawKind::Html || !markers.contains(u'>') || !definition)
        return std::nullopt;
    return u'\n' + markers.toString() + u'\n';
}

using Record = MarkdownExporter::BlockRecord;

// Writes top-level blocks one after the other: each block's gap and body depend on the blocks
// before it only through the state kept here.
class BlockWriter
{
public:
    // offset: where the renderer's text starts in the document.
    BlockWriter(const Renderer& renderer, const Baseline& baseline,
        const ChangedOrigins& changedOrigins, int offset = 0)
        : m_renderer(renderer)
        , m_baseline(baseline)
        , m_changedOrigins(changedOrigins)
        , m_offset(offset)
    { }

    // Goes on as if record had just been written (its origin is not marked used).
    void continueAfter(const Record& record)
    {
        m_first = false;
        m_previousBody = record.block.body;
        m_previousIsList = record.isList;
        m_previousQuoteLike = record.quoteLike;
        m_previousIndex = std::max(0, record.originIndex);
        m_previousWithoutOrigin = record.originIndex < 0;
        m_previousVerbatim = record.originIndex >= 0 && record.verbatim;
    }

    // The node's record; none when it writes nothing.
    std::optional<Record> write(const Node& node);

private:
    const Renderer& m_renderer;
    const Baseline& m_baseline;
    const ChangedOrigins& m_changedOrigins;
    int m_offset = 0;
    bool m_first = true;
    QString m_previousBody;
    bool m_previousIsList = false;
    bool m_previousQuoteLike = false;
    int m_previousIndex = 0;
    bool m_previousWithoutOrigin = false;
    bool m_previousVerbatim = false;
    std::unordered_set<const BlockOrigin*> m_used;
};

std::optional<Record> BlockWriter::write(const Node& node)
{
    const TextRange local = blockRange(m_renderer, node);
    const TextRange range { local.location + m_offset, local.length };
    const QString defaultGap = m_first ? QString() : QStringLiteral("\n\n");
    const BlockOrigin* candidate = spanOrigin(m_renderer, node);
    const BlockOrigin* origin = candidate && !m_used.contains(candidate) ? candidate : nullptr;

    QString body;
    bool verbatim = false;
    const Baseline::Block* captured = origin ? m_baseline.find(origin) : nullptr;
    const bool untouched = origin && m_changedOrigins && !m_changedOrigins->contains(origin);
    const bool sameExtent = captured && captured->rangeLength == range.length;
    if (untouched && sameExtent && !captured->canonical.isEmpty()) {
        body = origin->source();
        verbatim = true;
    } else {
        const QStringList lines = m_renderer.renderNode(node);
        const QString rendering = joinedLines(lines);
        if (captured && captured->canonical.matches(rendering)
            && (!lines.isEmpty() || sameExtent)) {
            // A block that renders to nothing (a line of "&#32;") still has a source; it
            // stays as long as the block keeps its extent, so text deleted down to spaces
            // does not come back.
            body = origin->source();
            verbatim = true;
        } else if (lines.isEmpty()) {
            return std::nullopt;
        } else {
            body = rendering;
        }
    }

    QString gap = defaultGap;
    if (origin) {
        m_used.insert(origin);
        const QString& before = origin->gapBefore();
        if (m_first) {
            gap = origin->index() == 0 ? before : QString();
        } else if (before.startsWith(u'\n') && before != QStringLiteral("\n")) {
            gap = before;
        } else if (!before.startsWith(u'\n')) {
            gap = QStringLiteral("\n\n");
        } else if (verbatim && m_previousVerbatim && !m_previousWithoutOrigin
            && origin->index() == m_previousIndex + 1) {
            gap = QStringLiteral("\n");
        } else if (const std::optional<QString> joined
            = quotedDefinitionGap(m_renderer, m_previousQuoteLike, node, body)) {
            gap = *joined;
        } else {
            gap = staysSeparate(m_previousBody, body) ? QStringLiteral("\n")
                                                      : QStringLiteral("\n\n");
        }
        // After a list, an indented source (indented code, say) would read as the last
        // item's content; the exporter's own form of the block starts at the margin. A pair
        // written as it was read was read apart: its text alone, out of the document's
        // context, proves nothing.
        const bool pairAsRead = verbatim && m_previousVerbatim && !m_previousWithoutOrigin
            && origin->index() == m_previousIndex + 1 && gap == before;
        if (verbatim && m_previousIsList && startsIndented(body) && !pairAsRead
            && !staysSeparate(m_previousBody, body, gap)) {
            body = joinedLines(m_renderer.renderNode(node));
            verbatim = false;
        }
    }
    const Record record { { range, gap, body }, candidate, origin ? origin->index() : -1, verbatim,
        node.is<Node::List>(), node.is<Node::Quote>() || node.is<Node::Callout>() };
    continueAfter(record);
    return record;
}

bool writesSomething(const Record& record)
{
    return !record.block.gap.isEmpty() || !record.block.body.isEmpty();
}

QString trailerOf(const SourceMeta& meta, int nonEmpty)
{
    return meta.lastIndex < 0 && nonEmpty > 0 ? QStringLiteral("\n") : meta.trailer;
}

// Whether origin is the candidate of a record outside [first, last].
bool candidateOutside(
    const std::vector<Record>& records, const BlockOrigin* origin, int first, int last)
{
    for (int i = 0; i < int(records.size()); ++i) {
        if ((i < first || i > last) && records[std::size_t(i)].candidate == origin)
            return true;
    }
    return false;
}

} // namespace

MarkdownExporter::Tree MarkdownExporter::exportTree(const AttributedString& text,
    const SourceMeta& meta, const Baseline& baseline, const ChangedOrigins& changedOrigins) const
{
    const Renderer renderer(text);
    BlockWriter writer(renderer, baseline, changedOrigins);
    Tree tree;
    tree.records.reserve(renderer.topLevel().size());
    std::unordered_set<const BlockOrigin*> candidates;
    for (const Node& node : renderer.topLevel()) {
        std::optional<Record> record = writer.write(node);
        if (!record)
            continue;
        if (record->candidate && !candidates.insert(record->candidate).second)
            tree.repeated.insert(record->candidate);
        tree.nonEmpty += writesSomething(*record) ? 1 : 0;
        tree.records.push_back(std::move(*record));
    }
    tree.trailer = trailerOf(meta, tree.nonEmpty);
    tree.changedOrigins = changedOrigins;
    return tree;
}

std::optional<MarkdownExporter::Tree> MarkdownExporter::updateTree(const Tree& previous,
    const AttributedString& text, const SourceMeta& meta, const Baseline& baseline,
    const ChangedOrigins& changedOrigins, TextRange edited, int changeInLength) const
{
    const std::vector<Record>& old = previous.records;
    const int count = int(old.size());
    const int oldEditedEnd = edited.end() - changeInLength;
    if (!changedOrigins || !previous.changedOrigins || oldEditedEnd < edited.location
        || changedOrigins->size() < previous.changedOrigins->size())
        return std::nullopt;
    // The records the edits meet, one character on each side (an edit at a block's edge
    // changes its neighbour too), and one more record on each side: an edited block may join
    // the one beside it.
    const int from = edited.location - 1;
    const int to = oldEditedEnd + 1;
    const auto firstMet = std::partition_point(
        old.begin(), old.end(), [from](const Record& r) { return r.block.range.end() <= from; });
    const auto afterMet = std::partition_point(
        firstMet, old.end(), [to](const Record& r) { return r.block.range.location <= to; });
    const int first = int(firstMet - old.begin()) - 1; // may be -1: from the text's start
    const int last = int(afterMet - old.begin()); // may be count: to the text's end
    const int regionStart = first >= 0 ? old[std::size_t(first)].block.range.location : 0;
    const int regionEnd
        = last < count ? old[std::size_t(last)].block.range.end() + changeInLength : text.length();
    if (regionStart > regionEnd || regionEnd > text.length())
        return std::nullopt;

    // A paragraph of context on each side: a block's rendering looks at its neighbours.
    const int contextStart
        = regionStart > 0 ? text.paragraphRange({ regionStart - 1, 0 }).location : 0;
    const int contextEnd
        = regionEnd < text.length() ? text.paragraphRange({ regionEnd, 0 }).end() : text.length();
    const Renderer renderer(text.attributedSubstring({ contextStart, contextEnd - contextStart }));
    BlockWriter writer(renderer, baseline, changedOrigins, contextStart);
    if (first >= 1)
        writer.continueAfter(old[std::size_t(first - 1)]);
    std::vector<Record> written;
    for (const Node& node : renderer.topLevel()) {
        const int at
            = renderer.paras()[std::size_t(node.span.lower)].content.location + contextStart;
        if (at < regionStart || at >= regionEnd)
            continue;
        if (std::optional<Record> record = writer.write(node))
            written.push_back(std::move(*record));
    }

    // The record after the region must come out as before, or what follows it may differ.
    if (last < count) {
        Record expected = old[std::size_t(last)];
        expected.block.range.location += changeInLength;
        if (written.empty() || !(written.back() == expected))
            return std::nullopt;
    }
    // An origin used or compared outside the region decides there too: only a whole export
    // tells.
    const int keptFirst = std::max(first, 0);
    const int keptLast = std::min(last, count - 1);
    std::unordered_set<const BlockOrigin*> regionCandidates;
    for (int i = keptFirst; i <= keptLast; ++i) {
        if (old[std::size_t(i)].candidate)
            regionCandidates.insert(old[std::size_t(i)].candidate);
    }
    const auto decidedHere = [&](const BlockOrigin* origin) {
        if (!regionCandidates.contains(origin))
            return !candidateOutside(old, origin, keptFirst, keptLast);
        return !previous.repeated.contains(origin)
            || !candidateOutside(old, origin, keptFirst, keptLast);
    };
    Tree tree;
    tree.repeated = previous.repeated;
    std::unordered_set<const BlockOrigin*> writtenCandidates;
    for (const Record& record : written) {
        if (!record.candidate)
            continue;
        if (!regionCandidates.contains(record.candidate) || !decidedHere(record.candidate))
            return std::nullopt;
        if (!writtenCandidates.insert(record.candidate).second)
            tree.repeated.insert(record.candidate);
    }
    if (changedOrigins->size() != previous.changedOrigins->size()) {
        for (const BlockOrigin* origin : *changedOrigins) {
            if (!previous.changedOrigins->contains(origin) && !decidedHere(origin))
                return std::nullopt;
        }
    }

    tree.records.reserve(
        std::size_t(count) - std::size_t(keptLast - keptFirst + 1) + written.size());
    tree.records.insert(tree.records.end(), old.begin(), old.begin() + keptFirst);
    tree.records.insert(tree.records.end(), written.begin(), written.end());
    for (int i = keptLast + 1; i < count; ++i) {
        tree.records.push_back(old[std::size_t(i)]);
        tree.records.back().block.range.location += changeInLength;
    }
    tree.nonEmpty = previous.nonEmpty;
    for (int i = keptFirst; i <= keptLast; ++i)
        tree.nonEmpty -= writesSomething(old[std::size_t(i)]) ? 1 : 0;
    for (const Record& record : written)
        tree.nonEmpty += writesSomething(record) ? 1 : 0;
    tree.trailer = trailerOf(meta, tree.nonEmpty);
    tree.changedOrigins = changedOrigins;
    return tree;
}

QString MarkdownExporter::markdown(const Tree& tree)
{
    // Sized once: a large document is one allocation, not one growth per block.
    qsizetype length = tree.trailer.size();
    for (const Record& record : tree.records)
        length += record.block.gap.size() + record.block.body.size();
    QString out;
    out.reserve(length);
    for (const Record& record : tree.records) {
        out += record.block.gap;
        out += record.block.body;
    }
    out += tree.trailer;
    return out;
}

TextPieces MarkdownExporter::pieces(std::shared_ptr<const Tree> tree)
{
    qsizetype length = tree->trailer.size();
    for (const Record& record : tree->records)
        length += record.block.gap.size() + record.block.body.size();
    return TextPieces(length, [tree = std::move(tree)](const TextPieces::Take& take) {
        for (const Record& record : tree->records) {
            if ((!record.block.gap.isEmpty() && !take(record.block.gap))
                || (!record.block.body.isEmpty() && !take(record.block.body)))
                return false;
        }
        return tree->trailer.isEmpty() || take(tree->trailer);
    });
}

MarkdownExporter::Blocks MarkdownExporter::exportBlocks(const AttributedString& text,
    const SourceMeta& meta, const Baseline& baseline, const ChangedOrigins& changedOrigins) const
{
    Tree tree = exportTree(text, meta, baseline, changedOrigins);
    Blocks result;
    result.blocks.reserve(tree.records.size());
    for (Record& record : tree.records)
        result.blocks.push_back(std::move(record.block));
    result.trailer = std::move(tree.trailer);
    return result;
}

QString MarkdownExporter::exportMarkdown(const AttributedString& text, const SourceMeta& meta,
    const Baseline& baseline, const ChangedOrigins& changedOrigins) const
{
    return markdown(exportTree(text, meta, baseline, changedOrigins));
}

Baseline MarkdownExporter::captureBaseline(const AttributedString& text, Baseline earlier) const
{
    const Renderer renderer(text);
    for (const Node& node : renderer.topLevel()) {
        const BlockOrigin* origin = spanOrigin(renderer, node);
        if (!origin || earlier.find(origin))
            continue;
        // Most blocks render as they were written: their rendering is held as the source.
        earlier.insert(renderer.paras()[node.span.lower].origin,
            { Baseline::Rendering(joinedLines(renderer.renderNode(node)), origin->source()),
                blockRange(renderer, node).length });
    }
    return earlier;
}

QString MarkdownExporter::exportFragment(const AttributedString& text) const
{
    const Renderer renderer(text);
    QStringList blocks;
    for (const Node& node : renderer.topLevel()) {
        const QStringList lines = renderer.renderNode(node);
        if (!lines.isEmpty())
            blocks << joinedLines(lines);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace wendroft
