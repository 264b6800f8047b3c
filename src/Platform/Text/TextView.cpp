/*
 * Turns widget events into calls on a set of helper objects and keeps the selection they share.
 * Key, mouse and input method events end up in the editing, mover, composition and mouse helpers.
 * Edits made through the view are framed by shouldChangeText and didChangeText, while selection
 * changes pass through setSelection. The storage and layout manager answer by signals, which the
 * constructor wires to marks, damage, scroll bars and idle layout. Painting reads that state and
 * changes none of the text.
 */
#include "Platform/Text/TextView.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/PaintContext.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextKeyBindings.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextViewAccessible.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace wendroft {

// The storage, layout manager and container are held by reference and not owned. The container
// must outlive the view, because the destructor still calls it.
TextView::TextView(
    TextStorage& storage, LayoutManager& layoutManager, TextContainer& container, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_storage(storage)
    , m_layoutManager(layoutManager)
    , m_container(container)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // A table wider than the column scrolls sideways on its own; the page never does.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_container.setTablesMayOverflow(true);
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);
    verticalScrollBar()->setSingleStep(20);
    m_container.setTextView(this);
    connect(&m_layoutManager, &LayoutManager::displayInvalidated, this,
        [this](const QRectF& rect) { m_damage.containerRect(rect); });
    // A new used rectangle changes how far the view can scroll, so the bars follow it before more
    // layout is scheduled.
    connect(&m_layoutManager, &LayoutManager::usedRectChanged, this, [this] {
        m_scrolling.updateScrollBars();
        m_idleLayout.schedule();
    });
    // This runs once for each processed batch, whoever made the edit, so changes that bypass the
    // view's commands still move the marks. The edit's range is in coordinates after the batch.
    connect(&m_storage, &TextStorage::didProcessEditing, this, [this](const TextStorageEdit& edit) {
        m_marks.adjust(edit);
        m_idleLayout.noteEdit();
        m_idleLayout.schedule();
    });
    // No signal has fired yet for text that was already in the storage, so the first state is set
    // up by hand.
    m_typing.refresh();
    m_scrolling.updateScrollBars();
    m_idleLayout.schedule();
    // After the view's own handlers: screen readers hear of an edit once the view has taken it.
    new TextViewAccessibility(*this);
}

TextView::~TextView()
{
    // Both links are cut in the body, while the helper members still exist; members are destroyed
    // only after it ends.
    m_undoRecording.setManager(nullptr);
    m_container.setTextView(nullptr);
}

// Geometry ---------------------------------------------------------------------------------

QPointF TextView::textContainerOrigin() const
{
    // Centres the column but never lets it start left of the inset. With a viewport of 1001 and a
    // container of 600, free is 401 and the origin 200; with a viewport of 610, free is 10, and an
    // inset of 20 wins over 5. Only sideways scrolling is taken off here; paintEvent subtracts the
    // vertical offset.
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
    m_find.barSlot().layout();
    m_scrolling.updateScrollBars();
}

void TextView::wheelEvent(QWheelEvent* event)
{
    // A table under the wheel gets the first chance. Accepting the event keeps it from passing on
    // to the parent widget as well.
    if (m_scrolling.scrollTableByWheel(*event))
        event->accept();
    else
        QAbstractScrollArea::wheelEvent(event);
}

void TextView::scrollContentsBy(int dx, int dy)
{
    // The caret keeps its index but moves on screen, so the input method is told its new
    // rectangle; otherwise its popup would stay at the old place.
    redrawScrolled(dx, dy);
    m_marks.scheduleSpellCheck();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TextView::redrawScrolled(int, int)
{
    viewport()->update();
}

// Selection --------------------------------------------------------------------------------

TextSelection TextView::clampedSelection(TextSelection selection) const
{
    // Each end is clamped by itself, so the direction survives: in a text of length 10, anchor 12
    // and head 4 become 10 and 4.
    const int length = m_storage.length();
    selection.anchor = std::clamp(selection.anchor, 0, length);
    selection.head = std::clamp(selection.head, 0, length);
    return selection;
}

void TextView::setSelection(TextSelection selection, SelectionReason reason)
{
    selection = clampedSelection(selection);
    // A programmatic change counts as following an edit for the undo record, yet it still ends the
    // typing group below; only Edit leaves the group open.
    const bool followsEdit
        = reason == SelectionReason::Edit || reason == SelectionReason::Programmatic;
    if (reason != SelectionReason::Edit)
        m_undoRecording.breakCoalescing();
    // The undo record and goal x are updated before the equality test, so a click on the caret's
    // present place also ends a typing group. Code that keeps a goal x over several moves must set
    // it again after this call.
    m_undoRecording.selectionSet(selection, followsEdit);
    m_mover.setGoalX(std::nullopt);
    if (selection == m_selection)
        return;
    // Both the old and new selections are damaged, the first to erase its highlight and the second
    // to draw it. The signal comes last, when receivers can read the new state.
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

void TextView::moveSelection(TextMovement movement, bool extend)
{
    m_mover.move(movement, extend);
}

// Editing ----------------------------------------------------------------------------------

bool TextView::shouldChangeText(TextRange range, const std::optional<QString>&)
{
    // A refusal returns before anything is recorded, so the caller must then leave the text alone.
    // On success the call must precede the edit, while range still describes the old text.
    if (!m_editable)
        return false;
    m_undoRecording.willChange(range, m_selection);
    return true;
}

void TextView::didChangeText()
{
    // Closes what shouldChangeText opened, so the two calls must pair up. Listeners to textChanged
    // run after the record, scroll bars and find matches are up to date.
    m_undoRecording.didChange(m_selection);
    m_scrolling.updateScrollBars();
    m_marks.refreshFindMatches();
    m_marks.scheduleSpellCheck();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    emit textChanged();
}

void TextView::insertText(const QString& text, std::optional<TextRange> replacementRange)
{
    m_editing.insertText(text, replacementRange);
}

void TextView::insertNewline()
{
    // Goes through the virtual insertText, so a subclass's rules for typed text apply here too, as
    // they do for line breaks and tabs.
    insertText(QStringLiteral("\n"));
}

void TextView::insertLineBreak()
{
    // U+2028 is Unicode's line separator, a different character from the newline that
    // insertNewline puts in.
    insertText(QString(QChar(0x2028)));
}

void TextView::insertTab()
{
    insertText(QStringLiteral("\t"));
}

// Does nothing by default; a subclass can give it a meaning.
void TextView::insertBacktab()
{ }

void TextView::deleteBackward()
{
    m_editing.deleteBackward();
}

void TextView::deleteForward()
{
    m_editing.deleteForward();
}

// This and the five deletions after it that go by word, line or paragraph differ only in the
// movement handed to deleteByMovement.
void TextView::deleteWordBackward()
{
    m_editing.deleteByMovement(TextMovement::WordBackward);
}

void TextView::deleteWordForward()
{
    m_editing.deleteByMovement(TextMovement::WordForward);
}

void TextView::deleteToBeginningOfLine()
{
    m_editing.deleteByMovement(TextMovement::LineStart);
}

void TextView::deleteToEndOfLine()
{
    m_editing.deleteByMovement(TextMovement::LineEnd);
}

void TextView::deleteToBeginningOfParagraph()
{
    m_editing.deleteByMovement(TextMovement::ParagraphStart);
}

void TextView::deleteToEndOfParagraph()
{
    m_editing.deleteByMovement(TextMovement::ParagraphEnd);
}

bool TextView::replaceCharacters(TextRange range, const AttributedString& text, TextSelection after)
{
    return m_editing.replaceCharacters(range, text, after);
}

void TextView::undo()
{
    // The composition's text is not in the storage until committed, so it is settled before
    // history is touched. This happens even when there is no undo manager.
    m_composition.finish();
    if (UndoManager* undo = m_undoRecording.manager())
        undo->undo();
}

void TextView::redo()
{
    m_composition.finish();
    if (UndoManager* undo = m_undoRecording.manager())
        undo->redo();
}

// Input method -----------------------------------------------------------------------------

void TextView::setMarkedText(const Preedit& preedit, std::optional<TextRange>)
{
    // The replacement range is ignored here. The storage does not change, so only the cursor
    // rectangle is reported to the input method.
    m_composition.show(preedit);
    m_caretBlink.restart();
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TextView::unmarkText()
{
    if (m_composition.clear())
        m_caretBlink.restart();
}

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    m_composition.handleEvent(*event);
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The composition answers first; an empty optional means it has no answer and the base class
    // is asked.
    if (const std::optional<QVariant> answer = m_composition.query(query))
        return *answer;
    return QAbstractScrollArea::inputMethodQuery(query);
}

// Clipboard and drags ----------------------------------------------------------------------

void TextView::copy()
{
    m_pasteboard.copy();
}

void TextView::cut()
{
    m_pasteboard.cut();
}

void TextView::paste()
{
    m_pasteboard.paste();
}

QMimeData* TextView::createMimeDataFromSelection() const
{
    return m_pasteboard.mimeDataFromSelection();
}

bool TextView::canInsertFromMimeData(const QMimeData& data) const
{
    return TextPasteboard::canRead(data);
}

bool TextView::dropMimeData(const QMimeData& data, int index, bool moving)
{
    return m_drag.drop(data, index, moving);
}

// Marks ------------------------------------------------------------------------------------

bool TextView::shouldMarkMisspelling(TextRange) const
{
    // The marks helper reaches this through a lambda that makes a virtual call, so an override
    // takes effect without further wiring.
    return true;
}

// Appearance and painting ------------------------------------------------------------------

bool TextView::isDarkAppearance() const
{
    // Exactly 0.5 counts as light.
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

void TextView::drawBackground(QPainter&, const QRectF&)
{ }

void TextView::drawOverlays(QPainter&, const QRectF&)
{ }

void TextView::drawCaret(QPainter& painter)
{
    const QRectF rect = m_geometry.caretRect();
    painter.save();
    // A caret in a table cell is clipped to the cell's box, so it does not show outside when the
    // table is scrolled sideways. Intersecting keeps any clip already set, and save and restore
    // confine the change to the caret.
    if (const auto box = m_layoutManager.tableScroller().cellClipRect(m_selection.range().location))
        painter.setClipRect(m_geometry.viewportRectFromContainer(*box), Qt::IntersectClip);
    // Rounding x puts the bar on whole units: 10.4 gives a bar from 10 to 12.
    painter.fillRect(QRectF(std::round(rect.x()), rect.y(), 2, rect.height()), m_colors.caret());
    painter.restore();
}

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRectF dirty = event->rect();
    painter.fillRect(dirty, m_colors.background());
    drawBackground(painter, dirty);
    PaintContext context;
    // The origin is in document coordinates, so the vertical scroll is taken off here: a top inset
    // of 20 scrolled by 300 gives y = -280.
    context.origin = textContainerOrigin() - QPointF(0, m_scrolling.offset());
    if (!m_selection.isEmpty())
        context.selection = m_selection.range();
    context.selectionColor = m_colors.selection();
    context.darkAppearance = isDarkAppearance();
    context.devicePixelRatio = devicePixelRatioF();
    m_layoutManager.draw(painter, dirty, context);
    m_marks.paint(painter, dirty);
    drawOverlays(painter, dirty);
    // During a composition the preedit's own cursor decides, and a negative one hides the caret.
    // Otherwise a caret is drawn only for an empty selection.
    const bool caretShown
        = m_composition.isActive() ? m_composition.preedit().cursor >= 0 : m_selection.isEmpty();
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
    // The composition is finished before the base class handles the loss of focus and before
    // blinking stops.
    m_composition.finish();
    QAbstractScrollArea::focusOutEvent(event);
    m_caretBlink.stop();
}

// Keys and the mouse -----------------------------------------------------------------------

void TextView::keyPressEvent(QKeyEvent* event)
{
    m_composition.noteKeyPress();
    // Bindings are tried before typed text, so a key that matches both acts as a command and
    // inserts nothing.
    if (TextKeyBindings::perform(*this, *event)) {
        event->accept();
        return;
    }
    if (TextKeyBindings::isTypedText(*event)) {
        insertText(event->text());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool TextView::event(QEvent* event)
{
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press instead of firing
    // a matching shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        if (TextKeyBindings::isClaimedByView(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Tab belongs to the text, not to focus traversal.
        auto* key = static_cast<QKeyEvent*>(event);
        // With Control held, the key goes on to the base class instead.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & Qt::ControlModifier)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    // A composition ends where it was shown, before the press moves the caret.
    m_composition.finish();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Clicks are counted before the subclass hook runs, so a press the hook takes still counts
    // towards a double or triple click.
    const int clicks = m_mouseSelection.countClick(*event);
    if (takeMouseDown(*event, clicks))
        return;
    m_mouseSelection.press(*event, clicks);
}

bool TextView::takeMouseDown(const QMouseEvent&, int)
{
    return false;
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so it is forwarded for countClick to see
    // that press.
    mousePressEvent(event);
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    switch (m_mouseSelection.move(*event)) {
    case MouseSelection::Move::StartsTextDrag:
        m_drag.start();
        break;
    case MouseSelection::Move::Selecting:
        break;
    case MouseSelection::Move::NotSelecting:
        QAbstractScrollArea::mouseMoveEvent(event);
        break;
    }
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    m_mouseSelection.release(*event);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    // The caller owns the menu. exec returns only once it has closed, so it can be deleted
    // straight after.
    QMenu* menu = menuForEvent(event);
    if (!menu)
        return;
    menu->exec(event->globalPos());
    delete menu;
}

QMenu* TextView::menuForEvent(QContextMenuEvent*)
{
    return nullptr;
}

} // namespace wendroft
