#include "Markdown/MarkdownExporter.h"

#include "Editor/Model/BlockOrigin.h"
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

// Byte for byte: code units, never canonical equivalence.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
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
    const Renderer& renderer, const Node* previous, const Node& node, const QString& body)
{
    if (!previous || !(previous->is<Node::Quote>() || previous->is<Node::Callout>())
        || !node.is<Node::Raw>())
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

} // namespace

MarkdownExporter::Blocks MarkdownExporter::exportBlocks(const AttributedString& text,
    const SourceMeta& meta, const Baseline& baseline, const ChangedOrigins& changedOrigins) const
{
    const Renderer renderer(text);
    Blocks result;
    if (renderer.topLevel().empty()) {
        result.trailer = meta.trailer;
        return result;
    }
    QString previousBody;
    bool previousIsList = false;
    const Node* previousNode = nullptr;
    int previousIndex = 0;
    bool previousWithoutOrigin = false;
    bool previousVerbatim = false;
    bool allEmpty = true;
    std::unordered_set<const BlockOrigin*> used;

    for (const Node& node : renderer.topLevel()) {
        const TextRange range = blockRange(renderer, node);
        const QString defaultGap = result.blocks.empty() ? QString() : QStringLiteral("\n\n");
        const BlockOrigin* origin = spanOrigin(renderer, node);
        if (origin && used.contains(origin))
            origin = nullptr;

        QString body;
        bool verbatim = false;
        const Baseline::Block* captured = origin ? baseline.find(origin) : nullptr;
        const bool untouched = origin && changedOrigins && !changedOrigins->contains(origin);
        const bool sameExtent = captured && captured->rangeLength == range.length;
        if (untouched && sameExtent && !captured->canonical.isEmpty()) {
            body = origin->source();
            verbatim = true;
        } else {
            const QStringList lines = renderer.renderNode(node);
            const QString rendering = joinedLines(lines);
            if (captured && sameText(rendering, captured->canonical)
                && (!lines.isEmpty() || sameExtent)) {
                // A block that renders to nothing (a line of "&#32;") still has a source; it
                // stays as long as the block keeps its extent, so text deleted down to spaces
                // does not come back.
                body = origin->source();
                verbatim = true;
            } else if (lines.isEmpty()) {
                continue;
            } else {
                body = rendering;
            }
        }

        QString gap = defaultGap;
        if (!origin) {
            previousIndex = 0;
            previousWithoutOrigin = true;
            previousVerbatim = false;
        } else {
            used.insert(origin);
            const QString& before = origin->gapBefore();
            if (result.blocks.empty()) {
                gap = origin->index() == 0 ? before : QString();
            } else if (before.startsWith(u'\n') && before != QStringLiteral("\n")) {
                gap = before;
            } else if (!before.startsWith(u'\n')) {
                gap = QStringLiteral("\n\n");
            } else if (verbatim && previousVerbatim && !previousWithoutOrigin
                && origin->index() == previousIndex + 1) {
                gap = QStringLiteral("\n");
            } else if (const std::optional<QString> joined
                = quotedDefinitionGap(renderer, previousNode, node, body)) {
                gap = *joined;
            } else {
                gap = staysSeparate(previousBody, body) ? QStringLiteral("\n")
                                                        : QStringLiteral("\n\n");
            }
            // After a list, an indented source (indented code, say) would read as the last
            // item's content; the exporter's own form of the block starts at the margin. A pair
            // written as it was read was read apart: its text alone, out of the document's
            // context, proves nothing.
            const bool pairAsRead = verbatim && previousVerbatim && !previousWithoutOrigin
                && origin->index() == previousIndex + 1 && gap == before;
            if (verbatim && previousIsList && startsIndented(body) && !pairAsRead
                && !staysSeparate(previousBody, body, gap)) {
                body = joinedLines(renderer.renderNode(node));
                verbatim = false;
            }
            previousIndex = origin->index();
            previousWithoutOrigin = false;
            previousVerbatim = verbatim;
        }
        previousIsList = node.is<Node::List>();
        previousNode = &node;
        if (!gap.isEmpty() || !body.isEmpty())
            allEmpty = false;
        previousBody = body;
        result.blocks.push_back({ range, gap, body });
    }
    result.trailer = meta.lastIndex < 0 && !allEmpty ? QStringLiteral("\n") : meta.trailer;
    return result;
}

QString MarkdownExporter::exportMarkdown(const AttributedString& text, const SourceMeta& meta,
    const Baseline& baseline, const ChangedOrigins& changedOrigins) const
{
    const Blocks blocks = exportBlocks(text, meta, baseline, changedOrigins);
    // Sized once: a large document is one allocation, not one growth per block.
    qsizetype length = blocks.trailer.size();
    for (const ExportedBlock& block : blocks.blocks)
        length += block.gap.size() + block.body.size();
    QString out;
    out.reserve(length);
    for (const ExportedBlock& block : blocks.blocks) {
        out += block.gap;
        out += block.body;
    }
    out += blocks.trailer;
    return out;
}

Baseline MarkdownExporter::captureBaseline(const AttributedString& text, Baseline earlier) const
{
    const Renderer renderer(text);
    for (const Node& node : renderer.topLevel()) {
        const BlockOrigin* origin = spanOrigin(renderer, node);
        if (!origin || earlier.find(origin))
            continue;
        earlier.insert(renderer.paras()[node.span.lower].origin,
            { joinedLines(renderer.renderNode(node)), blockRange(renderer, node).length });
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
