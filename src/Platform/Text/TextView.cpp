#include "Platform/Text/TextView.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/PaintContext.h"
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
    m_colors.background = palette().color(QPalette::Base);
    m_colors.selection = palette().color(QPalette::Highlight);
    m_colors.selection.setAlphaF(0.35f);
    m_colors.caret = palette().color(QPalette::Text);
    connect(&m_layoutManager, &LayoutManager::displayInvalidated, this,
        [this](const QRectF& rect) { m_damage.containerRect(rect); });
    connect(&m_layoutManager, &LayoutManager::usedRectChanged, this, [this] {
        m_scrolling.updateScrollBars();
        m_idleLayout.schedule();
    });
    connect(&m_storage, &TextStorage::didProcessEditing, this, [this](const TextStorageEdit& edit) {
        m_marks.adjust(edit);
        m_idleLayout.noteEdit();
        m_idleLayout.schedule();
    });
    m_typing.refresh();
    m_scrolling.updateScrollBars();
    m_idleLayout.schedule();
    // After the view's own handlers: screen readers hear of an edit once the view has taken it.
    new TextViewAccessibility(*this);
}

TextView::~TextView()
{
    setUndoManager(nullptr);
    m_container.setTextView(nullptr);
}

// Geometry ---------------------------------------------------------------------------------

QPointF TextView::textContainerOrigin() const
{
    const qreal free = viewport()->width() - m_container.width();
    const QSizeF inset = m_geometry.textContainerInset();
    return { std::max(inset.width(), std::floor(free * 0.5)) - horizontalScrollBar()->value(),
        inset.height() };
}

void TextView::setTextContainerInset(QSizeF inset)
{
    m_geometry.setTextContainerInset(inset);
    m_scrolling.updateScrollBars();
    viewport()->update();
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_findBar.layout();
    m_scrolling.updateScrollBars();
}

void TextView::scrollContentsBy(int, int)
{
    viewport()->update();
    m_marks.scheduleSpellCheck();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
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
    m_undoRecording.selectionSet(selection, followsEdit);
    m_mover.setGoalX(std::nullopt);
    if (selection == m_selection)
        return;
    const TextSelection old = m_selection;
    m_selection = selection;
    m_typing.refresh();
    m_damage.selection(old);
    m_damage.selection(m_selection);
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

// Appearance and painting ------------------------------------------------------------------

void TextView::setBackgroundColor(const QColor& color)
{
    m_colors.background = color;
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
    const QRectF rect = m_geometry.caretRect();
    painter.fillRect(QRectF(std::round(rect.x()), rect.y(), 2, rect.height()), m_colors.caret);
}

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRectF dirty = event->rect();
    painter.fillRect(dirty, m_colors.background);
    drawBackground(painter, dirty);
    PaintContext context;
    context.origin = textContainerOrigin() - QPointF(0, m_scrolling.offset());
    if (!m_selection.isEmpty())
        context.selection = m_selection.range();
    context.selectionColor = m_colors.selection;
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
    m_damage.range(m_selection.range());
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    finishComposition();
    QAbstractScrollArea::focusOutEvent(event);
    m_caretBlink.stop();
}

} // namespace wendroft
