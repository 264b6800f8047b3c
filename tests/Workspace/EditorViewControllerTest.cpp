/*
 * Checks what loading, editing, reloading and opening do to a pane that is not asked to switch
 * modes after its load. The start mode given to the first load decides which editor holds the
 * text, and activeTextView gives that one, so a test can place the caret the same way in either
 * mode. Loads and edits move one shared revision counter. The word count arrives later than the
 * edit, so only that test has to wait.
 */
#include "Workspace/EditorViewController.h"

#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "Platform/Text/TextView.h"
#include "Support/Localization.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/StatusIconButton.h"

#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

const QString kText = QStringLiteral("# Title\n\nOne two three.\n");

TEST(EditorViewController, TheRichEditorComesWithItsFloatingWidgets)
{
    EditorViewController pane;
    const auto* view = qobject_cast<MarkdownTextView*>(pane.editor().textView());
    ASSERT_NE(view, nullptr);
    EXPECT_NE(dynamic_cast<EditorWidgets*>(view->widgets()), nullptr);
}

TEST(EditorViewController, EveryLoadLeavesTheRevisionOneAboveItsValueBefore)
{
    EditorViewController pane;
    // The counter runs on through the pane's life: load, edit, load, empty load and reload take it
    // from 0 to 5. A load that reset it, or skipped equal text, would break the sequence.
    EXPECT_EQ(pane.revision(), 0);
    pane.load(kText, std::nullopt, std::nullopt, StartMode::Rich);
    EXPECT_EQ(pane.revision(), 1);
    pane.editor().textView()->setSelectedRange(TextRange { 2, 0 });
    pane.editor().textView()->insertText(QStringLiteral("x"));
    EXPECT_EQ(pane.revision(), 2);
    pane.load(kText, std::nullopt, std::nullopt, StartMode::Rich); // the same text again
    EXPECT_EQ(pane.revision(), 3);
    pane.loadEmpty(std::nullopt);
    EXPECT_EQ(pane.revision(), 4);
    pane.reload(kText, std::nullopt);
    EXPECT_EQ(pane.revision(), 5);
}

TEST(EditorViewController, SourceFirstLoadLeavesTheRichEditorBlankAndStaysInSourceMode)
{
    EditorViewController pane;
    pane.load(kText, std::nullopt, std::nullopt, StartMode::Source);
    EXPECT_TRUE(pane.isSourceMode());
    EXPECT_TRUE(pane.richNeedsLoad());
    EXPECT_EQ(pane.source().textView()->textStorage().string(), kText);
    // Trimmed because a blank editor may still hold white space such as a line break.
    EXPECT_TRUE(pane.editor().storage().string().trimmed().isEmpty());
    EXPECT_EQ(pane.activeTextView(), pane.source().textView());
    EXPECT_TRUE(pane.statusBar()->sourceButton()->isActive());

    // A later load in the rich editor still goes to the source editor.
    pane.load(QStringLiteral("second\n"), std::nullopt, std::nullopt, StartMode::Rich);
    EXPECT_TRUE(pane.isSourceMode());
    EXPECT_EQ(pane.source().textView()->textStorage().string(), QStringLiteral("second\n"));

    pane.loadEmpty(std::nullopt);
    EXPECT_TRUE(pane.isSourceMode());
    // After an empty load the rich editor has nothing left to import, although the pane is still
    // in source mode.
    EXPECT_FALSE(pane.richNeedsLoad());
    EXPECT_EQ(pane.source().textView()->textStorage().string(), QString());
}

TEST(EditorViewController, SourceEditsCountAndTheSnapshotKeepsTheTextOfItsTime)
{
    EditorViewController pane;
    int changes = 0;
    pane.onTextChange = [&] { ++changes; };
    pane.load(kText, std::nullopt, std::nullopt, StartMode::Source);
    // Taken before the edit but called after it, so the function must give the text as it was here
    // and not read the live view.
    const std::function<QString()> snapshot = pane.markdownSnapshot();
    pane.source().textView()->setSelectedRange(TextRange { 0, 0 });
    pane.source().textView()->insertText(QStringLiteral("Hello "));
    EXPECT_EQ(pane.revision(), 2);
    // The callback was set before the load, so a count of 1 also shows that loading does not
    // report a text change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(snapshot(), kText);
    EXPECT_EQ(pane.markdownSnapshot()(), QStringLiteral("Hello ") + kText);
}

TEST(EditorViewController, ReloadKeepsTheCaretWithinTheNewText)
{
    struct Case
    {
        const char* name;
        StartMode start;
        // Set in the first text, which is 37 characters long, so 20 is a valid place there and
        // lies beyond the end of the shorter texts.
        int caret;
        QString text;
        int expected;
    };
    // "abc\n" has length 4. The rich caret stops at 3, before the closing break, while the source
    // caret may stand after it at 4.
    const Case cases[] = {
        { "RichCaretBeyondTheEndStopsBeforeTheLastBreak", StartMode::Rich, 20,
            QStringLiteral("abc\n"), 3 },
        { "SourceCaretBeyondTheEndStopsAtTheEnd", StartMode::Source, 20, QStringLiteral("abc\n"),
            4 },
        { "CaretInsideStays", StartMode::Rich, 2, QStringLiteral("abcdef\n"), 2 },
        { "EmptyRichTextPutsTheCaretAtZero", StartMode::Rich, 20, QString(), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorViewController pane;
        pane.load(QStringLiteral("A longer first text of the document.\n"), std::nullopt,
            std::nullopt, c.start);
        pane.activeTextView()->setSelectedRange(TextRange { c.caret, 0 });
        pane.reload(c.text, std::nullopt);
        // Compares the whole range, so a caret that grew into a selection would fail as well.
        EXPECT_EQ(pane.activeTextView()->selectedRange(), (TextRange { c.expected, 0 }));
    }
}

TEST(EditorViewController, OpeningMakesBothEditorsReadOnlyBehindTheBanner)
{
    EditorViewController pane;
    // No document is loaded; the lock and the banner depend on this flag alone, and clearing it
    // must undo both.
    pane.setOpening(true);
    EXPECT_FALSE(pane.editor().textView()->isEditable());
    EXPECT_FALSE(pane.source().textView()->isEditable());
    EXPECT_TRUE(pane.isBannerShown());
    EXPECT_EQ(pane.banner()->height(), EditorViewController::kBannerHeight);
    EXPECT_EQ(pane.banner()->message(), L(QStringLiteral("banner.opening")));
    pane.setOpening(false);
    EXPECT_TRUE(pane.editor().textView()->isEditable());
    EXPECT_TRUE(pane.source().textView()->isEditable());
    EXPECT_FALSE(pane.isBannerShown());
    // Hiding also takes the height back to 0, so the banner leaves no gap behind.
    EXPECT_EQ(pane.banner()->height(), 0);
}

TEST(EditorViewController, StatusBarCountsTheWordsOfTheLoadedDocumentAndOfEdits)
{
    EditorViewController pane;
    pane.load(QStringLiteral("One two three four.\n"), std::nullopt, std::nullopt, StartMode::Rich);
    // Only the start is compared, since the statistics may go on after the word count.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pane.statusBar()->statistics().startsWith(QStringLiteral("4 words")); }));
    pane.editor().textView()->setSelectedRange(TextRange { 0, 0 });
    // The trailing space keeps "Zero" apart from "One"; without it the count would stay at 4 and
    // the wait below would time out.
    pane.editor().textView()->insertText(QStringLiteral("Zero "));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pane.statusBar()->statistics().startsWith(QStringLiteral("5 words")); }));
}

} // namespace
} // namespace wendroft
