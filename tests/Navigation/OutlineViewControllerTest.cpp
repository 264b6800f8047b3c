#include "Navigation/OutlineViewController.h"

#include "NavigationTestSupport.h"
#include "Support/QtPrinters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

constexpr int kIndentRole = Qt::UserRole + 1;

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
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    QPlainTextEdit* document;
    OutlineViewController* outline;
};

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
    EXPECT_EQ(table->item(0)->data(kIndentRole).toInt(), 8);
    EXPECT_EQ(table->item(1)->data(kIndentRole).toInt(), 22);
    EXPECT_EQ(table->item(2)->data(kIndentRole).toInt(), 36);
    EXPECT_EQ(table->item(0)->font().pixelSize(), 12);
    EXPECT_EQ(table->item(0)->font().weight(), QFont::Normal);
    EXPECT_FALSE(table->item(0)->data(Qt::ForegroundRole).isValid()) << "label colour";
    EXPECT_TRUE(table->item(1)->data(Qt::ForegroundRole).isValid()) << "secondary colour";
    EXPECT_EQ(table->item(2)->text(), " ") << "an empty title shows a space";

    w.outline->update({ { 1, "One", 0 } });
    EXPECT_EQ(table->item(0)->font().pixelSize(), 13);
    EXPECT_EQ(table->item(0)->font().weight(), QFont::DemiBold);
}

TEST(OutlineViewController, OnlyChangedHeadingsRebuildTheRows)
{
    OutlineWindow w;
    w.outline->update(kHeadings);
    w.outline->highlight(130);
    ASSERT_EQ(selectedRow(*w.outline), 3);
    auto* const firstRow = w.outline->table()->item(0);
    QSignalSpy selections(
        w.outline->table()->selectionModel(), &QItemSelectionModel::selectionChanged);

    QList<OutlineItem> moved = kHeadings;
    for (auto& heading : moved)
        heading.location += 7;
    w.outline->update(moved);
    EXPECT_EQ(w.outline->table()->item(0), firstRow) << "locations alone keep the rows";
    EXPECT_EQ(selectedRow(*w.outline), 3);
    EXPECT_EQ(w.outline->items()[3].location, 127);
    w.outline->highlight(130);
    EXPECT_EQ(selections.count(), 0) << "the row already selected is left alone";

    moved[1].title = "Starting";
    w.outline->update(moved);
    EXPECT_NE(w.outline->table()->item(0), firstRow);
    EXPECT_EQ(w.outline->table()->item(1)->text(), "Starting");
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
    QTest::mouseClick(
        table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(4)).center());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], kHeadings[4]);

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(20, table->height() - 5));
    EXPECT_EQ(chosen.size(), 1u) << "below the rows";
}

TEST(OutlineViewController, OutlineBesideADocument)
{
    OutlineWindow w;
    w.document->setPlainText("# Wendroft\n\n## Getting started\n\n### Install\n\nText.\n\n"
                             "### First document\n\n## Writing\n");
    w.outline->update(kHeadings);
    w.outline->highlight(90);
    ASSERT_TRUE(test::flushPostedEvents());
    testing::saveScreenshot(w.window, "outline-beside-document");
    EXPECT_EQ(selectedRow(*w.outline), 2);
}

} // namespace
} // namespace wendroft
