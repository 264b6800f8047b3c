/*
 * Keeps the diagrams, formulas and images in one editor's text in step with pictures that arrive
 * later. Requests go out at once through renderDiagram(), or from the styler's pending list when a
 * flush runs, and are remembered until the renderer answers or they are cancelled. Arrivals gather
 * in sets that a one-shot timer empties; the flush finds the matching ranges by their text
 * attributes and restyles or relays out just those. Passes that can change line heights take a
 * scroll anchor first and restore it last. Nothing here takes a lock, so calls must come in on one
 * thread.
 */
#include "Editor/EditorRendering.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/EditorController.h"
#include "Editor/EditorScrolling.h"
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
    // QSet needs this together with operator==. Both must cover the same fields, or equal keys
    // could land in different buckets.
    friend size_t qHash(const MathKey& key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.source, key.fontSize);
    }
};

// False just for inline math. Such requests stay out of the block set, so the stale check in
// flushPendingRenders(), which looks only at diagram marks, does not cancel them.
bool belongsToBlock(const DiagramRenderRequest& request)
{
    return !request.kind.isMath() || request.kind.display();
}

// Styled fonts carry whole pixels, one point each.
qreal fontSizeAt(const AttributedString& text, int at)
{
    // QFont reports -1 as the pixel size of a font set in points, hence the fallback to
    // pointSizeF().
    const QFont font = text.attribute(kFontAttribute, at).value_or(AttributeValue()).toFont();
    return font.pixelSize() > 0 ? qreal(font.pixelSize()) : font.pointSizeF();
}

// Accepts null, which the timer members hold before the first schedule and after a flush has
// cleared them.
void cancel(const std::shared_ptr<WorkCancellation>& timer)
{
    if (timer)
        timer->cancel();
}

} // namespace

// A given clock is kept by reference and must outlive this object. m_ownClock has to stay declared
// before m_clock, because members are initialised in declaration order and m_clock may bind to it.
EditorRendering::EditorRendering(EditorController& editor, EditorScrolling& scrolling,
    Styling styling, DiagramRenderer& renderer, RenderClock* clock)
    : m_editor(editor)
    , m_scrolling(scrolling)
    , m_styling(std::move(styling))
    , m_renderer(renderer)
    , m_ownClock(clock ? nullptr : std::make_unique<TimerRenderClock>())
    , m_clock(clock ? *clock : *m_ownClock)
{ }

// The arrival timers keep no handle to cancel; their callbacks hold a QPointer, which is null once
// this object is gone.
EditorRendering::~EditorRendering()
{
    cancelOutstanding();
    cancel(m_renderTimer);
    cancel(m_widthTimer);
}

// Requests -----------------------------------------------------------------------------------

void EditorRendering::renderDiagram(
    const DiagramRenderRequest& request, DiagramRenderPriority priority)
{
    // A cached picture needs no request, and while rendering is inactive nothing is asked for or
    // remembered.
    if (!m_renderingActive || m_renderer.cached(request))
        return;
    this->request(request, priority);
}

void EditorRendering::request(const DiagramRenderRequest& request, DiagramRenderPriority priority)
{
    if (belongsToBlock(request))
        m_blockDiagramRequests.insert(request);
    // Recorded before the renderer is called, so that even an answer given during the call would
    // find its entry to remove.
    m_outstandingDiagrams.insert(request);
    // Only as a subscriber: a request already outstanding is raised, not queued twice.
    m_renderer.render(request, priority, this, QUuid::createUuid(), {});
}

// An arrival flush may still be scheduled; it then finds an empty set and returns.
void EditorRendering::reset()
{
    cancelOutstanding();
    m_renderedDiagrams.clear();
}

void EditorRendering::cancelOutstanding()
{
    if (!m_outstandingDiagrams.isEmpty())
        m_renderer.cancel(this, m_outstandingDiagrams.values());
    m_outstandingDiagrams.clear();
    m_blockDiagramRequests.clear();
}

// Each call restarts the delay: calls at 0, 100 and 200 ms lead to one flush at 450 ms. Remembered
// block requests alone are reason enough to flush, since an edit may have made them stale without
// planning a new render.
void EditorRendering::scheduleDiagramRenders()
{
    if (m_blockDiagramRequests.isEmpty() && !m_editor.styler().hasPendingRenders())
        return;
    if (m_styling.isLoading()) {
        flushPendingRenders();
        return;
    }
    cancel(m_renderTimer);
    m_renderTimer = m_clock.schedule(kRenderFlushDelayMs, [self = QPointer(this)] {
        if (self)
            self->flushPendingRenders();
    });
}

void EditorRendering::flushPendingRenders()
{
    // Also reached directly while loading, where a timer still waiting would otherwise flush a
    // second time.
    cancel(std::exchange(m_renderTimer, nullptr));
    if (!m_blockDiagramRequests.isEmpty()) {
        // Renders of sources that were edited away or deleted are wanted by no block any more.
        QSet<DiagramRenderRequest> desired;
        // Walks the marks only to collect what they desire; returning false keeps the range list
        // empty. Empty text visits no mark, so every block request then counts as stale.
        diagramRanges([&desired](const DiagramMark& mark) {
            if (mark.desired())
                desired.insert(*mark.desired());
            return false;
        });
        // With requests {A, B} and marks desiring {B, C}, A is cancelled. C is not asked for here
        // but through the pending list below.
        const QSet<DiagramRenderRequest> stale = m_blockDiagramRequests - desired;
        if (!stale.isEmpty()) {
            m_renderer.cancel(this, stale.values());
            m_blockDiagramRequests -= stale;
            m_outstandingDiagrams -= stale;
        }
    }
    const QList<DiagramRenderRequest> pending = m_editor.styler().takePendingRenders();
    if (!m_editor.rendersOffscreen)
        return;
    for (const DiagramRenderRequest& request : pending) {
        if (m_renderingActive && !m_renderer.cached(request))
            this->request(request, DiagramRenderPriority::Normal);
    }
}

// Turning rendering off forgets the outstanding requests, and turning it on again does not resend
// them from here; it only repaints the viewport. Pictures already waiting for their flush are
// kept.
void EditorRendering::setRenderingActive(bool active)
{
    if (active == m_renderingActive)
        return;
    m_renderingActive = active;
    if (active)
        m_editor.textView()->viewport()->update();
    else
        cancelOutstanding();
}

// Arrivals -----------------------------------------------------------------------------------

void EditorRendering::diagramDidRender(const DiagramRenderRequest& request)
{
    m_outstandingDiagrams.remove(request);
    m_blockDiagramRequests.remove(request);
    m_renderedDiagrams.insert(request);
    // The first arrival starts the timer and later ones join it without extending it: arrivals at
    // 0, 10 and 25 ms are all applied at 30 ms, so a steady stream cannot postpone the flush.
    if (std::exchange(m_diagramFlushScheduled, true))
        return;
    m_clock.schedule(kArrivalCoalesceMs, [self = QPointer(this)] {
        if (self)
            self->flushRenderedDiagrams();
    });
}

void EditorRendering::flushRenderedDiagrams()
{
    // Flag and set are both reset before any work, so a picture arriving during the flush is
    // collected anew and gets its own timer.
    m_diagramFlushScheduled = false;
    const QSet<DiagramRenderRequest> taken = std::exchange(m_renderedDiagrams, {});
    if (m_editor.storage().length() == 0 || taken.isEmpty())
        return;
    // Inline formulas are matched by their attachment, not by a diagram mark, so they are handled
    // before the return for empty ranges.
    relayoutInlineMath(taken);
    const QList<TextRange> ranges = diagramRanges([&taken](const DiagramMark& mark) {
        return mark.desired() && taken.contains(*mark.desired()) && !mark.error();
    });
    if (ranges.isEmpty())
        return;
    const std::optional<ScrollAnchor> anchor = m_scrolling.scrollAnchor();
    m_styling.restyle(ranges);
    m_scrolling.restoreScroll(anchor);
    if (m_editor.styler().expandedDiagram() && m_scrolling.caretAnchor())
        revealFocusedPreview();
}

void EditorRendering::relayoutInlineMath(const QSet<DiagramRenderRequest>& requests)
{
    QSet<MathKey> keys;
    for (const DiagramRenderRequest& request : requests) {
        if (request.kind.isMath() && !request.kind.display())
            keys.insert({ request.source, request.fontSize });
    }
    if (keys.isEmpty())
        return;
    const AttributedString& text = m_editor.storage().text();
    QList<TextRange> ranges;
    text.enumerateAttribute(kAttachmentAttribute, TextRange { 0, text.length() },
        [&](const std::optional<AttributeValue>& value, TextRange range, bool&) {
            const auto math = value ? value->as<MathAttachment>() : nullptr;
            // The sizes are compared exactly, so the request must carry the same number that
            // fontSizeAt() reads from the text.
            if (math && keys.contains({ math->latex(), fontSizeAt(text, range.location) }))
                ranges.append(range);
        });
    if (!ranges.isEmpty())
        relayoutAttachments(ranges);
}

void EditorRendering::imageDidLoad(const TextAttachment* attachment)
{
    // The pointer serves only as a key to compare with the attachments in the text and is not
    // dereferenced, so an attachment deleted before the flush simply matches nothing.
    m_loadedImages.insert(attachment);
    if (std::exchange(m_imageFlushScheduled, true))
        return;
    m_clock.schedule(kArrivalCoalesceMs, [self = QPointer(this)] {
        if (self)
            self->flushLoadedImages();
    });
}

void EditorRendering::flushLoadedImages()
{
    m_imageFlushScheduled = false;
    const QSet<const TextAttachment*> taken = std::exchange(m_loadedImages, {});
    const TextStorage& storage = m_editor.storage();
    if (storage.length() == 0 || taken.isEmpty())
        return;
    QList<TextRange> ranges;
    storage.text().enumerateAttribute(kAttachmentAttribute, TextRange { 0, storage.length() },
        [&](const std::optional<AttributeValue>& value, TextRange range, bool&) {
            const auto image = value ? value->as<ImageAttachment>() : nullptr;
            if (image && taken.contains(image.get()))
                ranges.append(range);
        });
    if (!ranges.isEmpty())
        relayoutAttachments(ranges);
}

// Leaves the text's attributes as they are and redoes only layout and drawing. Ranges are expected
// in document order, because each is compared with the last merged one alone.
void EditorRendering::relayoutAttachments(QList<TextRange> ranges)
{
    const std::optional<ScrollAnchor> anchor = m_scrolling.scrollAnchor();
    const AttributedString& text = m_editor.storage().text();
    // Whole paragraphs, with the line feed before each, merged where they meet.
    QList<TextRange> merged;
    for (const TextRange range : ranges) {
        const TextRange paragraph = text.paragraphRange(range);
        const int start = std::max(0, paragraph.location - 1);
        const TextRange widened { start, paragraph.end() - start };
        // Paragraphs 0 to 10 and 10 to 25 widen to 0 to 10 and 9 to 25, which overlap and become 0
        // to 25. Two attachments in one paragraph collapse the same way.
        if (!merged.isEmpty() && merged.last().end() >= widened.location)
            merged.last() = merged.last().united(widened);
        else
            merged.append(widened);
    }
    EditorLayoutManager& layout = m_editor.layoutManager();
    for (const TextRange range : merged)
        layout.invalidateLayout(range);
    for (const TextRange range : merged)
        layout.invalidateDisplay(range);
    m_scrolling.restoreScroll(anchor);
    m_editor.textView()->viewport()->update();
}

// Diagram blocks -----------------------------------------------------------------------------

QList<TextRange> EditorRendering::diagramRanges(
    const std::function<bool(const DiagramMark&)>& predicate) const
{
    QList<TextRange> ranges;
    const TextStorage& storage = m_editor.storage();
    if (storage.length() == 0)
        return ranges;
    storage.text().enumerateAttribute(kDiagramAttribute, TextRange { 0, storage.length() },
        [&](const std::optional<AttributeValue>& value, TextRange range, bool&) {
            const auto mark = value ? value->as<DiagramMark>() : nullptr;
            if (mark && predicate(*mark))
                ranges.append(range);
        });
    return ranges;
}

void EditorRendering::containerWidthDidChange()
{
    // Measured against the width last styled for, so a change of half a unit or less does not
    // trigger a restyle.
    if (std::abs(m_editor.container().width() - m_editor.styler().containerWidth()) <= 0.5)
        return;
    cancel(m_widthTimer);
    m_widthTimer = m_clock.schedule(kWidthSettleMs, [self = QPointer(this)] {
        if (self)
            self->relayoutDiagrams();
    });
}

void EditorRendering::relayoutDiagrams()
{
    cancel(std::exchange(m_widthTimer, nullptr));
    const QList<TextRange> ranges = diagramRanges([](const DiagramMark&) { return true; });
    if (ranges.isEmpty()) {
        // With nothing to restyle, the styler still has to learn the new width, or the comparison
        // in containerWidthDidChange() would keep seeing a difference.
        m_styling.prepare();
        return;
    }
    const std::optional<ScrollAnchor> anchor = m_scrolling.scrollAnchor();
    m_styling.restyle(ranges);
    m_scrolling.restoreScroll(anchor);
}

std::optional<int> EditorRendering::focusedDiagram() const
{
    const AttributedString& text = m_editor.storage().text();
    const TextView* view = m_editor.textView();
    if (!m_editor.tracksDiagramFocus || text.isEmpty() || !view)
        return std::nullopt;
    const TextRange selection = view->selectedRange();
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
    // A bare caret needs no further checks. For a selection the last selected character is tested
    // too, at end() - 1 because the end is exclusive: 5 to 12 tests 5 and 11.
    if (!candidate || selection.isEmpty())
        return candidate;
    // A selection that leaves the block focuses nothing.
    if (blockID(blockInfo(text, selection.end() - 1)->leaf()) != candidate)
        return std::nullopt;
    // A wholly selected drawing is not expanded.
    if (m_editor.drawioRange(selection.location) == selection)
        return std::nullopt;
    return candidate;
}

void EditorRendering::updateDiagramFocus()
{
    if (!m_editor.tracksDiagramFocus || m_styling.isLoading() || m_editor.storage().length() == 0)
        return;
    BlockStyler& styler = m_editor.styler();
    const std::optional<int> focused = focusedDiagram();
    const std::optional<int> previous = styler.expandedDiagram();
    if (focused == previous)
        return;
    // Both blocks are restyled in one pass, the one that collapses and the one that expands, so
    // the scroll position is corrected once.
    const QList<TextRange> ranges = diagramRanges([&](const DiagramMark& mark) {
        return mark.group() == previous || mark.group() == focused;
    });
    if (ranges.isEmpty()) {
        // Stored directly as no restyle follows; the next call then finds focus unchanged and
        // returns early.
        styler.setExpandedDiagram(focused);
        return;
    }
    // Above the affected blocks the first visible line stays, below them the caret's line.
    TextView* view = m_editor.textView();
    const TextRange selection = view->selectedRange();
    std::optional<ScrollAnchor> anchor;
    // A caret inside an affected block counts as above. If the last range ends at 120, a caret at
    // 80 keeps the first visible line, while one at 200 keeps its own line, falling back to the
    // first visible line when it has no anchor.
    if (selection.location < ranges.last().end())
        anchor = m_scrolling.scrollAnchor();
    else
        anchor = m_scrolling.caretAnchor() ? m_scrolling.caretAnchor() : m_scrolling.scrollAnchor();
    m_styling.restyle(ranges);
    m_scrolling.restoreScroll(anchor);
    if (focused) {
        // The caret comes into view first; the preview is revealed second and so has the last word
        // on the scroll position.
        view->scrollRangeToVisible(selection);
        revealFocusedPreview();
    }
    view->viewport()->update();
}

void EditorRendering::revealFocusedPreview()
{
    const std::optional<int> expanded = m_editor.styler().expandedDiagram();
    const int length = m_editor.storage().length();
    TextView* view = m_editor.textView();
    if (!expanded || length == 0 || !view->window()->isVisible())
        return;
    // A caret at the very end has no character to read the attribute from, so with length 50 a
    // caret at 50 looks at 49.
    const int caret = std::min(view->selectedRange().location, length - 1);
    TextRange markRange;
    const std::optional<AttributeValue> value = m_editor.storage().text().attribute(
        kDiagramAttribute, caret, &markRange, TextRange { 0, length });
    const auto mark = value ? value->as<DiagramMark>() : nullptr;
    if (!mark || mark->group() != *expanded)
        return;
    // The preview is drawn in the room the block's last line reserves below it.
    const qreal originY = view->textContainerOrigin().y();
    const qreal top = m_scrolling.lineTop(caret);
    const qreal bottom
        = m_editor.layoutManager().lineFragmentRect(markRange.end() - 1).bottom() + originY;
    const qreal height = bottom + 16 - top;
    const int viewportHeight = view->viewport()->height();
    // When caret line and preview cannot both fit, scrolling is left alone, since showing the
    // bottom would push the caret's line out of view.
    if (height <= 0 || height > viewportHeight)
        return;
    QScrollBar* bar = view->verticalScrollBar();
    // Moves by the least amount. With top 300, height 200 and a viewport of 400, a bar at 350 goes
    // back to 300, one at 50 goes on to 100, and one at 200 stays. Rounding down at the top and up
    // at the bottom avoids cutting off a fraction of a pixel.
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (top + height > bar->value() + viewportHeight)
        bar->setValue(int(std::ceil(top + height)) - viewportHeight);
}

} // namespace wendroft
