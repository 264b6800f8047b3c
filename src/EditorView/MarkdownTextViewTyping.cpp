#include "EditorView/Drawings.h"
#include "EditorView/InlineMath.h"
#include "EditorView/MarkdownTextView.h"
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
    return text.contains(u'\n') || text.contains(u'\r');
}

bool isInlineLeaf(const Leaf& leaf)
{
    return leaf.is<Leaf::Heading>() || leaf.is<Leaf::Cell>() || leaf.is<Leaf::Paragraph>();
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
            if (replacementRange)
                setSelectedRange(*replacementRange);
            insertPlainText(text);
            return;
        }
        prepareTypingAttributes(replacementRange.value_or(selectedRange()));
        TextView::insertText(text, replacementRange);
        return;
    }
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
        if (!m_edits.applyEditOrMove(EditorOps::deleteDivider(doc(), range.location)))
            return;
        range = selectedRange();
    } else if (!range.isEmpty() && !onDivider && para.content.end() >= range.end()) {
        prepareTypingAttributes(range);
        TextView::insertText(text);
        return;
    } else if (!range.isEmpty()) {
        // A selection that starts on a divider is deleted whole, the divider with the rest.
        const OpResult deleted = EditorOps::deleteRange(doc(), range);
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
    const bool candidate = text.size() == 1 && mayTriggerInputRule(text.front());
    if (text.size() <= QuietEdit::kTypingLimit)
        m_quietEdit.run([&] { TextView::insertText(text); });
    else
        TextView::insertText(text);
    if (candidate && selection() == TextSelection::caret(range.location + 1))
        applyInputRule(text.front());
}

// Whether a character typed at the caret may start an input rule, from the text before it.
bool MarkdownTextView::mayTriggerInputRule(QChar typed) const
{
    const AttributedString& text = textStorage().text();
    if (text.isEmpty())
        return false;
    const int caret = selectedRange().location;
    const ParagraphEntry para = doc().para(caret);
    if (caret < para.content.location || caret > para.content.end())
        return false;
    const QString prefix = text.string().mid(para.content.location, caret - para.content.location);
    const Leaf& leaf = para.info->leaf();
    if (typed == u' ')
        return leaf.is<Leaf::Paragraph>() && InputRules::parseBlockPrefix(prefix).has_value();
    if (!isInlineLeaf(leaf))
        return false;
    if (typed == u')')
        return prefix.contains(QStringLiteral("]("));
    static const QString kPaired = QStringLiteral("*_`~=$:");
    return kPaired.contains(typed) && prefix.contains(typed);
}

void MarkdownTextView::applyInputRule(QChar typed)
{
    const int caret = selectedRange().location;
    const std::optional<OpResult> result = typed == u' '
        ? InputRules::blockOnSpace(doc(), caret)
        : InputRules::inlineRule(doc(), caret, QString(typed));
    if (result && result->isEdit())
        m_edits.handle(*result);
}

// Marked text --------------------------------------------------------------------------------

// The placeholder gives way to a composition, and the caret follows the composition's own.
void MarkdownTextView::setMarkedText(
    const Preedit& preedit, std::optional<TextRange> replacementRange)
{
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
    if (const std::optional<InlineMath::Hit> math = m_math->selected()) {
        m_math->edit(math->index);
        return;
    }
    if (const std::optional<TextRange> drawing = m_drawings->range(selectedRange().location);
        drawing && *drawing == selectedRange()) {
        m_drawings->edit(*drawing);
        return;
    }
    if (!selectedRange().isEmpty() && !deleteSelectionContents())
        return;
    const int caret = selectedRange().location;
    if (const std::optional<OpResult> rule = InputRules::blockOnReturn(doc(), caret)) {
        m_edits.applyEditOrMove(*rule);
        return;
    }
    if (textStorage().length() == 0)
        return;
    const bool inCell = doc().para(caret).info->leaf().is<Leaf::Cell>();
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
    if (!leaf.is<Leaf::Cell>() && !leaf.is<Leaf::Paragraph>()) {
        insertNewline();
        return;
    }
    if (!selectedRange().isEmpty() && !deleteSelectionContents())
        return;
    prepareTypingAttributes(selectedRange());
    TextView::insertText(kHardBreakString);
}

void MarkdownTextView::keyPressEvent(QKeyEvent* event)
{
    // Shift-Return alone breaks the line; with Control or Alt as well it is no hard break.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers held = event->modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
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
    if (lines.size() == 1 || leaf.is<Leaf::Cell>()) {
        prepareTypingAttributes(range);
        TextView::insertText(lines.join(kHardBreakString));
        return;
    }
    if (leaf.is<Leaf::Divider>())
        return;
    if (!range.isEmpty()) {
        TextView::deleteBackward();
        range = selectedRange();
    }
    m_edits.applyEditOrMove(EditorOps::insertLines(doc(), range.location, lines));
}

// Deletion -----------------------------------------------------------------------------------

bool MarkdownTextView::deleteSelectionContents()
{
    const TextRange range = selectedRange();
    if (range.isEmpty() || textStorage().length() == 0)
        return true;
    const OpResult result = EditorOps::deleteRange(doc(), range);
    switch (result.kind()) {
    case OpResult::Kind::Noop:
        QApplication::beep();
        return false;
    case OpResult::Kind::System:
        TextView::deleteBackward();
        return true;
    case OpResult::Kind::MoveCaret:
        m_edits.applyCaretMove(result.caret());
        return true;
    case OpResult::Kind::Edit:
        return m_edits.handle(result);
    }
    return false;
}

void MarkdownTextView::deleteBackward()
{
    deleteOne(Way::Backward);
}

void MarkdownTextView::deleteForward()
{
    deleteOne(Way::Forward);
}

// Backspace and Delete: a selection block by block, a divider whole, a paragraph's edge by the
// block rules, anything else one character as a quiet edit.
void MarkdownTextView::deleteOne(Way way)
{
    if (!selectedRange().isEmpty()) {
        deleteSelectionContents();
        return;
    }
    if (textStorage().length() == 0)
        return;
    const int caret = selectedRange().location;
    const ParagraphEntry para = doc().para(caret);
    if (para.info->leaf().is<Leaf::Divider>()) {
        m_edits.applyEditOrMove(EditorOps::deleteDivider(doc(), caret));
        return;
    }
    const bool backward = way == Way::Backward;
    if (backward ? caret > para.content.location && m_math->expandBeforeCaret()
                 : caret < para.content.end() && m_math->expandAfterCaret())
        return;
    const auto standard = [this, backward] {
        if (backward)
            TextView::deleteBackward();
        else
            TextView::deleteForward();
    };
    if (caret == (backward ? para.content.location : para.content.end())) {
        const OpResult result = backward ? EditorOps::backspaceAtStart(doc(), caret)
                                         : EditorOps::deleteForwardAtEnd(doc(), caret);
        if (result.kind() != OpResult::Kind::Noop && !m_edits.applyEditOrMove(result))
            standard();
        return;
    }
    m_quietEdit.run(standard);
}

// Word, line and paragraph deletions stay inside the caret's paragraph; at its edge they act as
// one Backspace or Delete.
void MarkdownTextView::deleteByExtending(Way way, TextMovement movement)
{
    if (!selectedRange().isEmpty()) {
        deleteSelectionContents();
        return;
    }
    if (textStorage().length() == 0)
        return;
    const int caret = selectedRange().location;
    const ParagraphEntry para = doc().para(caret);
    const bool onDivider = para.info->leaf().is<Leaf::Divider>();
    if (way == Way::Backward && (caret == para.content.location || onDivider)) {
        deleteBackward();
        return;
    }
    if (way == Way::Forward && (caret == para.content.end() || onDivider)) {
        deleteForward();
        return;
    }
    moveSelection(movement, true);
    TextRange range = selectedRange();
    if (way == Way::Backward && range.location < para.content.location)
        range = { para.content.location, caret - para.content.location };
    if (way == Way::Forward && range.end() > para.content.end())
        range = { caret, para.content.end() - caret };
    setSelectedRange(range, SelectionReason::Navigation);
    deleteSelectionContents();
}

void MarkdownTextView::deleteWordBackward()
{
    deleteByExtending(Way::Backward, TextMovement::WordBackward);
}

void MarkdownTextView::deleteWordForward()
{
    deleteByExtending(Way::Forward, TextMovement::WordForward);
}

void MarkdownTextView::deleteToBeginningOfLine()
{
    deleteByExtending(Way::Backward, TextMovement::LineStart);
}

void MarkdownTextView::deleteToEndOfLine()
{
    deleteByExtending(Way::Forward, TextMovement::LineEnd);
}

void MarkdownTextView::deleteToBeginningOfParagraph()
{
    deleteByExtending(Way::Backward, TextMovement::ParagraphStart);
}

void MarkdownTextView::deleteToEndOfParagraph()
{
    deleteByExtending(Way::Forward, TextMovement::ParagraphEnd);
}

// Tab ----------------------------------------------------------------------------------------

void MarkdownTextView::insertTab()
{
    if (textStorage().length() == 0)
        return;
    const TextRange range = selectedRange();
    const Leaf& leaf = doc().para(range.location).info->leaf();
    if (leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>()) {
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
        if (const auto next
            = EditorOps::adjacentCell(doc(), range.location, EditorOps::Direction::Forward)) {
            selectCell(*next);
        } else if (const auto context = EditorOps::tableContext(doc(), range.location)) {
            addTableRow(*context, context->row + 1);
        }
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
        m_edits.applyEditOrMove(
            EditorOps::indentCode(doc(), range, EditorOps::Indentation::Outdent));
    } else if (leaf.is<Leaf::Cell>()) {
        if (const auto previous
            = EditorOps::adjacentCell(doc(), range.location, EditorOps::Direction::Backward))
            selectCell(*previous);
    } else {
        m_edits.applyEditOrMove(EditorOps::outdent(doc(), range));
    }
}

void MarkdownTextView::addTableRow(const EditorOps::TableContext& context, int index)
{
    EditorOps::TableGrid grid = context.grid;
    grid.rows.insert(
        grid.rows.begin() + index, std::vector<AttributedString>(std::size_t(grid.aligns.size())));
    m_edits.replaceWhole(
        context.range, grid.render(), context.range.location + grid.offset(index, context.col));
}

void MarkdownTextView::selectCell(int location)
{
    if (textStorage().length() == 0)
        return;
    setSelectedRange(doc().para(location).content);
    scrollRangeToVisible(selectedRange());
}

} // namespace wendroft
