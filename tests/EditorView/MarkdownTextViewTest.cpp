/*
 * Checks the core of the Markdown view: column width, selection limits, applying edit results,
 * typing styles, formattable ranges, placeholders and repainting. Operations are described by an
 * OpResult, and handle() applies it and reports whether it was dealt with. The tests then compare
 * text, selection, undo count and typing style. The loaded text ends in a line feed that the
 * Markdown input need not contain, so lengths and last positions count it.
 */
#include "EditorView/MarkdownTextView.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Operations/EditorOps.h"
#include "Editor/Theme/EditorTheme.h"
#include "EditorView/Spelling.h"
#include "Platform/Text/TextContainer.h"
#include "Support/Localization.h"
#include "ViewFixture.h"

#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>

#include <cmath>

namespace wendroft {
namespace {

using test::ViewFixture;

class MarkdownTextViewTest : public ViewFixture
{
};

InlineStyle styleAt(const EditorController& controller, int index)
{
    // Reads only; the cast is there because the controller is passed as const. A character without
    // the attribute counts as plain.
    const auto value = const_cast<EditorController&>(controller)
                           .storage()
                           .text()
                           .attribute(kInlineAttribute, index);
    return value ? InlineStyle::fromInt(int(value->toInteger())) : InlineStyle();
}

TEST(MarkdownTextViewColumn, WidthIsTheThemeWidthWidenedAndCappedByTheView)
{
    struct Case
    {
        const char* name;
        qreal view;
        qreal expected;
    };
    // With a content width of 760, the cap is 760 + 160 = 920. At 400 the column leaves 112 for
    // the two sides, at 1100 it takes 78 percent (858), and at 300 it does not shrink below 280.
    const Case cases[] = {
        { "NarrowViewKeepsSideMargins", 400, 288 },
        { "WideViewCapsAtContentPlus160", 2000, 920 },
        { "TinyViewKeepsTheMinimum", 300, 280 },
        { "MiddleViewTakesItsShare", 1100, 858 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(TextColumn::width(c.view, 760), c.expected);
    }
}

TEST_F(MarkdownTextViewTest, ResizingRecentresTheColumn)
{
    load(QStringLiteral("text"));
    for (const int width : { 400, 1300 }) {
        SCOPED_TRACE(width);
        view->resize(width, 500);
        // A window system may apply a resize later, so the sizes are read only once the new width
        // has arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->width() == width; }));
        const qreal viewportWidth = view->viewport()->width();
        const qreal column = TextColumn::width(viewportWidth, EditorTheme::current().contentWidth);
        EXPECT_DOUBLE_EQ(view->textContainer().width(), column);
        // Half the free width, rounded down, puts the column's left edge on a whole unit.
        EXPECT_EQ(view->textContainerOrigin().x(), std::floor((viewportWidth - column) / 2));
    }
}

TEST(MarkdownTextViewColumn, ViewNeverShownTakesItsOwnWidth)
{
    EditorController controller(&MarkdownTextView::make);
    controller.load(QStringLiteral("text"));
    // The view was never shown, so its own width is the measure here, not that of its viewport.
    const qreal width = controller.textView()->width();
    EXPECT_DOUBLE_EQ(controller.container().width(),
        TextColumn::width(width, EditorTheme::current().contentWidth));
}

TEST_F(MarkdownTextViewTest, SelectionNeverPassesTheFinalLineFeed)
{
    load(QStringLiteral("abcdefghi"));
    ASSERT_EQ(text().size(), 10);
    struct Case
    {
        const char* name;
        TextRange proposed;
        TextRange expected;
    };
    // The text is 9 letters and a line feed at index 9. A caret may go no further than 9, just
    // before it, so { 8, 5 } is cut to end there, with length 1.
    const Case cases[] = {
        { "CaretAfterTheEnd", { 10, 0 }, { 9, 0 } },
        { "RangeOverTheEnd", { 8, 5 }, { 8, 1 } },
        { "InsideStays", { 2, 3 }, { 2, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setSelectedRange(c.proposed);
        EXPECT_EQ(selection(), c.expected);
    }
    view->selectAll();
    EXPECT_EQ(selection(), (TextRange { 0, 9 }));
}

TEST_F(MarkdownTextViewTest, NoopAndSystemResultsChangeNothing)
{
    load(QStringLiteral("one"));
    view->setSelection(TextSelection::caret(1));
    // A no-op counts as handled, while a system result returns false so that the caller can tell
    // that nothing took care of it.
    EXPECT_TRUE(view->edits().handle(OpResult::noop()));
    EXPECT_FALSE(view->edits().handle(OpResult::system()));
    EXPECT_EQ(text(), QStringLiteral("one\n"));
    EXPECT_EQ(selection(), (TextRange { 1, 0 }));
    EXPECT_EQ(undoCount(), 0);
    EXPECT_TRUE(view->edits().handle(OpResult::moveCaret(3)));
    EXPECT_EQ(selection(), (TextRange { 3, 0 }));
}

TEST_F(MarkdownTextViewTest, RefusedEditLeavesTextSelectionAndTypingStyleAlone)
{
    load(QStringLiteral("one two"));
    view->setSelection(TextSelection::caret(3));
    view->typingStyle().setOverride(TypingStyle::Override { 3, InlineStyleFlag::Bold });
    view->setEditable(false);
    // Would change the text, move the caret to 0 and reset the typing style, so any part applied
    // despite the refusal shows up below.
    const Edit edit { { 0, 3 }, AttributedString(QStringLiteral("ONE")), { 0, 0 }, true };
    EXPECT_FALSE(view->edits().handle(OpResult::edit(edit)));
    EXPECT_EQ(text(), QStringLiteral("one two\n"));
    EXPECT_EQ(selection(), (TextRange { 3, 0 }));
    EXPECT_EQ(view->typingStyle().pendingOverride(),
        (TypingStyle::Override { 3, InlineStyleFlag::Bold }));
    EXPECT_EQ(undoCount(), 0);
}

TEST_F(MarkdownTextViewTest, AppliedEditIsOneUndoStepApartFromTyping)
{
    load(QStringLiteral("one two"));
    caretAt(QStringLiteral("two"), 3);
    QTest::keyClicks(view, QStringLiteral("ty"));
    ASSERT_EQ(undoCount(), 1);
    const AttributedString replacement = controller->storage().text().attributedSubstring({ 4, 3 });
    ASSERT_TRUE(
        view->edits().handle(OpResult::edit(Edit { { 0, 3 }, replacement, { 1, 2 }, false })));
    EXPECT_EQ(text(), QStringLiteral("two twoty\n"));
    EXPECT_EQ(selection(), (TextRange { 1, 2 }));
    EXPECT_EQ(undoCount(), 2);
    // Replaces the selected "wo" and must start a step of its own. The two undos then take back
    // this letter and the edit, leaving the typed "ty".
    QTest::keyClicks(view, QStringLiteral("x"));
    EXPECT_EQ(undoCount(), 3);
    view->undo();
    view->undo();
    EXPECT_EQ(text(), QStringLiteral("one twoty\n"));
}

TEST_F(MarkdownTextViewTest, ResetTypingLeavesTheNextCharactersPlain)
{
    load(QStringLiteral("**bold**"));
    // Replaces nothing with nothing; only the last field, which resets the typing style, has an
    // effect. Without it, typing after bold text would go on in bold.
    const Edit edit { { 4, 0 }, AttributedString(), { 4, 0 }, true };
    ASSERT_TRUE(view->edits().handle(OpResult::edit(edit)));
    QTest::keyClicks(view, QStringLiteral("xy"));
    EXPECT_EQ(text(), QStringLiteral("boldxy\n"));
    EXPECT_EQ(styleAt(*controller, 3), InlineStyle(InlineStyleFlag::Bold));
    EXPECT_EQ(styleAt(*controller, 4), InlineStyle());
    EXPECT_EQ(styleAt(*controller, 5), InlineStyle());
}

TEST_F(MarkdownTextViewTest, TypedTextTakesTheInlineStyleAndLinkAroundTheCaret)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* before; // the caret goes right after this text
        InlineStyle style;
        bool linked;
    };
    // Bold goes on when typing at its end, but code and links do not; they take in new text only
    // between their own characters.
    const Case cases[] = {
        { "AfterCodeAtParagraphEnd", "a `code`", "code", {}, false },
        { "BetweenCodeCharacters", "a `code` b", "co", InlineStyleFlag::Code, false },
        { "AfterCodeBeforePlain", "a `code` b", "code", {}, false },
        { "InsideBold", "**bold** b", "bo", InlineStyleFlag::Bold, false },
        { "AfterBoldContinuesIt", "**bold** b", "bold", InlineStyleFlag::Bold, false },
        { "InsideLink", "[link](https://a.example) b", "li", {}, true },
        { "AtLinkEnd", "[link](https://a.example) b", "link", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        // The byte count serves as the character offset because these strings are plain ASCII.
        caretAt(QString::fromUtf8(c.before), int(qstrlen(c.before)));
        const int at = selection().location;
        QTest::keyClicks(view, QStringLiteral("q"));
        ASSERT_EQ(text().at(at), u'q');
        EXPECT_EQ(styleAt(*controller, at), c.style);
        EXPECT_EQ(controller->storage().text().attribute(kLinkAttribute, at).has_value(), c.linked);
    }
}

TEST_F(MarkdownTextViewTest, FormattableRangesSkipCodeAndLineFeeds)
{
    load(QStringLiteral("para\n\n```\ncode\n```\n\n# Head"));
    // Leaves out the final line feed. Getting two results shows that the inner line feeds and the
    // code paragraph split the range.
    const std::vector<TextRange> ranges = view->formattableRanges({ 0, int(text().size()) - 1 });
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(text().mid(ranges[0].location, ranges[0].length), QStringLiteral("para"));
    EXPECT_EQ(text().mid(ranges[1].location, ranges[1].length), QStringLiteral("Head"));
    EXPECT_TRUE(view->formattableRanges({ 2, 0 }).empty());
    EXPECT_TRUE(view->spelling().isCheckable(1));
    EXPECT_FALSE(view->spelling().isCheckable(int(text().indexOf(QStringLiteral("code")))));
}

TEST_F(MarkdownTextViewTest, EmptyBlocksShowTheirPlaceholderWhileFocused)
{
    auto* manager = &controller->layoutManager();
    load(QStringLiteral("## \n\n- \n\n```\n\n```\n\ntext"));
    struct Case
    {
        const char* name;
        int paragraph; // index of the paragraph the caret goes to
        std::optional<QString> placeholder;
    };
    const QStringList paragraphs = text().split(u'\n');
    const Case cases[] = {
        { "EmptyHeadingTwo", 0, L(QStringLiteral("placeholder.heading")).arg(2) },
        { "EmptyListItem", 1, L(QStringLiteral("placeholder.paragraph")) },
        { "EmptyCodeLine", 2, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Adds up the earlier paragraphs, each with one more for the line feed that split()
        // removed.
        int at = 0;
        for (int i = 0; i < c.paragraph; ++i)
            at += int(paragraphs[i].size()) + 1;
        view->setSelection(TextSelection::caret(at));
        const auto shown = manager->placeholder();
        EXPECT_EQ(shown ? std::optional(shown->text) : std::nullopt, c.placeholder);
    }
    // Goes back to the heading, as the code line has no placeholder whose loss could be seen.
    view->setSelection(TextSelection::caret(0));
    ASSERT_TRUE(manager->placeholder().has_value());
    view->clearFocus();
    EXPECT_FALSE(manager->placeholder().has_value());
}

// Records the regions the view repaints.
class DamageRecorder : public QObject
{
public:
    explicit DamageRecorder(QWidget* viewport) { viewport->installEventFilter(this); }
    // Grows with each paint event until a test clears it.
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        // False passes the event on, so the viewport still paints as usual.
        return false;
    }
};

TEST_F(MarkdownTextViewTest, QuietKeystrokeRepaintsItsParagraphAndAWrapRepaintsWhatFollows)
{
    QString lines;
    for (int i = 0; i < 12; ++i)
        lines += QStringLiteral("Paragraph number %1 with a few words.\n\n").arg(i);
    load(lines);
    caretAt(QStringLiteral("number 2"), 6);
    // A moving caret causes repaints of its own, so the glide must be over and pending paints done
    // before recording starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->smoothCaret().isGliding(); }));
    QApplication::processEvents();
    const QRectF paragraphTwo = controller->layoutManager().lineFragmentRect(selection().location);
    // Turns the layout's y values into viewport ones: add the container's origin, subtract the
    // scroll position.
    const qreal originY = view->textContainerOrigin().y() - view->verticalScrollBar()->value();
    DamageRecorder recorder(view->viewport());

    QTest::keyClicks(view, QStringLiteral("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.region.isEmpty(); }));
    const QRect quiet = recorder.region.boundingRect();
    EXPECT_GE(quiet.top(), int(paragraphTwo.top() + originY) - 8);
    EXPECT_LE(quiet.bottom(), int(paragraphTwo.bottom() + originY) + 8);

    recorder.region = QRegion();
    // 120 wide letters need more than the line has left, so the paragraph grows and what follows
    // moves down. The repaint therefore has to reach the bottom of the viewport.
    QTest::keyClicks(view, QString(120, u'w'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.region.isEmpty(); }));
    const QRect wrapped = recorder.region.boundingRect();
    EXPECT_GE(wrapped.bottom(), view->viewport()->height() - 2);
}

} // namespace
} // namespace wendroft
