/*
 * Shows chat rows one at a time, configures them with hand-made ChatItem values and reads back
 * what the user would see: which parts are visible, what they say and what a click does. Many
 * tests configure the same row again with a changed item, because a row must move between states
 * without being replaced. Clicks are observed through the row's callbacks, which the tests set to
 * lambdas that record the call. Visibility is asked relative to the row, so it does not depend on
 * the state of the window around it.
 */
#include "AI/UI/ChatRowView.h"

#include "AI/UI/AssistantRow.h"
#include "AI/UI/ChangesRow.h"
#include "AI/UI/ChatSpinner.h"
#include "AI/UI/ChatTextView.h"
#include "AI/UI/ElidedLabel.h"
#include "AI/UI/NoticeRow.h"
#include "AI/UI/PanelView.h"
#include "AI/UI/ToolRow.h"
#include "AI/UI/UserRow.h"
#include "Appearance/Palette.h"
#include "Support/Localization.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using Kind = ChatItem::Kind;
using State = ChatItem::ToolState;

ChatItem assistant(const QString& text, const QString& reasoning, bool streaming)
{
    ChatItem item(Kind::Assistant);
    item.text = text;
    item.reasoning = reasoning;
    item.isStreaming = streaming;
    return item;
}

// The summary is the same for every state, so that differences between rows come from the state
// and from what a test adds.
ChatItem tool(State state)
{
    ChatItem item(Kind::Tool);
    item.tool = ToolSummary { u"pencil"_s, u"Replace text"_s, u"notes.md"_s };
    item.toolState = state;
    return item;
}

// Rows are shown in a window of their own, as wide as a panel's column.
template <typename Row> class Shown
{
public:
    Shown()
    {
        row.resize(300, 80);
        row.show();
    }
    Row row;
};

TEST(AssistantRow, ReasoningButtonSaysThinkingUntilTheAnswerBegins)
{
    Shown<AssistantRow> shown;
    AssistantRow& row = shown.row;
    // Reasoning has arrived but no answer yet: the button says it is running and the empty body
    // stays hidden.
    row.configure(assistant({}, u"Let me see"_s, true));
    EXPECT_TRUE(row.reasoningButton()->isVisibleTo(&row));
    EXPECT_TRUE(row.reasoningButton()->text().contains(L(u"ai.reasoning.running"_s)));
    EXPECT_FALSE(row.body()->isVisibleTo(&row));
    // The item is still streaming, so it is the first answer text that changes the label, not the
    // end of the stream.
    row.configure(assistant(u"Answer"_s, u"Let me see"_s, true));
    EXPECT_TRUE(row.reasoningButton()->text().contains(L(u"ai.reasoning.done"_s)));
    EXPECT_TRUE(row.body()->isVisibleTo(&row));
    row.configure(assistant(u"Answer"_s, {}, false));
    EXPECT_FALSE(row.reasoningButton()->isVisibleTo(&row));
    EXPECT_FALSE(row.reasoningText()->isVisibleTo(&row));
}

TEST(AssistantRow, ReasoningOpensOnlyByClickAndClosesAgain)
{
    Shown<AssistantRow> shown;
    AssistantRow& row = shown.row;
    row.configure(assistant(u"Answer"_s, u"Because"_s, false));
    // Reasoning starts folded even when it is complete.
    EXPECT_FALSE(row.reasoningText()->isVisibleTo(&row));
    QTest::mouseClick(row.reasoningButton(), Qt::LeftButton);
    EXPECT_TRUE(row.reasoningText()->isVisibleTo(&row));
    EXPECT_EQ(row.reasoningText()->toPlainText(), u"Because"_s);
    // A streaming row is configured again and again, so an opened reasoning must survive a new
    // configuration.
    row.configure(assistant(u"Answer, longer"_s, u"Because"_s, false));
    EXPECT_TRUE(row.reasoningText()->isVisibleTo(&row));
    QTest::mouseClick(row.reasoningButton(), Qt::LeftButton);
    EXPECT_FALSE(row.reasoningText()->isVisibleTo(&row));
    EXPECT_FALSE(row.isExpanded());
}

TEST(AssistantRow, UnchangedTextIsNotRenderedAgain)
{
    Shown<AssistantRow> shown;
    AssistantRow& row = shown.row;
    row.configure(assistant(u"**One**"_s, {}, true));
    // QTextDocument raises its revision with each edit. An equal number after the second
    // configuration shows that the body was left alone although isStreaming changed.
    const int revision = row.body()->document()->revision();
    row.configure(assistant(u"**One**"_s, {}, false));
    EXPECT_EQ(row.body()->document()->revision(), revision);
    row.configure(assistant(u"**One** two"_s, {}, false));
    EXPECT_NE(row.body()->document()->revision(), revision);
    EXPECT_EQ(row.body()->toPlainText(), u"One two"_s);
}

TEST(AssistantRow, BodyIsAsHighAsItsWrappedText)
{
    Shown<AssistantRow> shown;
    AssistantRow& row = shown.row;
    row.configure(assistant(u"short"_s, {}, false));
    const int one = row.body()->heightForWidth(280);
    // Eight runs of forty letters need many lines at this width. Three times the height of one
    // line is a loose bound that leaves room for different fonts.
    row.configure(assistant(QString(40, u'w').append(u' ').repeated(8), {}, false));
    EXPECT_GT(row.body()->heightForWidth(280), 3 * one);
}

TEST(ToolRow, StatesShowTheirOutcome)
{
    struct Case
    {
        const char* name;
        State state;
        bool spinning;
        bool dimmedTitle;
    };
    const Case cases[] = {
        { "Running", State::Running, true, false },
        { "Done", State::Done, false, false },
        { "Failed", State::Failed, false, true },
        { "Declined", State::Declined, false, false },
        { "Cancelled", State::Cancelled, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown<ToolRow> shown;
        ToolRow& row = shown.row;
        ChatItem item = tool(c.state);
        // Reason and target are set for every state, so what shows depends on the state alone: the
        // reason appears as a tooltip only after a failure, and the open button is hidden only
        // while the tool runs.
        item.reason = u"The file is gone."_s;
        item.target = OpenTarget { u"/w/notes.md"_s, 3 };
        row.configure(item);
        EXPECT_EQ(row.spinner()->isAnimating(), c.spinning);
        EXPECT_EQ(row.state()->isVisibleTo(&row), !c.spinning);
        EXPECT_EQ(row.openButton()->isVisibleTo(&row), !c.spinning);
        EXPECT_EQ(
            row.card()->toolTip(), c.state == State::Failed ? item.reason.value() : QString());
        EXPECT_EQ(row.title()->fullText(), u"Replace text"_s);
        EXPECT_EQ(row.detail()->fullText(), u"notes.md"_s);
        EXPECT_EQ(row.title()->palette().color(QPalette::WindowText),
            c.dimmedTitle ? Palette::textSecondary()->resolved(false)
                          : Palette::textPrimary()->resolved(false));
    }
}

TEST(ToolRow, HeaderFoldsTheDiffOrOpensTheTarget)
{
    std::optional<OpenTarget> opened;
    Shown<ToolRow> plain;
    plain.row.onOpen = [&](const OpenTarget& target) { opened = target; };
    ChatItem item = tool(State::Done);
    item.target = OpenTarget { u"/w/notes.md"_s, 3 };
    plain.row.configure(item);
    // A point near the corner keeps the click on the header itself, away from children that may
    // lie at its centre.
    QTest::mouseClick(plain.row.header(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(opened, item.target);

    // Cleared so that the target recorded from the first row cannot be mistaken for a call from
    // the second.
    opened.reset();
    Shown<ToolRow> withDiff;
    withDiff.row.onOpen = [&](const OpenTarget& target) { opened = target; };
    // With a diff the header folds and unfolds it and no longer opens the target; the open button
    // still does.
    item.diff = DiffPreview { 1, 1, { u"-old"_s, u"+new"_s }, false };
    withDiff.row.configure(item);
    EXPECT_FALSE(withDiff.row.diff()->isVisibleTo(&withDiff.row));
    QTest::mouseClick(withDiff.row.header(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(withDiff.row.diff()->isVisibleTo(&withDiff.row));
    EXPECT_FALSE(opened);
    QTest::mouseClick(withDiff.row.header(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(withDiff.row.diff()->isVisibleTo(&withDiff.row));
    QTest::mouseClick(withDiff.row.openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, item.target);
}

TEST(ToolRow, DiffLinesAreColouredAndCutWithAnEllipsis)
{
    QTextDocument document;
    // The fourth line is empty and comes out as a single space, and the true flag adds a last line
    // with an ellipsis, which makes five blocks.
    ToolRow::render(
        DiffPreview { 1, 1, { u" same"_s, u"-old"_s, u"+new"_s, {} }, true }, false, document);
    EXPECT_EQ(document.toPlainText(), u" same\n-old\n+new\n \n\u2026"_s);
    const QTextBlock removed = document.findBlockByNumber(1);
    const QTextBlock added = document.findBlockByNumber(2);
    // One channel is enough to tell the two backgrounds apart: 255 red for the removed line, 199
    // green for the added one. The unchanged line has no brush at all.
    EXPECT_EQ(removed.textFormats().first().format.background().color().red(), 255);
    EXPECT_EQ(added.textFormats().first().format.background().color().green(), 199);
    EXPECT_EQ(document.findBlockByNumber(0).textFormats().first().format.background().style(),
        Qt::NoBrush);

    // The same document is used again, so this also checks that render replaces the earlier
    // content instead of adding to it.
    ToolRow::render(DiffPreview { 1, 0, { u"+only"_s }, false }, false, document);
    EXPECT_EQ(document.toPlainText(), u"+only"_s);
}

TEST(NoticeRow, RetryButtonOnlyWhenAllowed)
{
    Shown<NoticeRow> shown;
    NoticeRow& row = shown.row;
    ChatItem notice(Kind::Notice);
    notice.text = u"The service did not answer."_s;
    notice.isError = true;
    row.configure(notice);
    // The button may not exist before a retry was first allowed, hence the check for null.
    EXPECT_FALSE(row.retryButton() && row.retryButton()->isVisibleTo(&row));
    notice.canRetry = true;
    int retries = 0;
    row.onRetry = [&] { ++retries; };
    row.configure(notice);
    ASSERT_NE(row.retryButton(), nullptr);
    EXPECT_TRUE(row.retryButton()->isVisibleTo(&row));
    QTest::mouseClick(row.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    // Once made, the button is hidden rather than removed when retry is withdrawn.
    notice.canRetry = false;
    row.configure(notice);
    EXPECT_FALSE(row.retryButton()->isVisibleTo(&row));
}

TEST(ChangesRow, NamesOneFileOrCountsThem)
{
    Shown<ChangesRow> shown;
    ChangesRow& row = shown.row;
    ChatItem changes(Kind::Changes);
    changes.paths = { u"/w/docs/notes.md"_s };
    row.configure(changes);
    // The second argument of L selects the wording for one file, which takes the bare file name;
    // several files take their count.
    EXPECT_EQ(row.text()->fullText(), L(u"ai.row.changed"_s, true, u"notes.md"_s));
    changes.paths = { u"/w/a.md"_s, u"/w/b.md"_s, u"/w/c.md"_s };
    row.configure(changes);
    EXPECT_EQ(row.text()->fullText(), L(u"ai.row.changed"_s, false, 3));
    // The tooltip keeps the full paths, one to a line, that the count leaves out.
    EXPECT_EQ(row.text()->toolTip(), u"/w/a.md\n/w/b.md\n/w/c.md"_s);
    int reverts = 0;
    row.onRevert = [&] { ++reverts; };
    QTest::mouseClick(row.revertButton(), Qt::LeftButton);
    EXPECT_EQ(reverts, 1);
}

TEST(UserRow, LongMessageWrapsInsideTheTrailingBubble)
{
    Shown<UserRow> shown;
    UserRow& row = shown.row;
    ChatItem message(Kind::User);
    message.text = u"A message long enough to need more than one line in a narrow panel column."_s;
    row.configure(message);
    row.resize(300, 200);
    // Activating the layout computes the geometry now instead of waiting for a posted event.
    row.layout()->activate();
    const QRect bubble = row.text()->parentWidget()->geometry();
    // QRect::right() is left plus width minus one, so a bubble flush with the edge of a row 300
    // wide ends at 299.
    EXPECT_EQ(bubble.right(), row.width() - 1);
    EXPECT_GE(bubble.left(), 36);
    // More than the height of one line of the font means that the text has wrapped.
    EXPECT_GT(row.text()->height(), row.text()->fontMetrics().height());
}

} // namespace
} // namespace wendroft
