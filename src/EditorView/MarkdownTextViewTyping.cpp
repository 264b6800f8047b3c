/*
 * Carries out keyboard input: typed text, compositions, Return, plain text, deletion and Tab. Most
 * paths look up the paragraph at the selection's start and choose by its leaf. A selection that
 * TextView should not replace itself, because it leaves its paragraph or starts on a divider, is
 * first deleted through EditorOps, and the selection is then read again. Typing attributes are
 * prepared just before text is handed to TextView, while structural edits go through m_edits and
 * deletions through BlockDeletion.
 */
#include "EditorView/BlockDeletion.h"
#include "EditorView/Drawings.h"
#include "EditorView/InlineMath.h"
#include "EditorView/InputRuleTrigger.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/TableCells.h"
#include "EditorView/ViewText.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Operations/InputRules.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QKeyEvent>

namespace wendroft {

namespace {

bool hasLineBreak(const QString& text)
{
    // A carriage return counts too, since insertPlainText turns the text's line ends into line
    // feeds before splitting it.
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

// Typing -------------------------------------------------------------------------------------

void MarkdownTextView::typeText(const QString& text, std::optional<TextRange> replacementRange)
{
    TextStorage& storage = textStorage();
    if (hasMarkedText()) {
        // A composition ends: what it commits is one undo step of its own.
        breakUndoCoalescing();
        TextView::insertText(text, replacementRange);
        breakUndoCoalescing();
        return;
    }
    if (replacementRange || storage.length() == 0) {
        if (hasLineBreak(text)) {
            // insertPlainText works on the selection, so the range to replace must be selected
            // first.
            if (replacementRange)
                setSelectedRange(*replacementRange);
            insertPlainText(text);
            return;
        }
        prepareTypingAttributes(replacementRange.value_or(selectedRange()));
        TextView::insertText(text, replacementRange);
        return;
    }
    // Empty text without a range of its own must not delete the selection.
    if (text.isEmpty())
        return;
    if (hasLineBreak(text)) {
        insertPlainText(text);
        return;
    }
    TextRange range = selectedRange();
    const ParagraphEntry para = doc().para(range.location);
    const bool onDivider = para.info->leaf().is<Leaf::Divider>();
    if (range.isEmpty() && onDivider) {
        // A divider takes no text: it is deleted first, and the caret is read again because the
        // edit moves it.
        if (!m_edits.applyEditOrMove(EditorOps::deleteDivider(doc(), range.location)))
            return;
        range = selectedRange();
    } else if (!range.isEmpty() && !onDivider && para.content.end() >= range.end()) {
        // The selection lies inside one paragraph's content, so no paragraph boundary is lost and
        // TextView can replace it directly.
        prepareTypingAttributes(range);
        TextView::insertText(text);
        return;
    } else if (!range.isEmpty()) {
        // A selection that starts on a divider is deleted whole, the divider with the rest.
        const OpResult deleted = EditorOps::deleteRange(doc(), range);
        // The selection cannot be deleted, so the text is not inserted either.
        if (deleted.kind() == OpResult::Kind::Noop) {
            QApplication::beep();
            return;
        }
        m_edits.applyEditOrMove(deleted);
        range = selectedRange();
    }
    prepareTypingAttributes(range);
    if (!range.isEmpty()) {
        TextView::insertText(text);
        return;
    }
    InputRuleTrigger rules(*this);
    // Only a single typed character can set off an input rule. The question is put before the
    // insertion, the rule applied after it.
    const bool candidate = text.size() == 1 && rules.mayTrigger(text.front());
    // Longer texts are inserted without m_quietEdit; the text itself goes in the same way.
    if (text.size() <= QuietEdit::kTypingLimit)
        m_quietEdit.run([&] { TextView::insertText(text); });
    else
        TextView::insertText(text);
    // The rule runs only if the caret moved on by exactly one, from 7 to 8 for instance. Any other
    // selection means the insertion did not go as plain typing does.
    if (candidate && selection() == TextSelection::caret(range.location + 1))
        rules.apply(text.front());
}

// Marked text --------------------------------------------------------------------------------

// The placeholder gives way to a composition, and the caret follows the composition's own.
void MarkdownTextView::setMarkedText(
    const Preedit& preedit, std::optional<TextRange> replacementRange)
{
    // showMarkedText can return early at several points. Kept apart from it, the two updates below
    // run in each case.
    showMarkedText(preedit, replacementRange);
    updatePlaceholder();
    m_caret.sync(SmoothCaret::Restart::Yes);
}

void MarkdownTextView::unmarkText()
{
    TextView::unmarkText();
    updatePlaceholder();
    m_caret.sync(SmoothCaret::Restart::Yes);
}

void MarkdownTextView::showMarkedText(
    const Preedit& preedit, std::optional<TextRange> replacementRange)
{
    // In a running composition the place was already prepared when it began, and an empty text has
    // no paragraph to inspect. Both go straight to TextView.
    if (hasMarkedText() || textStorage().length() == 0) {
        TextView::setMarkedText(preedit, replacementRange);
        return;
    }
    const TextRange range = replacementRange.value_or(selectedRange());
    const ParagraphEntry para = doc().para(range.location);
    const bool onDivider = para.info->leaf().is<Leaf::Divider>();
    if (range.isEmpty() && onDivider) {
        if (!m_edits.applyEditOrMove(EditorOps::deleteDivider(doc(), range.location)))
            return;
        // The range given was measured before this edit, so it is dropped and the selection the
        // edit leaves is used.
        replacementRange.reset();
    } else if (!range.isEmpty() && (onDivider || range.end() > para.content.end())) {
        const OpResult deleted = EditorOps::deleteRange(doc(), range);
        if (deleted.kind() == OpResult::Kind::Noop) {
            QApplication::beep();
            return;
        }
        m_edits.applyEditOrMove(deleted);
        replacementRange.reset();
    }
    prepareTypingAttributes(replacementRange.value_or(selectedRange()));
    TextView::setMarkedText(preedit, replacementRange);
}

// Return and line breaks ---------------------------------------------------------------------

void MarkdownTextView::insertNewline()
{
    // On a selected formula or drawing Return opens its editor. This comes before the deletion
    // below, which would remove the selected object.
    if (const std::optional<InlineMath::Hit> math = m_math->selected()) {
        m_math->edit(math->index);
        return;
    }
    // The selection must equal the drawing's range; one that takes in more or less is treated as
    // ordinary text.
    if (const std::optional<TextRange> drawing = m_drawings->range(selectedRange().location);
        drawing && *drawing == selectedRange()) {
        m_drawings->edit(*drawing);
        return;
    }
    if (!selectedRange().isEmpty() && !deleteSelectionContents())
        return;
    const int caret = selectedRange().location;
    // Block rules come before the ordinary newline, and a match replaces it.
    if (const std::optional<OpResult> rule = InputRules::blockOnReturn(doc(), caret)) {
        m_edits.applyEditOrMove(*rule);
        return;
    }
    if (textStorage().length() == 0)
        return;
    const bool inCell = doc().para(caret).info->leaf().is<Leaf::Cell>();
    // In a table cell Return splits nothing and goes by cellBelow instead.
    m_edits.applyEditOrMove(
        inCell ? EditorOps::cellBelow(doc(), caret) : EditorOps::newline(doc(), caret));
}

void MarkdownTextView::insertLineBreak()
{
    insertHardBreak();
}

void MarkdownTextView::insertHardBreak()
{
    if (textStorage().length() == 0)
        return;
    const Leaf& leaf = doc().para(selectedRange().location).info->leaf();
    // Only cells and paragraphs take a hard break; in any other leaf the key acts as a plain
    // Return.
    if (!leaf.is<Leaf::Cell>() && !leaf.is<Leaf::Paragraph>()) {
        insertNewline();
        return;
    }
    if (!selectedRange().isEmpty() && !deleteSelectionContents())
        return;
    // The selection is read again here, since the deletion above may have changed it.
    prepareTypingAttributes(selectedRange());
    TextView::insertText(kHardBreakString);
}

void MarkdownTextView::keyPressEvent(QKeyEvent* event)
{
    // Shift-Return alone breaks the line; with Control or Alt as well it is no hard break.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Masking leaves out the keypad flag that Qt adds, so Shift with the keypad's Enter also
    // compares equal to Shift alone.
    const Qt::KeyboardModifiers held = event->modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // During a composition the key is left to TextView.
    if (isReturn && held == Qt::ShiftModifier && !hasMarkedText()) {
        insertHardBreak();
        event->accept();
        return;
    }
    TextView::keyPressEvent(event);
}

// Plain text ---------------------------------------------------------------------------------

void MarkdownTextView::insertPlainText(const QString& input)
{
    const QString text = ViewText::withLineFeeds(input);
    TextRange range = selectedRange();
    if (!range.isEmpty() && !text.isEmpty()) {
        const ParagraphEntry para = doc().para(range.location);
        // A selection inside one paragraph, not on a divider, can stay for the insertion to
        // replace. Any other is deleted first, and without that deletion nothing is inserted.
        const bool keep
            = range.end() <= para.content.end() && !para.info->leaf().is<Leaf::Divider>();
        if (!keep) {
            const OpResult deleted = EditorOps::deleteRange(doc(), range);
            if (deleted.kind() == OpResult::Kind::Noop) {
                QApplication::beep();
                return;
            }
            m_edits.applyEditOrMove(deleted);
            range = selectedRange();
        }
    }
    const QStringList lines = text.split(u'\n');
    if (textStorage().length() == 0)
        return;
    const Leaf& leaf = doc().para(range.location).info->leaf();
    // A cell cannot be split into paragraphs, so its lines are joined by hard breaks: "a" and "b"
    // stay in one cell. For a single line the join adds nothing.
    if (lines.size() == 1 || leaf.is<Leaf::Cell>()) {
        prepareTypingAttributes(range);
        TextView::insertText(lines.join(kHardBreakString));
        return;
    }
    if (leaf.is<Leaf::Divider>())
        return;
    if (!range.isEmpty()) {
        // This calls TextView's own deletion, not the override below, as the selection left here
        // lies within one paragraph.
        TextView::deleteBackward();
        range = selectedRange();
    }
    // insertLines takes a position and not a range, which is why the selection had to go first.
    m_edits.applyEditOrMove(EditorOps::insertLines(doc(), range.location, lines));
}

// Deletion -----------------------------------------------------------------------------------

bool MarkdownTextView::deleteSelectionContents()
{
    // False means the selection is still in the way; callers then give up their own edit.
    return BlockDeletion(*this).deleteSelection();
}

void MarkdownTextView::deleteBackward()
{
    BlockDeletion(*this).deleteOne(BlockDeletion::Way::Backward);
}

void MarkdownTextView::deleteForward()
{
    BlockDeletion(*this).deleteOne(BlockDeletion::Way::Forward);
}

void MarkdownTextView::deleteWordBackward()
{
    // The way and the movement must point in the same direction, here and in the five methods that
    // extend before deleting.
    BlockDeletion(*this).deleteByExtending(
        BlockDeletion::Way::Backward, TextMovement::WordBackward);
}

void MarkdownTextView::deleteWordForward()
{
    BlockDeletion(*this).deleteByExtending(BlockDeletion::Way::Forward, TextMovement::WordForward);
}

void MarkdownTextView::deleteToBeginningOfLine()
{
    BlockDeletion(*this).deleteByExtending(BlockDeletion::Way::Backward, TextMovement::LineStart);
}

void MarkdownTextView::deleteToEndOfLine()
{
    BlockDeletion(*this).deleteByExtending(BlockDeletion::Way::Forward, TextMovement::LineEnd);
}

void MarkdownTextView::deleteToBeginningOfParagraph()
{
    BlockDeletion(*this).deleteByExtending(
        BlockDeletion::Way::Backward, TextMovement::ParagraphStart);
}

void MarkdownTextView::deleteToEndOfParagraph()
{
    BlockDeletion(*this).deleteByExtending(BlockDeletion::Way::Forward, TextMovement::ParagraphEnd);
}

// Tab ----------------------------------------------------------------------------------------

void MarkdownTextView::insertTab()
{
    if (textStorage().length() == 0)
        return;
    const TextRange range = selectedRange();
    const Leaf& leaf = doc().para(range.location).info->leaf();
    if (leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>()) {
        // In code or raw text a caret gets four spaces, while a selection has its lines indented.
        if (range.isEmpty()) {
            prepareTypingAttributes(range);
            TextView::insertText(QStringLiteral("    "));
        } else {
            m_edits.applyEditOrMove(
                EditorOps::indentCode(doc(), range, EditorOps::Indentation::Indent));
        }
        return;
    }
    if (leaf.is<Leaf::Cell>()) {
        // Tab goes to the next cell. Where there is none it adds a row below the current one: from
        // row 2 the new row is 3.
        if (const auto next
            = EditorOps::adjacentCell(doc(), range.location, EditorOps::Direction::Forward)) {
            TableCells(*this).select(*next);
        } else if (const auto context = EditorOps::tableContext(doc(), range.location)) {
            TableCells(*this).addRow(*context, context->row + 1);
        }
        // A cell never falls through to the block indentation below.
        return;
    }
    m_edits.applyEditOrMove(EditorOps::indent(doc(), range));
}

void MarkdownTextView::insertBacktab()
{
    if (textStorage().length() == 0)
        return;
    const TextRange range = selectedRange();
    const Leaf& leaf = doc().para(range.location).info->leaf();
    if (leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>()) {
        // A caret outdents too; unlike insertTab there is no separate case for an empty selection.
        m_edits.applyEditOrMove(
            EditorOps::indentCode(doc(), range, EditorOps::Indentation::Outdent));
    } else if (leaf.is<Leaf::Cell>()) {
        // With no earlier cell nothing happens, and no row is added.
        if (const auto previous
            = EditorOps::adjacentCell(doc(), range.location, EditorOps::Direction::Backward))
            TableCells(*this).select(*previous);
    } else {
        m_edits.applyEditOrMove(EditorOps::outdent(doc(), range));
    }
}

} // namespace wendroft
