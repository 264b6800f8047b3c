/*
 * Drives the outline panel in a real window and checks its rows, selection, painting and click
 * reports. Two ways of changing the panel are covered: update() hands it the full list of
 * headings, while apply() hands it one edit to the list it already holds. After a change, the rows
 * are compared as text with those of a newly built panel, and item pointers taken earlier show
 * that untouched rows were kept instead of rebuilt. highlight() takes a caret position and moves
 * the selection without reporting a choice.
 */
#include "Navigation/OutlineViewController.h"

#include "NavigationTestSupport.h"
#include "Support/QtPrinters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// The item data role from which the tests read a row's left indent. It has to equal the role under
// which the panel stores it.
constexpr int kIndentRole = Qt::UserRole + 1;

// Each entry is level, title and location. Locations ascend and row numbers equal list positions,
// which the tests rely on: row 3 is "First document" at 120, row 4 is "Writing" at 200. Changing
// an entry shifts the expected rows and carets below.
const QList<OutlineItem> kHeadings = {
    { 1, "Wendroft", 0 },
    { 2, "Getting started", 40 },
    { 3, "Install", 80 },
    { 3, "First document", 120 },
    { 2, "Writing", 200 },
};

// A document beside its outline, as the window shows them.
struct OutlineWindow
{
    OutlineWindow()
    {
        window.resize(820, 420);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        document = new QPlainTextEdit(&window);
        outline = new OutlineViewController(&window);
        outline->setFixedWidth(240);
        layout->addWidget(document);
        layout->addWidget(outline);
        window.show();
        // The visibility and paint checks need a window that is really on screen. A non-fatal
        // check is used because GoogleTest's fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Owns the two widgets below through Qt's parent relation, so the plain pointers stay valid as
    // long as the struct does and must not be deleted.
    QWidget window;
    QPlainTextEdit* document;
    OutlineViewController* outline;
};

// Reads the selection rather than the current row, because a caret above the first heading must
// leave nothing selected. That case gives -1.
int selectedRow(const OutlineViewController& outline)
{
    const auto rows = outline.table()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

TEST(OutlineViewController, DocumentWithoutHeadingsShowsTheEmptyText)
{
    OutlineWindow w;
    w.outline->update({});
    EXPECT_TRUE(w.outline->emptyLabel()->isVisible());
    EXPECT_FALSE(w.outline->table()->isVisible());
    // Without headings there is no shallowest level to take, and the base level is 1.
    EXPECT_EQ(w.outline->baseLevel(), 1);
    w.outline->update(kHeadings);
    EXPECT_FALSE(w.outline->emptyLabel()->isVisible());
    EXPECT_TRUE(w.outline->table()->isVisible());
    EXPECT_EQ(w.outline->table()->count(), 5);
}

TEST(OutlineViewController, CaretSelectsTheHeadingThatHoldsIt)
{
    OutlineWindow w;
    w.outline->update({ { 1, "A", 10 }, { 2, "B", 50 } });
    const struct
    {
        int caret;
        int row;
    } cases[] = { { 0, -1 }, { 9, -1 }, { 10, 0 }, { 49, 0 }, { 50, 1 }, { 999, 1 }, { 3, -1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caret);
        w.outline->highlight(c.caret);
        EXPECT_EQ(selectedRow(*w.outline), c.row);
    }
}

TEST(OutlineViewController, RowsIndentByDepthBelowTheShallowestHeading)
{
    OutlineWindow w;
    w.outline->update({ { 2, "Two", 0 }, { 3, "Three", 10 }, { 4, "", 20 } });
    EXPECT_EQ(w.outline->baseLevel(), 2);
    const auto* table = w.outline->table();
    // Indent is counted from the shallowest level present, here 2: 8 for the first step and 14
    // more for each level below it, so levels 2, 3 and 4 give 8, 22 and 36.
    EXPECT_EQ(table->item(0)->data(kIndentRole).toInt(), 8);
    EXPECT_EQ(table->item(1)->data(kIndentRole).toInt(), 22);
    EXPECT_EQ(table->item(2)->data(kIndentRole).toInt(), 36);
    EXPECT_EQ(table->item(0)->font().pixelSize(), 12);
    EXPECT_EQ(table->item(0)->font().weight(), QFont::Normal);
    EXPECT_FALSE(table->item(0)->data(Qt::ForegroundRole).isValid()) << "label colour";
    EXPECT_TRUE(table->item(1)->data(Qt::ForegroundRole).isValid()) << "secondary colour";
    EXPECT_EQ(table->item(2)->text(), " ") << "an empty title shows a space";

    // The level itself, not the depth below the base, decides the font: a level 1 row is 13 pixels
    // and demi-bold, while the level 2 row above was 12 and normal although it was also the
    // shallowest.
    w.outline->update({ { 1, "One", 0 } });
    EXPECT_EQ(table->item(0)->font().pixelSize(), 13);
    EXPECT_EQ(table->item(0)->font().weight(), QFont::DemiBold);
}

// The rows a fresh panel would show for the headings: title, indent and font size.
QStringList rowsOf(const OutlineViewController& outline)
{
    // Flattens the rows to strings so that two panels compare in one check and a failure prints
    // the differing row. Colour and font weight are not part of the comparison.
    QStringList rows;
    for (int row = 0; row < outline.table()->count(); ++row) {
        const QListWidgetItem* item = outline.table()->item(row);
        rows.append(QStringLiteral("%1 %2 %3")
                        .arg(item->text())
                        .arg(item->data(kIndentRole).toInt())
                        .arg(item->font().pixelSize()));
    }
    return rows;
}

QStringList freshRows(const QList<OutlineItem>& headings)
{
    // Builds the reference from nothing: this panel has no earlier rows to keep, so an incremental
    // change that leaves stale text, indent or size behind shows up as a difference. It need not
    // be shown, since only item data is read.
    OutlineViewController fresh;
    fresh.update(headings);
    return rowsOf(fresh);
}

TEST(OutlineViewController, OnlyChangedHeadingsRestyleOrAddTheirRows)
{
    OutlineWindow w;
    w.outline->update(kHeadings);
    w.outline->highlight(130);
    ASSERT_EQ(selectedRow(*w.outline), 3);
    // Item pointers stand for row identity. If the panel cleared and refilled its table, the rows
    // could look right and still fail the pointer checks below.
    auto* const firstRow = w.outline->table()->item(0);
    auto* const lastRow = w.outline->table()->item(4);
    // Created after the first highlight, so that selection is not counted and the expected count
    // below can be zero.
    QSignalSpy selections(
        w.outline->table()->selectionModel(), &QItemSelectionModel::selectionChanged);

    QList<OutlineItem> moved = kHeadings;
    for (auto& heading : moved)
        heading.location += 7;
    w.outline->update(moved);
    EXPECT_EQ(w.outline->table()->item(0), firstRow) << "locations alone keep the rows";
    EXPECT_EQ(selectedRow(*w.outline), 3);
    // Row 3 moved from 120 to 127. Caret 130 still lies at or after it and before "Writing" at
    // 207, so highlighting again must change nothing.
    EXPECT_EQ(w.outline->items()[3].location, 127);
    w.outline->highlight(130);
    EXPECT_EQ(selections.count(), 0) << "the row already selected is left alone";

    // A retitled heading, one added and one removed: the rows around them stay.
    const struct
    {
        const char* name;
        QList<OutlineItem> headings;
    } cases[] = {
        { "retitled", { moved[0], { 2, "Starting", 47 }, moved[2], moved[3], moved[4] } },
        { "added",
            { moved[0], { 2, "Starting", 47 }, { 4, "Deep", 60 }, moved[2], moved[3], moved[4] } },
        { "removed", { moved[0], moved[2], moved[3], moved[4] } },
        { "shallower", { { 3, "Top", 0 }, moved[2], moved[3], moved[4] } },
        { "none", {} },
    };
    // The cases run on one panel, each starting from the rows the previous one left, so their
    // order matters: "removed" drops two headings from the six of "added".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.outline->update(c.headings);
        EXPECT_EQ(w.outline->items(), c.headings);
        // In "shallower" the level 1 heading is gone and the base becomes 2, so kept rows need a
        // new indent too: "Writing" goes from 22 to 8 while its item stays the same.
        EXPECT_EQ(rowsOf(*w.outline), freshRows(c.headings));
        // The list's last heading is "Writing" in all cases but "none", which has no last row to
        // look up.
        if (c.headings.size() > 1) {
            EXPECT_EQ(w.outline->table()->item(int(c.headings.size()) - 1), lastRow);
        }
    }
}

// What a widget was asked to draw since it was last cleared.
class PaintSpy : public QObject
{
public:
    // The caller passes a view's viewport, since that is the widget Qt sends an item view's paint
    // events to.
    explicit PaintSpy(QWidget& widget) { widget.installEventFilter(this); }

    // Grows with each paint event, in the watched widget's coordinates, until a test assigns an
    // empty region.
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // The event is passed on, so the widget still paints as usual while being watched.
        return QObject::eventFilter(watched, event);
    }
};

// A heading changed by typing draws its own row again, and the rows around it stay as drawn.
TEST(OutlineViewController, AChangedHeadingRedrawsItsRowAlone)
{
    const struct
    {
        const char* name;
        OutlineItem heading;
    } cases[] = {
        { "retitled", { 2, "Getting started quickly", 40 } },
        { "deeper", { 3, "Getting started", 40 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutlineWindow w;
        w.outline->update(kHeadings);
        QListWidget& table = *w.outline->table();
        PaintSpy spy(*table.viewport());
        // The first full paint and whatever short timers start afterwards must be over before the
        // region is cleared. Otherwise their drawing would be blamed on the changed heading.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.painted.isEmpty(); }));
        ASSERT_TRUE(test::waitPastTimersOf(50));
        spy.painted = {};

        QList<OutlineItem> changed = kHeadings;
        changed[1] = c.heading;
        w.outline->update(changed);
        const QRect row = table.visualItemRect(table.item(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.painted.contains(row); }));
        // Waiting again after the row was drawn gives a late redraw of other rows the time to show
        // up.
        ASSERT_TRUE(test::waitPastTimersOf(50));
        EXPECT_EQ(rowsOf(*w.outline), freshRows(changed));
        for (const int other : { 0, 3, 4 }) {
            EXPECT_FALSE(spy.painted.intersects(table.visualItemRect(table.item(other))))
                << "row " << other << " drawn again";
        }
    }
}

// A change taken from the source text's headings lands on the rows a fresh panel would show.
TEST(OutlineViewController, ChangesKeepTheRowsOutsideThem)
{
    OutlineWindow w;
    w.outline->update(kHeadings);
    w.outline->highlight(210);
    auto* const firstRow = w.outline->table()->item(0);
    auto* const lastRow = w.outline->table()->item(4);

    QList<OutlineItem> expected = kHeadings;
    // A heading typed before "Install", nine characters long.
    w.outline->apply({ 2, 0, { { 3, "Setup", 70 } }, 9 });
    expected.insert(2, { 3, "Setup", 70 });
    for (qsizetype i = 3; i < expected.size(); ++i)
        expected[i].location += 9;
    EXPECT_EQ(w.outline->items(), expected);
    EXPECT_EQ(rowsOf(*w.outline), freshRows(expected));
    // Typing in "Getting started" and deleting "Setup" with the line after it.
    w.outline->apply({ 1, 2, { { 2, "Getting started!", 40 } }, -8 });
    expected
        = { kHeadings[0], { 2, "Getting started!", 40 }, kHeadings[2], kHeadings[3], kHeadings[4] };
    for (qsizetype i = 2; i < expected.size(); ++i)
        expected[i].location += 1;
    EXPECT_EQ(w.outline->items(), expected);
    EXPECT_EQ(rowsOf(*w.outline), freshRows(expected));
    EXPECT_EQ(w.outline->table()->item(0), firstRow);
    EXPECT_EQ(w.outline->table()->item(4), lastRow);
    // Typing away from headings moves the later ones only.
    w.outline->apply({ 4, 0, {}, 3 });
    expected[4].location += 3;
    EXPECT_EQ(w.outline->items(), expected);
    EXPECT_EQ(w.outline->table()->currentRow(), 4) << "the selection stays";
}

TEST(OutlineViewController, ClickingAHeadingReportsItButHighlightDoesNot)
{
    OutlineWindow w;
    w.outline->update(kHeadings);
    std::vector<OutlineItem> chosen;
    w.outline->onSelect = [&](const OutlineItem& item) { chosen.push_back(item); };
    w.outline->highlight(90);
    EXPECT_TRUE(chosen.empty());

    auto* table = w.outline->table();
    // Clicks go to the viewport because visualItemRect() gives viewport coordinates.
    QTest::mouseClick(
        table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(4)).center());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], kHeadings[4]);

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(20, table->height() - 5));
    EXPECT_EQ(chosen.size(), 1u) << "below the rows";
}

TEST(OutlineViewController, OutlineBesideADocument)
{
    // The panel is not connected to the editor here. The text is there for the picture, and the
    // locations come from kHeadings, so caret 90 falls under "Install" at 80.
    OutlineWindow w;
    w.document->setPlainText("# Wendroft\n\n## Getting started\n\n### Install\n\nText.\n\n"
                             "### First document\n\n## Writing\n");
    w.outline->update(kHeadings);
    w.outline->highlight(90);
    // Posted events are delivered first, so the picture does not miss work still waiting in the
    // queue.
    ASSERT_TRUE(test::flushPostedEvents());
    testing::saveScreenshot(w.window, "outline-beside-document");
    EXPECT_EQ(selectedRow(*w.outline), 2);
}

} // namespace
} // namespace wendroft
