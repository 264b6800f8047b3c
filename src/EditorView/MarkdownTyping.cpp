/*
 * Routes typed text, compositions, Return and Tab to block operations or to the base text view,
 * depending on the leaf at the selection's start and how far the selection reaches. A divider or a
 * selection across blocks is deleted first, and typing goes on at the selection left behind, so
 * ranges are read again after such edits. If that deletion is refused, nothing is typed. The
 * typing style is prepared just before text goes in, once the final range is known. Calls
 * qualified with TextView:: go straight to the base class, past any override.
 */
#include "EditorView/MarkdownTyping.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Operations/InputRules.h"
#include "EditorView/BlockDeletion.h"
#include "EditorView/Drawings.h"
#include "EditorView/InlineMath.h"
#include "EditorView/InputRuleTrigger.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/TableCells.h"
#include "EditorView/ViewText.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QKeyEvent>

namespace wendroft {

namespace {

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

MarkdownTyping::MarkdownTyping(MarkdownTextView& view)
    : m_view(view)
{ }

void MarkdownTyping::insertText(const QString& text, std::optional<TextRange> replacementRange)
{
    // Has to be worked out before typing, which changes the selection.
    const bool replacing = !replacementRange.value_or(m_view.selectedRange()).isEmpty();
    const bool typedAtCaret = typeText(text, replacementRange) == Typed::AtCaret;
    const TextRange caret = m_view.selectedRange();
    TextViewWidgets* widgets = m_view.widgets();
    // The text is checked as well as the input, since typing may have been refused or an input
    // rule may have rewritten it. A "/" typed at 5 leaves the caret at 6, and the widgets are told
    // 5.
    if (widgets && text == QStringLiteral("/") && (!replacing || typedAtCaret) && caret.isEmpty()
        && caret.location > 0 && m_view.textStorage().string().at(caret.location - 1) == u'/')
        widgets->slashTyped(caret.location - 1);
}

MarkdownTyping::Typed MarkdownTyping::typeText(
    const QString& text, std::optional<TextRange> replacementRange)
{
    TextStorage& storage = m_view.textStorage();
    if (m_view.composition().isActive()) {
        // A composition ends: what it commits is one undo step of its own.
        m_view.undoRecording().breakCoalescing();
        m_view.TextView::insertText(text, replacementRange);
        m_view.undoRecording().breakCoalescing();
        return Typed::Otherwise;
    }
    if (replacementRange || storage.length() == 0) {
        if (hasLineBreak(text)) {
            // insertPlainText works on the selection and takes no range, so the range to replace
            // is selected first.
            if (replacementRange)
                m_view.setSelectedRange(*replacementRange);
            insertPlainText(text);
            return Typed::Otherwise;
        }
        m_view.typingStyle().prepare(replacementRange.value_or(m_view.selectedRange()));
        m_view.TextView::insertText(text, replacementRange);
        return Typed::Otherwise;
    }
    if (text.isEmpty())
        return Typed::Otherwise;
    if (hasLineBreak(text)) {
        insertPlainText(text);
        return Typed::Otherwise;
    }
    TextRange range = m_view.selectedRange();
    const ParagraphEntry para = m_view.doc().para(range.location);
    const bool onDivider = para.info->leaf().is<Leaf::Divider>();
    // A divider holds no typed text, so it is removed first. The edit moves the caret, and the old
    // location must not be used after it.
    if (range.isEmpty() && onDivider) {
        if (!m_view.edits().applyEditOrMove(EditorOps::deleteDivider(m_view.doc(), range.location)))
            return Typed::Otherwise;
        range = m_view.selectedRange();
    } else if (!range.isEmpty() && !onDivider && para.content.end() >= range.end()) {
        m_view.typingStyle().prepare(range);
        m_view.TextView::insertText(text);
        return Typed::Otherwise;
    } else if (!range.isEmpty()) {
        // A selection that starts on a divider is deleted whole, the divider with the rest.
        const auto after = deleteFirst(range);
        if (!after)
            return Typed::Otherwise;
        range = *after;
    }
    m_view.typingStyle().prepare(range);
    // The deletion above may leave something selected. The text then replaces it, and no input
    // rule is tried.
    if (!range.isEmpty()) {
        m_view.TextView::insertText(text);
        return Typed::Otherwise;
    }
    InputRuleTrigger rules(m_view);
    // Asked before the character goes in. Only a single UTF-16 unit can trigger a rule, so longer
    // input never does.
    const bool candidate = text.size() == 1 && rules.mayTrigger(text.front());
    if (text.size() <= QuietEdit::kTypingLimit)
        m_view.quietEdit().run([&] { m_view.TextView::insertText(text); });
    else
        m_view.TextView::insertText(text);
    // The rule runs after the quiet edit has ended, and only if the character went in as expected:
    // typed at 7, the caret must now stand at 8. Any other selection means the text is not what
    // the rule was asked about.
    if (candidate && m_view.selection() == TextSelection::caret(range.location + 1))
        rules.apply(text.front());
    return Typed::AtCaret;
}

// Marked text --------------------------------------------------------------------------------

void MarkdownTyping::setMarkedText(
    const Preedit& preedit, std::optional<TextRange> replacementRange)
{
    // The placeholder and the caret are brought up to date even when showing the marked text gave
    // up early. Restarting the blink keeps the caret solid while composing.
    showMarkedText(preedit, replacementRange);
    m_view.updatePlaceholder();
    m_view.smoothCaret().sync(SmoothCaret::Restart::Yes);
}

void MarkdownTyping::unmarkText()
{
    m_view.TextView::unmarkText();
    m_view.updatePlaceholder();
    m_view.smoothCaret().sync(SmoothCaret::Restart::Yes);
}

void MarkdownTyping::showMarkedText(
    const Preedit& preedit, std::optional<TextRange> replacementRange)
{
    // Once a composition is running its place has already been prepared, and an empty text has no
    // paragraph to look up, so both go straight to the base view.
    if (m_view.composition().isActive() || m_view.textStorage().length() == 0) {
        m_view.TextView::setMarkedText(preedit, replacementRange);
        return;
    }
    const TextRange range = replacementRange.value_or(m_view.selectedRange());
    const ParagraphEntry para = m_view.doc().para(range.location);
    const bool onDivider = para.info->leaf().is<Leaf::Divider>();
    if (range.isEmpty() && onDivider) {
        if (!m_view.edits().applyEditOrMove(EditorOps::deleteDivider(m_view.doc(), range.location)))
            return;
        // The given range counted positions from before the deletion. Without it the marked text
        // goes in at the selection the deletion left.
        replacementRange.reset();
    } else if (!range.isEmpty() && (onDivider || range.end() > para.content.end())) {
        if (!deleteFirst(range))
            return;
        replacementRange.reset();
    }
    m_view.typingStyle().prepare(replacementRange.value_or(m_view.selectedRange()));
    m_view.TextView::setMarkedText(preedit, replacementRange);
}

// Return and line breaks ---------------------------------------------------------------------

void MarkdownTyping::insertNewline()
{
    // A selected formula or drawing is opened for editing. This must come before the selection is
    // deleted, or Return would remove the very thing it should open.
    if (const std::optional<InlineMath::Hit> math = m_view.math().selected()) {
        m_view.math().edit(math->index);
        return;
    }
    // The drawing opens only if the selection covers exactly its range; a larger selection that
    // starts with a drawing is deleted like any other.
    if (const std::optional<TextRange> drawing
        = m_view.drawings().range(m_view.selectedRange().location);
        drawing && *drawing == m_view.selectedRange()) {
        m_view.drawings().edit(*drawing);
        return;
    }
    if (!m_view.selectedRange().isEmpty() && !BlockDeletion(m_view).deleteSelection())
        return;
    const int caret = m_view.selectedRange().location;
    // A block rule that matches takes the place of the usual new line. The caret was read after
    // the deletion above, so the rule sees the text as it is now.
    if (const std::optional<OpResult> rule = InputRules::blockOnReturn(m_view.doc(), caret)) {
        m_view.edits().applyEditOrMove(*rule);
        return;
    }
    if (m_view.textStorage().length() == 0)
        return;
    // Return in a table cell does not split it but goes through the operation for the cell below.
    const bool inCell = m_view.doc().para(caret).info->leaf().is<Leaf::Cell>();
    m_view.edits().applyEditOrMove(inCell ? EditorOps::cellBelow(m_view.doc(), caret)
                                          : EditorOps::newline(m_view.doc(), caret));
}

void MarkdownTyping::insertHardBreak()
{
    if (m_view.textStorage().length() == 0)
        return;
    const Leaf& leaf = m_view.doc().para(m_view.selectedRange().location).info->leaf();
    // Only paragraphs and table cells take a hard break here; in any other leaf Shift-Return acts
    // as Return. The leaf is looked at before the selection is deleted and not used afterwards, as
    // the edit may replace it.
    if (!leaf.is<Leaf::Cell>() && !leaf.is<Leaf::Paragraph>()) {
        m_view.insertNewline();
        return;
    }
    if (!m_view.selectedRange().isEmpty() && !BlockDeletion(m_view).deleteSelection())
        return;
    m_view.typingStyle().prepare(m_view.selectedRange());
    m_view.TextView::insertText(kHardBreakString);
}

bool MarkdownTyping::takeKey(const QKeyEvent& event)
{
    const bool isReturn = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // Masking leaves out the keypad modifier, so Shift with the keypad's Enter counts too. Shift
    // together with Control, Alt or Meta does not.
    const Qt::KeyboardModifiers held = event.modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!isReturn || held != Qt::ShiftModifier || m_view.composition().isActive())
        return false;
    insertHardBreak();
    return true;
}

// Plain text ---------------------------------------------------------------------------------

void MarkdownTyping::insertPlainText(const QString& input)
{
    // The split below looks for line feeds alone, so other line endings are converted first.
    const QString text = ViewText::withLineFeeds(input);
    TextRange range = m_view.selectedRange();
    if (!range.isEmpty() && !text.isEmpty()) {
        const ParagraphEntry para = m_view.doc().para(range.location);
        // The same test as in typeText: a selection inside one paragraph's content can be replaced
        // in place, while one that reaches further or starts on a divider is deleted by the block
        // operation first.
        const bool keep
            = range.end() <= para.content.end() && !para.info->leaf().is<Leaf::Divider>();
        if (!keep) {
            const auto after = deleteFirst(range);
            if (!after)
                return;
            range = *after;
        }
    }
    const QStringList lines = text.split(u'\n');
    if (m_view.textStorage().length() == 0)
        return;
    const Leaf& leaf = m_view.doc().para(range.location).info->leaf();
    // A single line is joined without any break added. In a cell, "a\nb" becomes one insertion
    // with a hard break between a and b, since a cell cannot be split into paragraphs.
    if (lines.size() == 1 || leaf.is<Leaf::Cell>()) {
        m_view.typingStyle().prepare(range);
        m_view.TextView::insertText(lines.join(kHardBreakString));
        return;
    }
    if (leaf.is<Leaf::Divider>())
        return;
    // insertLines takes a position, not a range, so what is still selected goes first and the
    // position is read again.
    if (!range.isEmpty()) {
        m_view.TextView::deleteBackward();
        range = m_view.selectedRange();
    }
    m_view.edits().applyEditOrMove(EditorOps::insertLines(m_view.doc(), range.location, lines));
}

// Tab ----------------------------------------------------------------------------------------

void MarkdownTyping::insertTab()
{
    if (m_view.textStorage().length() == 0)
        return;
    const TextRange range = m_view.selectedRange();
    const Leaf& leaf = m_view.doc().para(range.location).info->leaf();
    if (leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>()) {
        // At a caret Tab types four spaces; with a selection it indents the code by an operation
        // instead of replacing the selected text.
        if (range.isEmpty()) {
            m_view.typingStyle().prepare(range);
            m_view.TextView::insertText(QStringLiteral("    "));
        } else {
            m_view.edits().applyEditOrMove(
                EditorOps::indentCode(m_view.doc(), range, EditorOps::Indentation::Indent));
        }
        return;
    }
    if (leaf.is<Leaf::Cell>()) {
        // Tab in the last cell finds no next one and adds a row: from row 2 the new row gets index
        // 3, and its column 0 is the one asked for.
        if (const auto next = EditorOps::adjacentCell(
                m_view.doc(), range.location, EditorOps::Direction::Forward)) {
            TableCells(m_view).select(*next);
        } else if (const auto context = EditorOps::tableContext(m_view.doc(), range.location)) {
            // A new row is typed into from its start, as the next row would be.
            TableCells(m_view).addRow(*context, context->row + 1, 0);
        }
        return;
    }
    m_view.edits().applyEditOrMove(EditorOps::indent(m_view.doc(), range));
}

void MarkdownTyping::insertBacktab()
{
    if (m_view.textStorage().length() == 0)
        return;
    const TextRange range = m_view.selectedRange();
    const Leaf& leaf = m_view.doc().para(range.location).info->leaf();
    // Unlike Tab, this treats a caret and a selection alike: both go to the outdent operation.
    if (leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>()) {
        m_view.edits().applyEditOrMove(
            EditorOps::indentCode(m_view.doc(), range, EditorOps::Indentation::Outdent));
    } else if (leaf.is<Leaf::Cell>()) {
        // In the first cell there is no previous one, and the key does nothing.
        if (const auto previous
            = EditorOps::adjacentCell(m_view.doc(), range.location, EditorOps::Direction::Backward))
            TableCells(m_view).select(*previous);
    } else {
        m_view.edits().applyEditOrMove(EditorOps::outdent(m_view.doc(), range));
    }
}

std::optional<TextRange> MarkdownTyping::deleteFirst(TextRange range)
{
    // The operation is worked out before anything is changed, so a refusal leaves text and
    // selection as they were. After a success the caller must go on with the returned range, as
    // the one passed in describes the old text.
    const OpResult deleted = EditorOps::deleteRange(m_view.doc(), range);
    if (deleted.kind() == OpResult::Kind::Noop) {
        QApplication::beep();
        return std::nullopt;
    }
    m_view.edits().applyEditOrMove(deleted);
    return m_view.selectedRange();
}

} // namespace wendroft
