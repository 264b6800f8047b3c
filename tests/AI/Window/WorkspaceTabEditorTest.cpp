/*
 * Checks the tab editor through which the assistant reads and changes an open document, first as
 * plain text arithmetic and then in a real window. The static helpers turn offsets into lines,
 * reduce a rewrite to its changed part and narrow a line range to a selection. The fixture then
 * writes a file, opens it as a tab and hands back that tab's editor, so the same calls run against
 * the rich text view and the source view. Line numbers count from 1 in the file's Markdown, while
 * selections are offsets into the shown text.
 */
#include "AI/Window/WorkspaceTabEditor.h"

#include "AI/Window/WorkspaceAgentWindow.h"
#include "Editor/EditorController.h"
#include "Navigation/SourceEditor.h"
#include "Navigation/SourceTextView.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"
#include "Platform/Text/UndoManager.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/TabLoader.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

TEST(WorkspaceTabEditor, LineNumberCountsLineFeedsBeforeTheLocation)
{
    const QString text = u"one\ntwo\nthree"_s;
    struct Case
    {
        const char* name;
        int location;
        int line;
    };
    const Case cases[] = {
        { "Start", 0, 1 },
        { "BeforeFirstFeed", 3, 1 },
        { "AfterFirstFeed", 4, 2 },
        { "End", 13, 3 },
        { "Negative", -5, 1 },
        { "BeyondTheEnd", 99, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspaceTabEditor::lineNumber(c.location, text), c.line);
    }
}

TEST(WorkspaceTabEditor, ChangedMiddleIsTheSmallestReplacement)
{
    struct Case
    {
        const char* name;
        QString old;
        QString text;
        TextRange range;
        QString middle;
    };
    const QString face = u"a\U0001F600b"_s; // a surrogate pair between two letters
    // Ranges count UTF-16 units in the old text. Equal texts leave an empty range at their end,
    // here 4. The two emoji share their first surrogate, so comparing unit by unit would give { 2,
    // 1 } and cut the pair; the expected { 1, 2 } takes both halves.
    const Case cases[] = {
        { "Identical", u"same"_s, u"same"_s, { 4, 0 }, {} },
        { "OneCharacter", u"abcde"_s, u"abXde"_s, { 2, 1 }, u"X"_s },
        { "Insertion", u"ab"_s, u"aXb"_s, { 1, 0 }, u"X"_s },
        { "Deletion", u"aXb"_s, u"ab"_s, { 1, 1 }, {} },
        { "SurrogatePairStaysWhole", face, u"a\U0001F601b"_s, { 1, 2 }, u"\U0001F601"_s },
        { "Everything", u"abc"_s, u"xyz"_s, { 0, 3 }, u"xyz"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [range, middle] = WorkspaceTabEditor::changedMiddle(c.old, c.text);
        EXPECT_EQ(range.location, c.range.location);
        EXPECT_EQ(range.length, c.range.length);
        EXPECT_EQ(middle, c.middle);
        // Applying the replacement to the old text has to give the new one, whatever the range is.
        QString applied = c.old;
        applied.replace(range.location, range.length, middle);
        EXPECT_EQ(applied, c.text);
    }
}

TEST(WorkspaceTabEditor, NarrowedFindsTheLinesTheSelectionOccupies)
{
    const QString document = u"# Title\n\nFirst line of it\nsecond words here\n\nEnd"_s;
    using Lines = std::pair<int, int>;
    struct Case
    {
        const char* name;
        Lines lines;
        QString selection;
        Lines expected;
    };
    const Case cases[] = {
        { "WordsOnTheSecondLine", { 3, 4 }, u"second words"_s, { 4, 4 } },
        { "AcrossBothLines", { 3, 4 }, u"of it\nsecond"_s, { 3, 4 } },
        { "TrimmedLineFeeds", { 3, 4 }, u"\nsecond\n"_s, { 4, 4 } },
        { "NotFound", { 3, 4 }, u"elsewhere"_s, { 3, 4 } },
        { "OnlyLineFeeds", { 3, 4 }, u"\n\n"_s, { 3, 4 } },
        { "RangeBeyondTheDocument", { 5, 9 }, u"End"_s, { 5, 9 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspaceTabEditor::narrowed(c.lines, c.selection, document), c.expected);
    }
}

// A workspace window of its own with one file open, and the assistant's hold on its tab.
class TabEditorInWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(u"config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_s).toUtf8());
        UserDefaults::standard().setValue(u"app.language"_s, u"en"_s);
    }

    // Writes the bytes under the given name and opens them at once, so the caller can use the
    // editor straight away. The checks are EXPECT and not ASSERT because an ASSERT returns without
    // a value, which a function with a result cannot do.
    AgentTabEditor& open(const QByteArray& bytes, const QString& name = u"doc.md"_s)
    {
        QFile file(m_home.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(window.openFile(file.fileName(), Loading::AtOnce));
        AgentTabEditor* editor = agent.editor(agent.currentTab().value_or(0));
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    // Members are destroyed in reverse order: the agent goes before the window it refers to, and
    // the directory with the file goes last.
    QTemporaryDir m_home;
    WorkspaceWindowController window;
    WorkspaceAgentWindow agent { window };
};

TEST_F(TabEditorInWindow, RichModeAnswersTheLinesOfBlocks)
{
    AgentTabEditor& editor
        = open("# Title\n\nFirst line\nsecond words here\n\n```\na\nb\nc\n```\n");
    ASSERT_FALSE(editor.isSourceMode());
    TextView* view = editor.richEditor().textView();
    const QString text = view->textStorage().string();

    view->setSelectedRange(TextRange { int(text.lastIndexOf(u'c')), 0 });
    EXPECT_EQ(editor.caretLine(), 6);
    view->setSelectedRange(TextRange { int(text.indexOf(u"second words"_s)), 12 });
    const std::optional<AgentSelectionState> selection = editor.selection();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->text, u"second words"_s);
    EXPECT_EQ(selection->startLine, 4);
    EXPECT_EQ(selection->endLine, 4);
    view->setSelectedRange(TextRange { int(text.size()), 0 });
    EXPECT_EQ(editor.caretLine(), 10);
    // A caret without length is no selection, so the answer is empty.
    view->setSelectedRange(TextRange { 0, 0 });
    EXPECT_FALSE(editor.selection());
}

// The model reads a rich selection as Markdown and writes Markdown back in its place: what was
// bold, linked or listed stays so when the rewrite keeps it.
TEST_F(TabEditorInWindow, RichSelectionsTravelAsMarkdownBothWays)
{
    const QByteArray document
        = "# Title\n\nSome **bold** and [a link](https://example.com) here.\n\n"
          "- first item\n- second item\n\n```\nlet x = 1;\n```\n";
    struct Case
    {
        const char* name;
        QString selected; // as the rich editor shows it
        QString markdown;
        int startLine;
        int endLine;
        QString rewrite;
        QString expected; // a line of the document afterwards
    };
    // Lines refer to the Markdown file: the list is on 5 and 6, the code on 9 behind its fence on
    // 8. The list rewrite ends in a feed, yet just one blank line may remain before the fence.
    // Inside code the asterisks of the rewrite are plain characters, not bold.
    const Case cases[] = {
        { "BoldAndLink", u"bold and a link"_s, u"**bold** and [a link](https://example.com)"_s, 3,
            3, u"**strong** and [the link](https://example.com)"_s,
            u"Some **strong** and [the link](https://example.com) here."_s },
        { "ListItems", u"first item\nsecond item"_s, u"- first item\n- second item"_s, 5, 6,
            u"- first entry\n- second entry\n"_s, u"- first entry\n- second entry\n\n```"_s },
        { "CodeTakesItsCharacters", u"x = 1"_s, u"x = 1"_s, 9, 9, u"**y** = 2"_s,
            u"let **y** = 2;"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own, so the edit of one case is not in the text of the
        // next.
        AgentTabEditor& editor = open(document, QString::fromLatin1(c.name) + u".md"_s);
        ASSERT_FALSE(editor.isSourceMode());
        EditorController& rich = editor.richEditor();
        TextView* view = rich.textView();
        const qsizetype at = view->textStorage().string().indexOf(c.selected);
        ASSERT_GE(at, 0);
        const TextRange range { int(at), int(c.selected.size()) };
        view->setSelectedRange(range);

        const std::optional<AgentSelectionState> selection = editor.selection();
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->text, c.markdown);
        EXPECT_EQ(selection->startLine, c.startLine);
        EXPECT_EQ(selection->endLine, c.endLine);

        // The range is in offsets of the rich text, the replacement in Markdown; the two lengths
        // are unrelated.
        editor.replaceRange(range, c.rewrite);
        const QString after = rich.markdownSnapshot()();
        EXPECT_TRUE(after.contains(c.expected)) << after.toStdString();
        EXPECT_EQ(rich.undo().undoActionName(), L(u"ai.undo.edit"_s));
    }
}

TEST_F(TabEditorInWindow, SourceModeReplacesOnlyTheChangedMiddleAsOneUndoStep)
{
    // A text this large opens in source mode.
    QByteArray bytes = "# Big\n\nThe middle word stays.\n";
    bytes += QByteArray(TabLoader::kLargeTextBytes, 'x') + "\nend\n";
    AgentTabEditor& editor = open(bytes);
    ASSERT_TRUE(editor.isSourceMode());
    SourceEditor& source = window.editorVC().source();
    const QString before = editor.sourceText();
    ASSERT_EQ(before, QString::fromUtf8(bytes));

    // Writing back the same text changes nothing and must leave no undo step.
    editor.replaceSource(before);
    EXPECT_FALSE(source.undo().canUndo());

    QString after = before;
    after.replace(u"middle word"_s, u"middle text"_s);
    const int revision = editor.revision();
    editor.replaceSource(after);
    EXPECT_EQ(editor.sourceText(), after);
    EXPECT_GT(editor.revision(), revision);
    // The word starts at 18 and its replacement is 4 long, so the caret lands at 22, right behind
    // the new text.
    EXPECT_EQ(source.textView()->selectedRange().location,
        int(before.indexOf(u"word"_s)) + int(QStringView(u"text").size()));
    source.undo().undo();
    EXPECT_EQ(editor.sourceText(), before);

    source.textView()->setSelectedRange(TextRange { int(before.indexOf(u"The")), 4 });
    const std::optional<AgentSelectionState> selection = editor.selection();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->text, u"The "_s);
    EXPECT_EQ(selection->startLine, 3);
    EXPECT_EQ(selection->endLine, 3);
    // A selection that ends right after a line feed ends on that line.
    source.textView()->setSelectedRange(TextRange { 0, 6 });
    EXPECT_EQ(editor.selection()->endLine, 1);

    editor.scrollToLine(1);
    EXPECT_EQ(source.textView()->selectedRange().location, 0);
    editor.scrollToLine(999);
    EXPECT_EQ(source.textView()->selectedRange().location, int(before.size()));
    EXPECT_EQ(editor.caretLine(), 6);
}

} // namespace
} // namespace wendroft
