/*
 * Reads and edits one tab's text for the agent, in source or rich mode, whichever the pane is in.
 * Source offsets count in the Markdown itself, while rich offsets count in the displayed text and
 * are mapped to Markdown lines by the applier, then narrowed where a block spans several.
 * replaceSource() and replaceRange() wrap each edit in one undo group and break coalescing on both
 * sides, so that it is undone in one step and does not merge with typing. The pane is looked up
 * anew on each call, and the tab must be alive then.
 */
#include "AI/Window/WorkspaceTabEditor.h"

#include "BlockModel/BlockInfo.h"
#include "Editor/EditorController.h"
#include "EditorView/BlockDeletion.h"
#include "EditorView/Clipboard.h"
#include "EditorView/MarkdownFragments.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/MarkdownTyping.h"
#include "Navigation/SourceEditor.h"
#include "Navigation/SourceTextView.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/UndoManager.h"
#include "Support/Localization.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRevealedUnits = 200; // of an inserted text, scrolled into view

QString withLineFeeds(const QString& text)
{
    QString result = text;
    result.replace(u"\r\n"_s, u"\n"_s);
    return result;
}

// Inside code, raw blocks and table cells the assistant's text goes in literally.
bool takesLiteralText(const AttributedString& text, int location)
{
    // An empty text has no character whose block could be looked up.
    if (text.length() == 0)
        return false;
    // A caret at the very end has no character after it, so the last one decides: in a text of
    // length 10, location 10 looks at 9.
    const Leaf::Type type = blockInfo(text, std::min(location, text.length() - 1))->leaf().type();
    return type == Leaf::Type::Code || type == Leaf::Type::Raw || type == Leaf::Type::Cell;
}

// The selection as the model reads and rewrites it: its Markdown, so that bold, links and list
// markers survive the round trip. A plain rich view has only its characters to offer.
QString selectedMarkdown(const TextView& view, TextRange range)
{
    if (const auto* markdownView = qobject_cast<const MarkdownTextView*>(&view))
        return markdownView->clipboard().markdown(range);
    // The range must lie within the text; selection() checks that before calling.
    QString selected = view.textStorage().string().sliced(range.location, range.length);
    selected.replace(QChar(0x2029), u'\n');
    selected.replace(QChar(0x2028), u'\n');
    return selected;
}

} // namespace

WorkspaceTabEditor::WorkspaceTabEditor(std::weak_ptr<DocumentTab> tab)
    : m_tab(std::move(tab))
{ }

EditorViewController& WorkspaceTabEditor::pane() const
{
    const std::shared_ptr<DocumentTab> tab = m_tab.lock();
    Q_ASSERT(tab); // the window hands out editors of open tabs only
    return tab->editorVC();
}

int WorkspaceTabEditor::lineNumber(int location, QStringView text)
{
    // Locations outside the text are clamped, so one past the end gives the last line.
    const qsizetype end = std::clamp<qsizetype>(location, 0, text.size());
    return 1 + int(text.first(end).count(u'\n'));
}

// Strips the common start and end and returns the range to replace in the old text with its new
// content. Going from "abcd" to "abXd" shares "ab" and "d", which gives the range at 2 of length 1
// and the text "X".
std::pair<TextRange, QString> WorkspaceTabEditor::changedMiddle(
    const QString& old, const QString& text)
{
    const qsizetype limit = std::min(old.size(), text.size());
    qsizetype prefix = 0;
    while (prefix < limit && old[prefix] == text[prefix])
        ++prefix;
    // Two different characters can share a high surrogate. Stepping back puts the whole pair into
    // the middle, so that no half is replaced on its own.
    if (prefix > 0 && old[prefix - 1].isHighSurrogate())
        --prefix;
    // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix is 2 and the suffix
    // stays 0, which gives an insertion of "a" at 2.
    qsizetype suffix = 0;
    while (
        suffix < limit - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    // The same care at the other end: a suffix starting with a low surrogate gives it back to the
    // middle.
    if (suffix > 0 && old[old.size() - suffix].isLowSurrogate())
        --suffix;
    return { TextRange { int(prefix), int(old.size() - prefix - suffix) },
        text.sliced(prefix, text.size() - prefix - suffix) };
}

// Looks for the selected text within the given lines, which are 1-based and inclusive, and returns
// the lines it covers there. Whenever it cannot be placed, the given lines are returned unchanged.
std::pair<int, int> WorkspaceTabEditor::narrowed(
    std::pair<int, int> lines, const QString& selection, const QString& document)
{
    qsizetype start = 0;
    qsizetype end = selection.size();
    while (start < end && selection[start] == u'\n')
        ++start;
    while (end > start && selection[end - 1] == u'\n')
        --end;
    const QString trimmed = selection.sliced(start, end - start);
    if (trimmed.isEmpty())
        return lines;
    const QStringList all = document.split(u'\n');
    // The document has fewer lines than the block claims, so the two do not match and slicing
    // would be pointless.
    if (all.size() < lines.second)
        return lines;
    const QString window = all.mid(lines.first - 1, lines.second - lines.first + 1).join(u'\n');
    // If the text occurs more than once in the block, the first occurrence counts. Text that reads
    // differently in the Markdown is not found, and the whole block stands.
    const qsizetype found = window.indexOf(trimmed);
    if (found < 0)
        return lines;
    const int first = lines.first + int(QStringView(window).first(found).count(u'\n'));
    return { first, first + int(trimmed.count(u'\n')) };
}

bool WorkspaceTabEditor::isSourceMode() const
{
    return pane().isSourceMode();
}

EditorController& WorkspaceTabEditor::richEditor()
{
    return pane().editor();
}

QString WorkspaceTabEditor::sourceText() const
{
    return pane().source().textView()->textStorage().string();
}

int WorkspaceTabEditor::revision() const
{
    return pane().revision();
}

TextRange WorkspaceTabEditor::selectedRange() const
{
    return pane().activeTextView()->selectedRange();
}

std::optional<int> WorkspaceTabEditor::caretLine() const
{
    EditorViewController& editor = pane();
    const int caret = editor.activeTextView()->selectedRange().location;
    if (editor.isSourceMode())
        return lineNumber(caret, sourceText());
    // In rich mode a caret is on the first Markdown line of its block.
    const auto lines = editor.editor().markdownApplier().markdownLines(TextRange { caret, 0 });
    return lines ? std::optional(lines->first) : std::nullopt;
}

std::optional<AgentSelectionState> WorkspaceTabEditor::selection() const
{
    EditorViewController& editor = pane();
    const TextRange range = editor.activeTextView()->selectedRange();
    if (range.isEmpty())
        return std::nullopt;
    if (editor.isSourceMode()) {
        const QString text = sourceText();
        if (range.location + range.length > text.size())
            return std::nullopt;
        // The end line is taken from the last selected character, so a selection ending in a line
        // feed does not claim the next line.
        return AgentSelectionState { text.sliced(range.location, range.length),
            lineNumber(range.location, text), lineNumber(range.location + range.length - 1, text) };
    }
    EditorController& rich = editor.editor();
    const AttributedString& text = rich.textView()->textStorage().text();
    if (range.location + range.length > text.length())
        return std::nullopt;
    const auto lines = rich.markdownApplier().markdownLines(range);
    const QString selected = selectedMarkdown(*rich.textView(), range);
    if (!lines || selected.isEmpty())
        return std::nullopt;
    std::pair<int, int> found = *lines;
    // The snapshot is rendered right here on the calling thread, which is why a single-line block
    // skips it.
    if (found.second > found.first)
        found = narrowed(found, selected, rich.markdownSnapshot()());
    return AgentSelectionState { selected, found.first, found.second };
}

void WorkspaceTabEditor::replaceSource(const QString& text)
{
    // Only the part that differs is replaced, which leaves the text around it untouched. Equal
    // texts give an empty range and empty text, which the overload below ignores.
    const auto [range, middle] = changedMiddle(sourceText(), text);
    replaceSource(range, middle);
}

QString WorkspaceTabEditor::applyMarkdown(const QString& markdown)
{
    return pane().editor().markdownApplier().applyMarkdown(markdown).markdown;
}

void WorkspaceTabEditor::replaceSource(TextRange range, const QString& text)
{
    SourceEditor& source = pane().source();
    TextView* view = source.textView();
    // Returning before the group opens keeps an impossible or empty edit from leaving an undo step
    // behind.
    if (range.location + range.length > view->textStorage().length()
        || (range.isEmpty() && text.isEmpty()))
        return;
    UndoManager& undo = source.undo();
    undo.beginGroup(L(u"ai.undo.edit"_s));
    view->undoRecording().breakCoalescing();
    view->insertText(text, range);
    undo.setActionName(L(u"ai.undo.edit"_s));
    view->undoRecording().breakCoalescing();
    // A long insertion is revealed from its start: for 5000 units only the first 200 are asked
    // for.
    view->scrollRangeToVisible(
        TextRange { range.location, int(std::min<qsizetype>(text.size(), kRevealedUnits)) });
    undo.endGroup();
}

void WorkspaceTabEditor::replaceRange(TextRange range, const QString& markdown)
{
    const QString text = withLineFeeds(markdown);
    if (isSourceMode()) {
        replaceSource(range, text);
        return;
    }
    EditorController& rich = pane().editor();
    TextView* view = rich.textView();
    UndoManager& undo = rich.undo();
    undo.beginGroup(L(u"ai.undo.edit"_s));
    view->undoRecording().breakCoalescing();
    // The Markdown operations below take no range and work on the selection, so it has to be set
    // first.
    view->setSelectedRange(range);
    // A window whose rich editor is a plain text view takes the text as it is.
    auto* markdownView = qobject_cast<MarkdownTextView*>(view);
    // The order of the cases matters: empty text deletes even inside code, and literal places are
    // ruled out before the text is parsed as Markdown.
    if (!markdownView)
        view->insertText(text, range);
    else if (text.isEmpty())
        BlockDeletion(*markdownView).deleteSelection();
    else if (takesLiteralText(view->textStorage().text(), range.location))
        MarkdownTyping(*markdownView).insertPlainText(text);
    else
        MarkdownFragments(*markdownView).insertMarkdown(text);
    undo.setActionName(L(u"ai.undo.edit"_s));
    view->undoRecording().breakCoalescing();
    view->scrollRangeToVisible(view->selectedRange());
    undo.endGroup();
}

void WorkspaceTabEditor::scrollToLine(int line)
{
    EditorViewController& editor = pane();
    if (editor.isSourceMode()) {
        const QString text = sourceText();
        qsizetype location = 0;
        for (int i = 1; i < line && location < text.size(); ++i) {
            const qsizetype end = text.indexOf(u'\n', location);
            location = end < 0 ? text.size() : end + 1;
        }
        editor.source().scroll(int(location));
        return;
    }
    // A line the applier cannot place leaves the view where it is.
    if (const std::optional<int> location = editor.editor().markdownApplier().location(line))
        editor.editor().scroll(*location);
}

} // namespace wendroft
