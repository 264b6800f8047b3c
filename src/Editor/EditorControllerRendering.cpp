/*
 * Decides when diagrams, formulas and images are rendered and fits them into the text once they
 * arrive. Requests are tracked while outstanding, so that they can be cancelled when rendering is
 * switched off or their source is edited away. Arrivals are gathered for a short time and handled
 * together: block diagrams are restyled, inline formulas and images only laid out again. Such
 * changes can move lines, so the code takes a scroll anchor before them and restores it after
 * them. Timers hold the controller through a QPointer and do nothing once it is gone.
 */
#include "Editor/EditorController.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/RenderClock.h"
#include "Editor/Theme/DiagramKind.h"
#include "Editor/Theme/DiagramMark.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextView.h"
#include "Support/WorkCancellation.h"

#include <QScrollBar>
#include <QUuid>

namespace wendroft {

namespace {

// The picture of one inline formula: the same source at the same size is the same render.
struct MathKey
{
    QString source;
    qreal fontSize = 0;
    friend bool operator==(const MathKey&, const MathKey&) = default;
    friend size_t qHash(const MathKey& key, size_t seed = 0) noexcept
    {
        // The hash covers the same two fields as the equality, so equal keys land in the same
        // bucket.
        return qHashMulti(seed, key.source, key.fontSize);
    }
};

// True for diagrams and display formulas, false for inline formulas. Only block requests may enter
// m_blockDiagramRequests: flushPendingRenders cancels whatever no diagram mark wants, and an
// inline formula is found through its attachment instead.
bool belongsToBlock(const DiagramRenderRequest& request)
{
    return !request.kind.isMath() || request.kind.display();
}

// Styled fonts carry whole pixels, one point each.
qreal fontSizeAt(const AttributedString& text, int at)
{
    const QFont font = text.attribute(kFontAttribute, at).value_or(AttributeValue()).toFont();
    // QFont reports a pixel size of -1 when the font was set in points, and then the point size is
    // used.
    return font.pixelSize() > 0 ? qreal(font.pixelSize()) : font.pointSizeF();
}

void cancel(const std::shared_ptr<WorkCancellation>& timer)
{
    if (timer)
        timer->cancel();
}

} // namespace

// Requests -----------------------------------------------------------------------------------

void EditorController::renderDiagram(
    const DiagramRenderRequest& request, DiagramRenderPriority priority)
{
    // Requests made while rendering is inactive are dropped, not stored.
    if (!m_renderingActive || m_renderer.cached(request))
        return;
    // The parameter hides the method of the same name, so this-> is required.
    this->request(request, priority);
}

void EditorController::request(const DiagramRenderRequest& request, DiagramRenderPriority priority)
{
    if (belongsToBlock(request))
        m_blockDiagramRequests.insert(request);
    m_outstandingDiagrams.insert(request);
    // Only as a subscriber: a request already outstanding is raised, not queued twice.
    m_renderer.render(request, priority, this, QUuid::createUuid(), {});
}

void EditorController::cancelOutstanding()
{
    // The renderer is told before the sets are cleared, since they are the only record here of
    // what this controller subscribed to.
    if (!m_outstandingDiagrams.isEmpty())
        m_renderer.cancel(this, m_outstandingDiagrams.values());
    m_outstandingDiagrams.clear();
    m_blockDiagramRequests.clear();
}

void EditorController::scheduleDiagramRenders()
{
    if (m_blockDiagramRequests.isEmpty() && !m_styler.hasPendingRenders())
        return;
    // During a load the flush happens at once; after an edit it waits. Each further call restarts
    // the wait, so a burst of keystrokes ends in one flush.
    if (m_isLoading) {
        flushPendingRenders();
        return;
    }
    cancel(m_renderTimer);
    m_renderTimer = m_clock.schedule(kRenderFlushDelayMs, [self = QPointer(this)] {
        if (self)
            self->flushPendingRenders();
    });
}

void EditorController::flushPendingRenders()
{
    // The handle is emptied whether the timer fired or the flush was called directly, so no second
    // flush follows from the same schedule.
    cancel(std::exchange(m_renderTimer, nullptr));
    if (!m_blockDiagramRequests.isEmpty()) {
        // Renders of sources that were edited away or deleted are wanted by no block any more.
        QSet<DiagramRenderRequest> desired;
        // diagramRanges serves as a plain visitor here: the predicate collects what each mark
        // wants and answers false, so no ranges are built.
        diagramRanges([&desired](const DiagramMark& mark) {
            if (mark.desired())
                desired.insert(*mark.desired());
            return false;
        });
        // With requests A and B outstanding and marks that now want B and C, only A is stale. It
        // leaves both sets, so a later cancelOutstanding does not cancel it again.
        const QSet<DiagramRenderRequest> stale = m_blockDiagramRequests - desired;
        if (!stale.isEmpty()) {
            m_renderer.cancel(this, stale.values());
            m_blockDiagramRequests -= stale;
            m_outstandingDiagrams -= stale;
        }
    }
    // The styler's list is emptied even when nothing is rendered off screen; otherwise
    // hasPendingRenders would keep scheduling flushes. Those pictures then wait until
    // renderDiagram is called for them.
    const QList<DiagramRenderRequest> pending = m_styler.takePendingRenders();
    if (!rendersOffscreen)
        return;
    for (const DiagramRenderRequest& request : pending) {
        if (m_renderingActive && !m_renderer.cached(request))
            this->request(request, DiagramRenderPriority::Normal);
    }
}

void EditorController::setRenderingActive(bool active)
{
    if (active == m_renderingActive)
        return;
    // The flag changes first, so that requests caused by the repaint below pass the test in
    // renderDiagram. Cancelled requests are not queued again from here.
    m_renderingActive = active;
    if (active)
        m_textView->viewport()->update();
    else
        cancelOutstanding();
}

// Arrivals -----------------------------------------------------------------------------------

void EditorController::diagramDidRender(const DiagramRenderRequest& request)
{
    m_outstandingDiagrams.remove(request);
    m_blockDiagramRequests.remove(request);
    m_renderedDiagrams.insert(request);
    // The first arrival starts the timer and later ones only join the set. Unlike the timer for
    // edits it is not restarted, so a steady stream of arrivals cannot postpone the flush.
    if (std::exchange(m_diagramFlushScheduled, true))
        return;
    m_clock.schedule(kArrivalCoalesceMs, [self = QPointer(this)] {
        if (self)
            self->flushRenderedDiagrams();
    });
}

void EditorController::flushRenderedDiagrams()
{
    // The flag is cleared before the early return below; if it stayed set, no later arrival would
    // schedule a flush.
    m_diagramFlushScheduled = false;
    const QSet<DiagramRenderRequest> taken = std::exchange(m_renderedDiagrams, {});
    if (m_storage.length() == 0 || taken.isEmpty())
        return;
    relayoutInlineMath(taken);
    // Matching against the desired request skips marks whose source has changed since the render
    // was asked for. Marks that carry an error are left out as well.
    const QList<TextRange> ranges = diagramRanges([&taken](const DiagramMark& mark) {
        return mark.desired() && taken.contains(*mark.desired()) && !mark.error();
    });
    if (ranges.isEmpty())
        return;
    const std::optional<ScrollAnchor> anchor = scrollAnchor();
    restyle(ranges, BlockStyler::Neighbors::Included);
    restoreScroll(anchor);
    // caretAnchor is empty when the caret is off screen, so an arriving picture does not pull the
    // view back to a diagram the user has scrolled away from.
    if (m_styler.expandedDiagram() && caretAnchor())
        revealFocusedPreview();
}

void EditorController::relayoutInlineMath(const QSet<DiagramRenderRequest>& requests)
{
    QSet<MathKey> keys;
    for (const DiagramRenderRequest& request : requests) {
        if (request.kind.isMath() && !request.kind.display())
            keys.insert({ request.source, request.fontSize });
    }
    if (keys.isEmpty())
        return;
    const AttributedString& text = m_storage.text();
    QList<TextRange> ranges;
    text.enumerateAttribute(kAttachmentAttribute, TextRange { 0, text.length() },
        [&](const std::optional<AttributeValue>& value, TextRange range, bool&) {
            const auto math = value ? value->as<MathAttachment>() : nullptr;
            // Source and size must both match exactly: a render of x^2 at 16 leaves the same
            // formula in a heading at 24 alone.
            if (math && keys.contains({ math->latex(), fontSizeAt(text, range.location) }))
                ranges.append(range);
        });
    if (!ranges.isEmpty())
        relayoutAttachments(ranges);
}

void EditorController::imageDidLoad(const TextAttachment* attachment)
{
    m_loadedImages.insert(attachment);
    if (std::exchange(m_imageFlushScheduled, true))
        return;
    m_clock.schedule(kArrivalCoalesceMs, [self = QPointer(this)] {
        if (self)
            self->flushLoadedImages();
    });
}

void EditorController::flushLoadedImages()
{
    m_imageFlushScheduled = false;
    // The pointers are only compared with attachments found in the text, never followed, so the
    // set does not need to keep its images alive.
    const QSet<const TextAttachment*> taken = std::exchange(m_loadedImages, {});
    if (m_storage.length() == 0 || taken.isEmpty())
        return;
    QList<TextRange> ranges;
    m_storage.text().enumerateAttribute(kAttachmentAttribute, TextRange { 0, m_storage.length() },
        [&](const std::optional<AttributeValue>& value, TextRange range, bool&) {
            const auto image = value ? value->as<ImageAttachment>() : nullptr;
            if (image && taken.contains(image.get()))
                ranges.append(range);
        });
    if (!ranges.isEmpty())
        relayoutAttachments(ranges);
}

void EditorController::relayoutAttachments(QList<TextRange> ranges)
{
    const std::optional<ScrollAnchor> anchor = scrollAnchor();
    const AttributedString& text = m_storage.text();
    // Whole paragraphs, with the line feed before each, merged where they meet.
    QList<TextRange> merged;
    // The ranges must come in text order, because each is compared only with the last merged one.
    // Paragraphs 10 to 20 and 20 to 30 widen to 9 to 20 and 19 to 30, which meet and become 9 to
    // 30. The first paragraph has no line feed before it, so its start stays at 0.
    for (const TextRange range : ranges) {
        const TextRange paragraph = text.paragraphRange(range);
        const int start = std::max(0, paragraph.location - 1);
        const TextRange widened { start, paragraph.end() - start };
        if (!merged.isEmpty() && merged.last().end() >= widened.location)
            merged.last() = merged.last().united(widened);
        else
            merged.append(widened);
    }
    for (const TextRange range : merged)
        m_layoutManager.invalidateLayout(range);
    for (const TextRange range : merged)
        m_layoutManager.invalidateDisplay(range);
    restoreScroll(anchor);
    m_textView->viewport()->update();
}

// Diagram blocks -----------------------------------------------------------------------------

QList<TextRange> EditorController::diagramRanges(
    const std::function<bool(const DiagramMark&)>& predicate) const
{
    QList<TextRange> ranges;
    if (m_storage.length() == 0)
        return ranges;
    // Runs are visited from the front, so the result is in text order; updateDiagramFocus relies
    // on this when it takes the last range as the lowest.
    m_storage.text().enumerateAttribute(kDiagramAttribute, TextRange { 0, m_storage.length() },
        [&](const std::optional<AttributeValue>& value, TextRange range, bool&) {
            const auto mark = value ? value->as<DiagramMark>() : nullptr;
            if (mark && predicate(*mark))
                ranges.append(range);
        });
    return ranges;
}

void EditorController::containerWidthDidChange()
{
    // Compared with the width the styler last used: 700.4 against 700 is ignored, 701 is not.
    // While the window is being resized each call restarts the timer, so diagrams are restyled
    // once the width settles.
    if (std::abs(m_container.width() - m_styler.containerWidth()) <= 0.5)
        return;
    cancel(m_widthTimer);
    m_widthTimer = m_clock.schedule(kWidthSettleMs, [self = QPointer(this)] {
        if (self)
            self->relayoutDiagrams();
    });
}

void EditorController::relayoutDiagrams()
{
    // A direct call does the work a waiting width timer would do, so that timer is dropped.
    cancel(std::exchange(m_widthTimer, nullptr));
    const QList<TextRange> ranges = diagramRanges([](const DiagramMark&) { return true; });
    if (ranges.isEmpty()) {
        prepareStyler();
        return;
    }
    const std::optional<ScrollAnchor> anchor = scrollAnchor();
    restyle(ranges, BlockStyler::Neighbors::Included);
    restoreScroll(anchor);
}

std::optional<int> EditorController::focusedDiagram() const
{
    const AttributedString& text = m_storage.text();
    if (!tracksDiagramFocus || text.isEmpty() || !m_textView)
        return std::nullopt;
    const TextRange selection = m_textView->selectedRange();
    // Gives the id of a code or raw block that holds a diagram, and nothing for other blocks,
    // ordinary code included.
    const auto blockID = [](const Leaf& leaf) -> std::optional<int> {
        if (!diagramKind(leaf))
            return std::nullopt;
        if (const auto* code = leaf.as<Leaf::Code>())
            return code->id;
        if (const auto* raw = leaf.as<Leaf::Raw>())
            return raw->id;
        return std::nullopt;
    };
    const BlockInfoPtr first = blockInfo(text, selection.location);
    const std::optional<int> candidate = blockID(first->leaf());
    // A bare caret focuses the block it stands in. A selection must pass the two tests below as
    // well.
    if (!candidate || selection.isEmpty())
        return candidate;
    // A selection that leaves the block focuses nothing.
    if (blockID(blockInfo(text, selection.end() - 1)->leaf()) != candidate)
        return std::nullopt;
    // A wholly selected drawing is not expanded.
    if (drawioRange(selection.location) == selection)
        return std::nullopt;
    return candidate;
}

void EditorController::updateDiagramFocus()
{
    if (!tracksDiagramFocus || m_isLoading || m_storage.length() == 0)
        return;
    const std::optional<int> focused = focusedDiagram();
    const std::optional<int> previous = m_styler.expandedDiagram();
    if (focused == previous)
        return;
    // The block that loses the focus and the one that gains it are restyled in one pass, under a
    // single scroll anchor.
    const QList<TextRange> ranges = diagramRanges([&](const DiagramMark& mark) {
        return mark.group() == previous || mark.group() == focused;
    });
    if (ranges.isEmpty()) {
        // Without a block to restyle, the focus is still recorded; otherwise each later selection
        // change would find the same difference again.
        m_styler.setExpandedDiagram(focused);
        return;
    }
    // Above the affected blocks the first visible line stays, below them the caret's line.
    const TextRange selection = m_textView->selectedRange();
    std::optional<ScrollAnchor> anchor;
    // If the affected blocks end at 120, a caret at 80 keeps the first visible line in place. A
    // caret at 200 keeps its own line, or the first visible one when it is off screen.
    if (selection.location < ranges.last().end())
        anchor = scrollAnchor();
    else
        anchor = caretAnchor() ? caretAnchor() : scrollAnchor();
    restyle(ranges, BlockStyler::Neighbors::Included);
    restoreScroll(anchor);
    if (focused) {
        m_textView->scrollRangeToVisible(selection);
        revealFocusedPreview();
    }
    m_textView->viewport()->update();
}

void EditorController::revealFocusedPreview()
{
    const std::optional<int> expanded = m_styler.expandedDiagram();
    const int length = m_storage.length();
    if (!expanded || length == 0 || !m_textView->window()->isVisible())
        return;
    const int caret = std::min(m_textView->selectedRange().location, length - 1);
    TextRange markRange;
    const std::optional<AttributeValue> value
        = m_storage.text().attribute(kDiagramAttribute, caret, &markRange, TextRange { 0, length });
    const auto mark = value ? value->as<DiagramMark>() : nullptr;
    // The caret may have moved on since the diagram was expanded; only a mark of the expanded
    // group is revealed.
    if (!mark || mark->group() != *expanded)
        return;
    // The preview is drawn in the room the block's last line reserves below it.
    const qreal originY = m_textView->textContainerOrigin().y();
    const qreal top = lineTop(caret);
    const qreal bottom = m_layoutManager.lineFragmentRect(markRange.end() - 1).bottom() + originY;
    const qreal height = bottom + 16 - top;
    // A block taller than the viewport cannot be shown whole, so the scroll position is left
    // alone.
    if (height <= 0 || height > m_textView->viewport()->height())
        return;
    QScrollBar* bar = m_textView->verticalScrollBar();
    // Scrolls by the least amount needed. With a viewport of 600 at 200, a block from 500 to 900
    // ends below 800, so the bar moves to 300. Rounding goes outward, so no fraction of a pixel is
    // cut off.
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (top + height > bar->value() + m_textView->viewport()->height())
        bar->setValue(int(std::ceil(top + height)) - m_textView->viewport()->height());
}

// Scroll anchors -----------------------------------------------------------------------------

qreal EditorController::visibleTop() const
{
    return m_textView->verticalScrollBar()->value();
}

qreal EditorController::lineTop(int location)
{
    // Line rectangles are relative to the text container; adding its origin gives the coordinates
    // the scroll bar uses.
    return m_layoutManager.lineFragmentRect(location).top() + m_textView->textContainerOrigin().y();
}

std::optional<EditorController::ScrollAnchor> EditorController::scrollAnchor()
{
    const qreal top = visibleTop();
    // At the very top there is no anchor, and restoreScroll then does nothing: the view stays at
    // the top even if the first lines change height.
    if (top <= 1 || m_storage.length() == 0)
        return std::nullopt;
    LayoutManager& layout = m_layoutManager;
    const qreal originY = m_textView->textContainerOrigin().y();
    const int glyph = layout.glyphIndexForPoint(QPointF(0, top - originY));
    const int location = std::min(glyph, m_storage.length() - 1);
    const QRectF line = layout.lineFragmentRect(location);
    // The offset is the line's distance from the top of the viewport, negative when the line is
    // partly scrolled out. With the view at 500, an origin of 44 and a line at 450, it is -6.
    return ScrollAnchor { location, line.top() + originY - top };
}

std::optional<EditorController::ScrollAnchor> EditorController::caretAnchor()
{
    const int length = m_storage.length();
    if (length == 0)
        return std::nullopt;
    const int caret = std::min(m_textView->selectedRange().location, length - 1);
    LayoutManager& layout = m_layoutManager;
    const qreal y = layout.lineFragmentRect(caret).top() + m_textView->textContainerOrigin().y();
    const qreal top = visibleTop();
    // A caret outside the viewport gives no anchor, since holding its line in place would not
    // steady anything the user sees.
    if (y < top || y > top + m_textView->viewport()->height())
        return std::nullopt;
    return ScrollAnchor { caret, y - top };
}

void EditorController::restoreScroll(const std::optional<ScrollAnchor>& anchor)
{
    // The text may have become shorter since the anchor was taken; a location past its end is
    // ignored.
    if (!anchor || anchor->location < 0 || anchor->location >= m_storage.length())
        return;
    // Reverses the anchor's sum: if the line with offset -6 now lies at 594, the view goes to 600.
    // Differences of up to half a pixel are left, because the bar holds whole numbers.
    const qreal y = std::max<qreal>(0, lineTop(anchor->location) - anchor->offset);
    QScrollBar* bar = m_textView->verticalScrollBar();
    if (std::abs(y - bar->value()) > 0.5)
        bar->setValue(int(std::round(y)));
}

} // namespace wendroft
