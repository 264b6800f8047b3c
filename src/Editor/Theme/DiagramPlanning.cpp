/*
 * Works out the mark for a diagram block and queues the render it lacks. From any paragraph of the
 * block, diagramPlan finds the whole block with groupRange, joins its lines into a source, looks
 * that source up in the cache and sizes the preview. The plan is kept by block id, so the block's
 * other paragraphs reuse it. Requests without cached output gather in m_pendingRenders until
 * takePendingRenders hands them over.
 */
#include "Editor/Theme/BlockStyler.h"

#include "Editor/Theme/BlockGeometry.h"
#include "Editor/Theme/DiagramKind.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/ParagraphLayouter.h"

#include <QStringList>

#include <algorithm>

namespace wendroft {

namespace {

constexpr qreal kCalloutInset = 14; // a callout's box is narrower than its indent
constexpr qreal kPreviewMargin = 32;
constexpr qreal kMinimumPreviewWidth = 80;
constexpr qreal kRenderingRoom = 56; // the "rendering" notice, at body size 16
constexpr qreal kErrorRoom = 44;

DiagramRenderKind renderKind(DiagramKind kind)
{
    switch (kind) {
    case DiagramKind::Mermaid:
        return DiagramRenderKind::mermaid();
    case DiagramKind::Drawio:
        return DiagramRenderKind::drawio();
    case DiagramKind::Math:
        return DiagramRenderKind::math(true);
    case DiagramKind::InlineMath:
        break;
    }
    return DiagramRenderKind::math(false);
}

int leafId(const Leaf& leaf)
{
    if (const auto* code = leaf.as<Leaf::Code>())
        return code->id;
    if (const auto* raw = leaf.as<Leaf::Raw>())
        return raw->id;
    return 0;
}

} // namespace

// Grows the paragraph in both directions while its neighbours belong to the same leaf group.
// Leaves other than code, cells and raw blocks come back as the single paragraph.
TextRange BlockStyler::groupRange(
    const AttributedString& text, TextRange paragraph, const BlockInfo& info)
{
    const Leaf& leaf = info.leaf();
    if (!leaf.is<Leaf::Code>() && !leaf.is<Leaf::Cell>() && !leaf.is<Leaf::Raw>())
        return paragraph;
    const auto belongs = [&](TextRange other) {
        return BlockGeometry::sameLeafGroup(*blockInfo(text, other.location), info);
    };
    int start = paragraph.location;
    while (start > 0) {
        // start - 1 is the last character of the paragraph before, so the lookup returns that
        // paragraph and start moves back by at least one.
        const TextRange before = text.paragraphRange({ start - 1, 0 });
        if (!belongs(before))
            break;
        start = before.location;
    }
    int end = paragraph.end();
    while (end < text.length()) {
        const TextRange after = text.paragraphRange({ end, 0 });
        // An empty range would leave end where it is and the loop would not finish.
        if (after.isEmpty() || !belongs(after))
            break;
        end = after.end();
    }
    return { start, end - start };
}

std::optional<DiagramPlan> BlockStyler::diagramPlan(const AttributedString& text,
    TextRange paragraph, const BlockInfo& info, const EditorTheme& theme)
{
    const std::optional<DiagramKind> kind = diagramKind(info.leaf());
    if (!kind)
        return std::nullopt;
    const int group = leafId(info.leaf());
    // The id alone does not settle it: a kept plan is reused only if it covers this paragraph.
    // Otherwise a new plan is made and replaces it under the same id.
    if (const auto planned = m_diagramPlans.constFind(group);
        planned != m_diagramPlans.cend() && planned->range.contains(paragraph.location))
        return *planned;

    const TextRange range = groupRange(text, paragraph, info);
    QStringList lines;
    int last = range.location;
    for (int at = range.location; at < range.end();) {
        const TextRange line = text.paragraphRange({ at, 0 });
        if (line.isEmpty())
            break;
        last = line.location;
        // Terminators are cut off because diagramSource joins the lines with '\n' itself, whatever
        // ended them in the text.
        lines.append(text.string().mid(
            line.location, line.length - ParagraphLayouter::terminatorLength(text, line)));
        at = line.end();
    }
    const QString source = diagramSource(info.leaf(), lines);

    DiagramMark::Fields mark;
    mark.group = group;
    // A block without source wants no render, so one still queued for its earlier text is dropped.
    // Its mark stays uncollapsed with no room reserved, as there is no preview to stand in for the
    // source.
    if (source.isEmpty()) {
        m_pendingRenders.remove(group);
    } else {
        const qreal s = theme.bodySize / 16;
        // Only display math is rendered at the body size. The other kinds pass 0, so zooming
        // leaves their request, and with it their cached output, unchanged.
        const DiagramRenderRequest desired(
            renderKind(*kind), source, m_isDark, *kind == DiagramKind::Math ? theme.bodySize : 0);
        const auto cached = [this](const DiagramRenderRequest& request) {
            return m_diagramCache ? m_diagramCache(request) : std::nullopt;
        };
        mark.desired = desired;
        std::optional<DiagramRenderOutput> displayed = cached(desired);
        if (!displayed) {
            // The previous preview stays up while the new source renders.
            m_pendingRenders.insert(group, desired);
            const auto previous = m_lastShown.constFind(group);
            if (previous != m_lastShown.cend()) {
                // The earlier output may be gone from the cache. Then shown stays unset and the
                // block gets the room of the notice instead.
                displayed = cached(*previous);
                if (displayed && displayed->isSuccess())
                    mark.shown = *previous;
                else
                    displayed.reset();
            }
        } else if (!displayed->isSuccess()) {
            // A cached failure is an answer too, so it is not queued again. m_lastShown keeps the
            // last good request, which can return as the preview once the source changes.
            m_pendingRenders.remove(group);
            mark.error = displayed->error;
            displayed.reset();
        } else {
            m_pendingRenders.remove(group);
            m_lastShown.insert(group, desired);
            mark.shown = desired;
        }

        if (displayed && !displayed->image.isNull()) {
            // Math already comes at the body size, while other images are scaled here: at body
            // size 24 an image 400 wide is drawn 600 wide.
            const qreal k = *kind == DiagramKind::Math ? 1 : s;
            const qreal w0 = displayed->size.width() * k;
            const qreal h0 = displayed->size.height() * k;
            if (w0 > 0 && h0 > 0) {
                const qsizetype callouts = std::count_if(info.chain().begin(), info.chain().end(),
                    [](const Container& c) { return c.kind.isCallout(); });
                // With a container 600 wide and one callout in the chain, 600 - (42 + 14) - 32
                // leaves 512. An image of 1024 x 800 then becomes 512 x 400.
                const qreal available = std::max(kMinimumPreviewWidth,
                    m_containerWidth
                        - (EditorTheme::containerIndent(info.chain())
                            + kCalloutInset * qreal(callouts))
                        - kPreviewMargin);
                qreal width = w0;
                qreal height = h0;
                if (w0 > available) {
                    width = available;
                    height = h0 * available / w0;
                }
                // The height limit comes after the width limit and only shrinks further, so the
                // result fits both. With a cap of 300, 512 x 400 becomes 384 x 300.
                const qreal cap = m_maxDiagramHeight * s;
                if (height > cap) {
                    width *= cap / height;
                    height = cap;
                }
                mark.size = QSizeF(width, height);
                mark.previewHeight = height;
            }
        } else {
            mark.previewHeight = (mark.error ? kErrorRoom : kRenderingRoom) * s;
        }
        mark.collapsed = m_expandedDiagram != group;
    }
    const DiagramPlan plan { std::make_shared<const DiagramMark>(std::move(mark)), range, last };
    m_diagramPlans.insert(group, plan);
    return plan;
}

// Empties the queue as it hands it over. There is at most one request per block id, but two blocks
// with the same source yield two equal requests. A block planned again before its output is cached
// is queued anew.
QList<DiagramRenderRequest> BlockStyler::takePendingRenders()
{
    QList<DiagramRenderRequest> requests;
    requests.reserve(m_pendingRenders.size());
    for (auto it = m_pendingRenders.cbegin(); it != m_pendingRenders.cend(); ++it)
        requests.append(it.value());
    m_pendingRenders.clear();
    return requests;
}

} // namespace wendroft
