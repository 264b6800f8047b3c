#include "Platform/Text/TextView.h"

#include "Platform/Text/CaretNavigator.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace wendroft {

namespace {

bool isVertical(TextMovement movement)
{
    return movement == TextMovement::LineUp || movement == TextMovement::LineDown
        || movement == TextMovement::PageUp || movement == TextMovement::PageDown;
}

struct Binding
{
    QKeySequence::StandardKey key;
    TextMovement movement;
    bool extend;
};

constexpr Binding kMovementBindings[] = {
    { QKeySequence::MoveToPreviousChar, TextMovement::CharacterBackward, false },
    { QKeySequence::MoveToNextChar, TextMovement::CharacterForward, false },
    { QKeySequence::MoveToPreviousWord, TextMovement::WordBackward, false },
    { QKeySequence::MoveToNextWord, TextMovement::WordForward, false },
    { QKeySequence::MoveToPreviousLine, TextMovement::LineUp, false },
    { QKeySequence::MoveToNextLine, TextMovement::LineDown, false },
    { QKeySequence::MoveToStartOfLine, TextMovement::LineStart, false },
    { QKeySequence::MoveToEndOfLine, TextMovement::LineEnd, false },
    { QKeySequence::MoveToStartOfBlock, TextMovement::ParagraphStart, false },
    { QKeySequence::MoveToEndOfBlock, TextMovement::ParagraphEnd, false },
    { QKeySequence::MoveToPreviousPage, TextMovement::PageUp, false },
    { QKeySequence::MoveToNextPage, TextMovement::PageDown, false },
    { QKeySequence::MoveToStartOfDocument, TextMovement::DocumentStart, false },
    { QKeySequence::MoveToEndOfDocument, TextMovement::DocumentEnd, false },
    { QKeySequence::SelectPreviousChar, TextMovement::CharacterBackward, true },
    { QKeySequence::SelectNextChar, TextMovement::CharacterForward, true },
    { QKeySequence::SelectPreviousWord, TextMovement::WordBackward, true },
    { QKeySequence::SelectNextWord, TextMovement::WordForward, true },
    { QKeySequence::SelectPreviousLine, TextMovement::LineUp, true },
    { QKeySequence::SelectNextLine, TextMovement::LineDown, true },
    { QKeySequence::SelectStartOfLine, TextMovement::LineStart, true },
    { QKeySequence::SelectEndOfLine, TextMovement::LineEnd, true },
    { QKeySequence::SelectStartOfBlock, TextMovement::ParagraphStart, true },
    { QKeySequence::SelectEndOfBlock, TextMovement::ParagraphEnd, true },
    { QKeySequence::SelectPreviousPage, TextMovement::PageUp, true },
    { QKeySequence::SelectNextPage, TextMovement::PageDown, true },
    { QKeySequence::SelectStartOfDocument, TextMovement::DocumentStart, true },
    { QKeySequence::SelectEndOfDocument, TextMovement::DocumentEnd, true },
};

constexpr QKeySequence::StandardKey kEditingKeys[] = {
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::Copy,
    QKeySequence::Cut,
    QKeySequence::Paste,
    QKeySequence::SelectAll,
    QKeySequence::Delete,
    QKeySequence::Backspace,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteEndOfLine,
    QKeySequence::InsertParagraphSeparator,
    QKeySequence::InsertLineSeparator,
};

} // namespace

void TextView::moveSelection(TextMovement movement, bool extend)
{
    const TextSelection next = moved(movement, extend);
    const std::optional<qreal> goal = m_goalX;
    setSelection(next, SelectionReason::Navigation);
    if (isVertical(movement))
        m_goalX = goal;
    scrollRangeToVisible({ m_selection.head, 0 });
}

// Where a movement takes the selection. Without extension a selection collapses to the edge in
// the direction of travel before character moves.
TextSelection TextView::moved(TextMovement movement, bool extend)
{
    const AttributedString& text = m_storage.text();
    const TextRange range = m_selection.range();
    const bool collapse = !extend && !m_selection.isEmpty();
    const int head = m_selection.head;
    int target = head;
    SelectionAffinity affinity = SelectionAffinity::Downstream;
    switch (movement) {
    case TextMovement::CharacterBackward:
        target = collapse ? range.location : CaretNavigator::previousCharacter(text, head);
        break;
    case TextMovement::CharacterForward:
        target = collapse ? range.end() : CaretNavigator::nextCharacter(text, head);
        break;
    case TextMovement::WordBackward:
        target = CaretNavigator::previousWordStart(text, collapse ? range.location : head);
        break;
    case TextMovement::WordForward:
        target = CaretNavigator::nextWordEnd(text, collapse ? range.end() : head);
        break;
    case TextMovement::LineStart:
        target = lineAt(collapse ? range.location : head, m_selection.affinity).range.location;
        break;
    case TextMovement::LineEnd: {
        const TextRange line = lineAt(collapse ? range.end() : head, m_selection.affinity).range;
        target = line.end();
        if (target > line.location && isParagraphEndAt(target - 1))
            --target;
        else if (target < text.length())
            affinity = SelectionAffinity::Upstream;
        break;
    }
    case TextMovement::ParagraphStart:
        target = CaretNavigator::paragraphContent(text, collapse ? range.location : head).location;
        break;
    case TextMovement::ParagraphEnd:
        target = CaretNavigator::paragraphContent(text, collapse ? range.end() : head).end();
        break;
    case TextMovement::LineUp:
    case TextMovement::LineDown:
    case TextMovement::PageUp:
    case TextMovement::PageDown:
        return movedVertically(movement, extend);
    case TextMovement::DocumentStart:
        target = 0;
        break;
    case TextMovement::DocumentEnd:
        target = text.length();
        break;
    }
    if (extend)
        return { m_selection.anchor, target, affinity };
    return TextSelection::caret(target, affinity);
}

// Up and down keep the x where the run of vertical moves began; a page moves by the height of
// the viewport and scrolls with it.
TextSelection TextView::movedVertically(TextMovement movement, bool extend)
{
    const bool down = movement == TextMovement::LineDown || movement == TextMovement::PageDown;
    const bool byPage = movement == TextMovement::PageUp || movement == TextMovement::PageDown;
    const TextRange range = m_selection.range();
    const int from = extend || m_selection.isEmpty() ? m_selection.head
                                                     : (down ? range.end() : range.location);
    const SelectionAffinity fromAffinity
        = from == m_selection.head ? m_selection.affinity : SelectionAffinity::Downstream;
    const QRectF caret = caretContainerRect(from, fromAffinity);
    if (!m_goalX)
        m_goalX = caret.x();
    const Line line = lineAt(from, fromAffinity);
    const qreal page = viewport()->height();
    qreal y;
    if (byPage)
        y = caret.center().y() + (down ? page : -page);
    else
        y = down ? line.rect.bottom() + 0.5 : line.rect.top() - 0.5;
    int target;
    SelectionAffinity affinity = SelectionAffinity::Downstream;
    if (y < 0) {
        target = 0;
    } else if (y >= m_layoutManager.documentHeight()) {
        target = m_storage.length();
    } else {
        target = m_layoutManager.insertionIndexForPoint({ *m_goalX, y });
        if (target > 0 && !lineAt(target, SelectionAffinity::Downstream).rect.contains(*m_goalX, y)
            && lineAt(target, SelectionAffinity::Upstream).rect.contains(*m_goalX, y))
            affinity = SelectionAffinity::Upstream;
    }
    if (byPage) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + int(down ? page : -page));
    }
    if (extend)
        return { m_selection.anchor, target, affinity };
    return TextSelection::caret(target, affinity);
}

bool TextView::isParagraphEndAt(int index) const
{
    const QString& text = m_storage.string();
    return index >= 0 && index < text.size() && text.at(index) == QLatin1Char('\n');
}

// Modelled on Qt's own rule for line edits: format characters (ZWNJ, soft hyphen), private-use
// characters and astral characters are text; Ctrl chords are not, AltGr is.
bool TextView::isAcceptableInput(const QKeyEvent& event)
{
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const char32_t c = text.toUcs4().value(0);
    if (QChar::category(c) == QChar::Other_Format || QChar::category(c) == QChar::Other_PrivateUse)
        return true;
    return QChar::isPrint(c);
}

bool TextView::handleKeyBinding(QKeyEvent* event)
{
    for (const Binding& binding : kMovementBindings) {
        if (event->matches(binding.key)) {
            moveSelection(binding.movement, binding.extend);
            return true;
        }
    }
    const auto matches = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    if (matches(QKeySequence::Undo))
        undo();
    else if (matches(QKeySequence::Redo))
        redo();
    else if (matches(QKeySequence::Copy))
        copy();
    else if (matches(QKeySequence::Cut))
        cut();
    else if (matches(QKeySequence::Paste))
        paste();
    else if (matches(QKeySequence::SelectAll))
        selectAll();
    else if (matches(QKeySequence::DeleteStartOfWord))
        deleteWordBackward();
    else if (matches(QKeySequence::DeleteEndOfWord))
        deleteWordForward();
    else if (matches(QKeySequence::DeleteEndOfLine))
        deleteToEndOfLine();
    else if (matches(QKeySequence::Delete))
        deleteForward();
    else if (matches(QKeySequence::Backspace) || event->key() == Qt::Key_Backspace)
        deleteBackward();
    else if (matches(QKeySequence::InsertLineSeparator))
        insertLineBreak();
    else if (matches(QKeySequence::InsertParagraphSeparator))
        insertNewline();
    else if (event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ControlModifier))
        insertTab();
    else if (event->key() == Qt::Key_Backtab)
        insertBacktab();
    else if (matches(QKeySequence::Find))
        performTextFinderAction(TextFinderAction::ShowFindInterface);
    else if (matches(QKeySequence::Replace))
        performTextFinderAction(TextFinderAction::ShowReplaceInterface);
    else if (matches(QKeySequence::FindNext))
        performTextFinderAction(TextFinderAction::NextMatch);
    else if (matches(QKeySequence::FindPrevious))
        performTextFinderAction(TextFinderAction::PreviousMatch);
    else
        return false;
    return true;
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    m_composition.noteKeyPress();
    if (handleKeyBinding(event)) {
        event->accept();
        return;
    }
    if (isAcceptableInput(*event)) {
        insertText(event->text());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool TextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool ours = isAcceptableInput(*key);
        for (const Binding& binding : kMovementBindings)
            ours = ours || key->matches(binding.key);
        for (const QKeySequence::StandardKey standard : kEditingKeys)
            ours = ours || key->matches(standard);
        if (ours) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Tab belongs to the text, not to focus traversal.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & Qt::ControlModifier)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

} // namespace wendroft
