#include "Platform/Text/TextView.h"

#include "Platform/Text/CaretNavigator.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/PaintContext.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextViewAccessible.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace wendroft {

namespace {

// Room kept beside a wide table's right edge, and beside the caret when scrolling sideways to it.
constexpr qreal kSidewaysMargin = 24;

LayoutManager::Affinity layoutAffinity(SelectionAffinity affinity)
{
    return affinity == SelectionAffinity::Upstream ? LayoutManager::Affinity::Upstream
                                                   : LayoutManager::Affinity::Downstream;
}

} // namespace

TextView::TextView(
    TextStorage& storage, LayoutManager& layoutManager, TextContainer& container, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_storage(storage)
    , m_layoutManager(layoutManager)
    , m_container(container)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Only a table wider than the column scrolls the view sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(20);
    m_container.setTablesMayOverflow(true);
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);
    verticalScrollBar()->setSingleStep(20);
    m_container.setTextView(this);
    m_backgroundColor = palette().color(QPalette::Base);
    m_selectionColor = palette().color(QPalette::Highlight);
    m_selectionColor.setAlphaF(0.35f);
    m_caretColor = palette().color(QPalette::Text);
    connect(&m_layoutManager, &LayoutManager::displayInvalidated, this,
        &TextView::onDisplayInvalidated);
    connect(&m_layoutManager, &LayoutManager::usedRectChanged, this, [this] {
        updateScrollBars();
        m_idleLayout.schedule();
    });
    connect(&m_storage, &TextStorage::didProcessEditing, this, [this](const TextStorageEdit& edit) {
        m_marks.adjust(edit);
        m_idleLayout.noteEdit();
        m_idleLayout.schedule();
    });
    refreshTypingAttributes();
    updateScrollBars();
    m_idleLayout.schedule();
    // After the view's own handlers: screen readers hear of an edit once the view has taken it.
    new TextViewAccessibility(*this);
}

TextView::~TextView()
{
    if (m_undo)
        m_undo->setTarget(nullptr);
    m_container.setTextView(nullptr);
}

void TextView::setUndoManager(UndoManager* undo)
{
    if (m_undo)
        m_undo->setTarget(nullptr);
    m_undo = undo;
    if (m_undo)
        m_undo->setTarget(this);
}

// Geometry ---------------------------------------------------------------------------------

QPointF TextView::textContainerOrigin() const
{
    const qreal free = viewport()->width() - m_container.width();
    return { std::max(m_inset.width(), std::floor(free * 0.5)) - horizontalScrollBar()->value(),
        m_inset.height() };
}

void TextView::setTextContainerInset(QSizeF inset)
{
    m_inset = inset;
    updateScrollBars();
    viewport()->update();
}

QPointF TextView::containerPointFromViewport(QPointF point) const
{
    return point + QPointF(0, scrollOffset()) - textContainerOrigin();
}

QRectF TextView::viewportRectFromContainer(const QRectF& rect) const
{
    return rect.translated(textContainerOrigin() - QPointF(0, scrollOffset()));
}

qreal TextView::scrollOffset() const
{
    return verticalScrollBar()->value() + m_idleLayout.scrollFraction();
}

QRectF TextView::visibleContainerRect() const
{
    return QRectF(containerPointFromViewport({ 0, 0 }), QSizeF(viewport()->size()));
}

int TextView::insertionIndexForViewportPoint(QPointF point) const
{
    return m_layoutManager.insertionIndexForPoint(containerPointFromViewport(point));
}

void TextView::updateScrollBars()
{
    const qreal height
        = textContainerOrigin().y() + m_layoutManager.documentHeight() + m_inset.height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
    // Sideways as far as the right edge of the widest table that reaches past the column.
    QScrollBar* sideways = horizontalScrollBar();
    const qreal overflow = m_layoutManager.usedWidth() - m_container.width();
    const qreal right = textContainerOrigin().x() + sideways->value() + m_container.width()
        + overflow + kSidewaysMargin;
    sideways->setPageStep(viewport()->width());
    sideways->setRange(
        0, overflow > 0 ? std::max(0, int(std::ceil(right)) - viewport()->width()) : 0);
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_findBar.layout();
    updateScrollBars();
}

void TextView::scrollContentsBy(int, int)
{
    viewport()->update();
    m_marks.scheduleSpellCheck();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QRectF TextView::caretContainerRect(int index, SelectionAffinity affinity) const
{
    return m_layoutManager.insertionRect(index, layoutAffinity(affinity));
}

QRectF TextView::caretRect() const
{
    QRectF rect = hasMarkedText()
        ? m_layoutManager.preeditInsertionRect(std::max(0, preedit().cursor))
        : QRectF();
    if (rect.isNull())
        rect = caretContainerRect(m_selection.head, m_selection.affinity);
    rect = viewportRectFromContainer(rect);
    rect.setWidth(std::max<qreal>(1, rect.width()));
    return rect;
}

void TextView::scrollRangeToVisible(TextRange range)
{
    range = range.clamped(m_storage.length());
    QRectF target = caretContainerRect(range.location, SelectionAffinity::Downstream);
    if (!range.isEmpty()) {
        const QRectF end = caretContainerRect(range.end(), SelectionAffinity::Upstream);
        if (end.bottom() - target.top() <= viewport()->height())
            target = target.united(end);
    }
    const qreal top = target.top() + textContainerOrigin().y();
    const qreal bottom = target.bottom() + textContainerOrigin().y();
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(int(std::ceil(bottom)) - viewport()->height());
    const qreal left = target.left() + textContainerOrigin().x();
    const qreal right = target.right() + textContainerOrigin().x();
    QScrollBar* sideways = horizontalScrollBar();
    if (left < 0)
        sideways->setValue(sideways->value() + int(std::floor(left - kSidewaysMargin)));
    else if (right > viewport()->width())
        sideways->setValue(
            sideways->value() + int(std::ceil(right - viewport()->width() + kSidewaysMargin)));
}

// Damage -----------------------------------------------------------------------------------

void TextView::damageContainerRect(const QRectF& rect)
{
    if (rect.isNull())
        return;
    // Clipped to the viewport first: a rect "to the end of the text" may not fit an int rect.
    const QRectF damage = viewportRectFromContainer(rect)
                              .adjusted(-2, -1, 2, 1)
                              .intersected(QRectF(viewport()->rect()));
    if (!damage.isEmpty())
        viewport()->update(damage.toAlignedRect());
}

void TextView::onDisplayInvalidated(const QRectF& rect)
{
    damageContainerRect(rect);
}

void TextView::damageRange(TextRange range)
{
    const TextRange visible = m_layoutManager.glyphRangeForBoundingRect(visibleContainerRect());
    const TextRange part = range.intersection(visible);
    if (part.isEmpty())
        return;
    for (const QRectF& rect : m_layoutManager.enclosingRects(part))
        damageContainerRect(rect);
}

void TextView::damageSelection(const TextSelection& selection)
{
    if (selection.isEmpty())
        damageContainerRect(caretContainerRect(selection.head, selection.affinity));
    else
        damageRange(selection.range());
}

// Selection --------------------------------------------------------------------------------

TextSelection TextView::clampedSelection(TextSelection selection) const
{
    const int length = m_storage.length();
    selection.anchor = std::clamp(selection.anchor, 0, length);
    selection.head = std::clamp(selection.head, 0, length);
    return selection;
}

void TextView::setSelection(TextSelection selection, SelectionReason reason)
{
    selection = clampedSelection(selection);
    const bool followsEdit
        = reason == SelectionReason::Edit || reason == SelectionReason::Programmatic;
    if (reason != SelectionReason::Edit)
        breakUndoCoalescing();
    if (m_selectionFollowsEdit && followsEdit && m_undo)
        m_undo->noteSelectionAfterChange(selection);
    if (!followsEdit)
        m_selectionFollowsEdit = false;
    m_mover.setGoalX(std::nullopt);
    if (selection == m_selection)
        return;
    const TextSelection old = m_selection;
    m_selection = selection;
    refreshTypingAttributes();
    damageSelection(old);
    damageSelection(m_selection);
    m_caretBlink.restart();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    emit selectionChanged();
}

void TextView::setSelectedRange(TextRange range, SelectionReason reason)
{
    setSelection(TextSelection::of(range), reason);
}

void TextView::selectAll()
{
    setSelection({ 0, m_storage.length() }, SelectionReason::Navigation);
}

TextRange TextView::selectionRange(TextRange proposed, SelectionGranularity granularity) const
{
    const AttributedString& text = m_storage.text();
    proposed = proposed.clamped(text.length());
    switch (granularity) {
    case SelectionGranularity::Character:
        return proposed;
    case SelectionGranularity::Word: {
        TextRange range = CaretNavigator::wordRange(text, proposed.location);
        if (!proposed.isEmpty())
            range = range.united(CaretNavigator::wordRange(text, proposed.end() - 1));
        return range;
    }
    case SelectionGranularity::Paragraph:
        return text.paragraphRange(proposed);
    }
    return proposed;
}

// Appearance and painting ------------------------------------------------------------------

void TextView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    viewport()->update();
}

bool TextView::isDarkAppearance() const
{
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

void TextView::drawBackground(QPainter&, const QRectF&)
{ }

void TextView::drawOverlays(QPainter&, const QRectF&)
{ }

void TextView::drawCaret(QPainter& painter)
{
    const QRectF rect = caretRect();
    painter.fillRect(QRectF(std::round(rect.x()), rect.y(), 2, rect.height()), m_caretColor);
}

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRectF dirty = event->rect();
    painter.fillRect(dirty, m_backgroundColor);
    drawBackground(painter, dirty);
    PaintContext context;
    context.origin = textContainerOrigin() - QPointF(0, scrollOffset());
    if (!m_selection.isEmpty())
        context.selection = m_selection.range();
    context.selectionColor = m_selectionColor;
    context.darkAppearance = isDarkAppearance();
    context.devicePixelRatio = devicePixelRatioF();
    m_layoutManager.draw(painter, dirty, context);
    m_marks.paint(painter, dirty);
    drawOverlays(painter, dirty);
    const bool caretShown = hasMarkedText() ? preedit().cursor >= 0 : m_selection.isEmpty();
    if (hasFocus() && m_caretBlink.isShown() && caretShown)
        drawCaret(painter);
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_caretBlink.restart();
    damageRange(m_selection.range());
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    finishComposition();
    QAbstractScrollArea::focusOutEvent(event);
    m_caretBlink.stop();
}

// Typing attributes ------------------------------------------------------------------------

// Typing continues the look of the character before the caret; at a paragraph's start, of the
// character at it.
void TextView::refreshTypingAttributes()
{
    const AttributedString& text = m_storage.text();
    if (text.isEmpty())
        return;
    const int at = m_selection.range().location;
    const TextRange content = CaretNavigator::paragraphContent(text, at);
    const int source = at > content.location ? at - 1 : std::min(at, text.length() - 1);
    m_typingAttributes = text.attributes(source);
    m_typingAttributes.remove(kAttachmentAttribute);
}

} // namespace wendroft
