/*
 * Tests the quick open panel over a real temporary folder of ten documents. A workspace index
 * scans the folder, the controller searches it as text is typed, and a chosen path comes back
 * through a callback into a list the tests read. Scans and searches finish later, so the tests let
 * the event loop run until a state is reached instead of checking straight after typing. Most
 * build the index before opening the panel; two open it during the scan to check what shows
 * meanwhile and afterwards.
 */
#include "Navigation/QuickOpenController.h"

#include "NavigationTestSupport.h"
#include "Support/QtPrinters.h"
#include "Support/WindowActivation.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// An upper limit in milliseconds for one wait. The waits end as soon as their condition holds, so
// a large value costs time only when a test fails.
constexpr int kWaitMs = 10000;

class QuickOpenControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Opened paths are compared as strings, so any symbolic link in the temporary folder's
        // path is resolved before paths are built from it.
        root = QDir(m_dir.path()).canonicalPath();
        // Ten files are two more than the panel shows at once, which the height and scrolling
        // checks need. Adding or removing one changes the row counts expected below.
        for (const char* name : { "docs/readme.md", "docs/2024/plan.md", "notes.md", "中文笔记.md",
                 "todo.md", "ideas.md", "journal.md", "recipes.md", "travel.md", "books.md" })
            testing::writeFile(root + u'/' + QString::fromUtf8(name));
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void buildIndex()
    {
        // The completion callback sets the flag while qWaitFor() runs the event loop. When this
        // returns without a failure, the index can answer searches.
        bool done = false;
        index.rebuild(root, [&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
    }

    std::unique_ptr<QuickOpenController> open(QStringList recents = {})
    {
        // The caller owns the controller. Tests hold it in a local variable, so it is gone before
        // the fixture's window and index are.
        auto controller = std::make_unique<QuickOpenController>(
            index, std::move(recents), [this](const QString& path) { opened.append(path); });
        controller->show(&window);
        EXPECT_TRUE(controller->panel()->isVisible());
        return controller;
    }

    static QStringList names(const QuickOpenController& controller)
    {
        QStringList result;
        for (const auto& entry : controller.results())
            result.append(entry.name);
        return result;
    }

    // Compares the number of results only, so callers check names or paths themselves where it
    // matters which files were found.
    static bool waitForRows(const QuickOpenController& controller, qsizetype rows)
    {
        return QTest::qWaitFor([&] { return controller.results().size() == rows; }, kWaitMs);
    }

    // Declared first and therefore destroyed last: the folder is removed after the index and the
    // window are gone.
    QTemporaryDir m_dir;
    QString root;
    QWidget window;
    WorkspaceIndex index;
    QStringList opened;
};

TEST_F(QuickOpenControllerTest, OpensWithRecentsThenFirstFiles)
{
    buildIndex();
    const auto controller = open({ root + "/todo.md", root + "/notes.md" });
    EXPECT_TRUE(controller->field()->text().isEmpty());
    EXPECT_EQ(window.focusWidget(), controller->field());
    ASSERT_TRUE(waitForRows(*controller, 10));
    // Recent files come first in the order given, then the others. "plan" follows "books" because
    // its relative path is docs/2024/plan.md. The total stays at ten, so recent files are not
    // listed a second time.
    EXPECT_EQ(names(*controller).mid(0, 4), (QStringList { "todo", "notes", "books", "plan" }));
    EXPECT_EQ(controller->table()->currentRow(), 0);
    // The heights expected in these tests fit 51 for the bare field, then 10 plus 40 for each
    // visible row: 51 + 10 + 8 × 40 = 381, and a single row gives 101.
    EXPECT_EQ(controller->panel()->height(), 381) << "eight rows show, the rest scroll";
    const QRect frame = window.frameGeometry();
    const QRect panel(controller->panel()->mapToGlobal(QPoint()), controller->panel()->size());
    EXPECT_EQ(panel.top(), frame.top() + 140);
    // One pixel of tolerance covers the rounding of centres when a width is even.
    EXPECT_NEAR(panel.center().x(), frame.center().x(), 1);
}

TEST_F(QuickOpenControllerTest, PanelHeightFollowsWhatItShows)
{
    buildIndex();
    const auto controller = open();
    // These are the pinyin initials of 中文笔记 (zhong wen bi ji), so a Chinese name is found from
    // Latin keys.
    QTest::keyClicks(controller->field(), "zwbj");
    ASSERT_TRUE(waitForRows(*controller, 1));
    EXPECT_EQ(controller->results()[0].relative, "中文笔记.md");
    EXPECT_EQ(controller->panel()->height(), 101);

    // Added to the text already in the field, making "zwbjqqq", which matches no file. The panel
    // then shows its empty text, taller than a single row.
    QTest::keyClicks(controller->field(), "qqq");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->emptyLabel()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(controller->results().isEmpty());
    EXPECT_EQ(controller->panel()->height(), 107);
}

TEST_F(QuickOpenControllerTest, WhileANewFolderIsScannedNothingShowsUntilTheScanEnds)
{
    bool done = false;
    index.rebuild(root, [&] { done = true; });
    const auto controller = open();
    QTest::keyClicks(controller->field(), "plan");
    // The scan may already have ended by now on a fast machine, so the state during scanning is
    // checked only if it has not.
    if (!done) {
        EXPECT_TRUE(controller->results().isEmpty());
        EXPECT_FALSE(controller->emptyLabel()->isVisible());
        // The bare field: neither rows nor the empty text, since "nothing found" cannot be said
        // before the scan ends.
        EXPECT_EQ(controller->panel()->height(), 51);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
    controller->refreshResults(); // what the window does when the rebuild completes
    ASSERT_TRUE(waitForRows(*controller, 1));
    EXPECT_EQ(controller->results()[0].name, "plan");
}

TEST_F(QuickOpenControllerTest, ScanDroppedByAChangeIsRestartedAndTheListFollows)
{
    // A sidebar report invalidates the index while the first scan runs; before, nothing
    // scanned again and the panel stayed empty until reopened.
    index.rebuild(root, [] {});
    const auto controller = open();
    QTest::keyClicks(controller->field(), "readme");
    index.invalidate();
    // No refreshResults() call is made here, unlike in the previous test: the open panel has to
    // get its rows by itself after the index was invalidated.
    ASSERT_TRUE(waitForRows(*controller, 1));
    EXPECT_EQ(controller->results()[0].relative, "docs/readme.md");
    EXPECT_TRUE(index.isReady());
}

TEST_F(QuickOpenControllerTest, ArrowsStopAtTheEnds)
{
    buildIndex();
    const auto controller = open();
    QTest::keyClicks(controller->field(), "md");
    ASSERT_TRUE(waitForRows(*controller, 10));
    // Removes the current row to check that Down then starts at row 0.
    controller->table()->setCurrentRow(-1);
    QTest::keyClick(controller->field(), Qt::Key_Down);
    EXPECT_EQ(controller->table()->currentRow(), 0) << "down with nothing selected";
    QTest::keyClick(controller->field(), Qt::Key_Up);
    EXPECT_EQ(controller->table()->currentRow(), 0);
    // Twelve presses are more than the nine needed to get from row 0 to row 9, so wrapping round
    // would end elsewhere.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(controller->field(), Qt::Key_Down);
    EXPECT_EQ(controller->table()->currentRow(), 9);
}

TEST_F(QuickOpenControllerTest, ReturnOpensTheSelectedFile)
{
    buildIndex();
    const auto controller = open();
    QTest::keyClicks(controller->field(), "qqq");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->emptyLabel()->isVisible(); }, kWaitMs));
    QTest::keyClick(controller->field(), Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(controller->panel()->isVisible()) << "nothing to open: the panel stays";

    // Without clearing, the next keys would be added to "qqq" and still match nothing.
    controller->field()->clear();
    // The letters need not be adjacent: r, d and m occur in that order in "readme".
    QTest::keyClicks(controller->field(), "rdm");
    ASSERT_TRUE(waitForRows(*controller, 1));
    QTest::keyClick(controller->field(), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList { root + "/docs/readme.md" });
    EXPECT_FALSE(controller->panel()->isVisible());
}

TEST_F(QuickOpenControllerTest, ClickingARowOpensIt)
{
    buildIndex();
    const auto controller = open();
    QTest::keyClicks(controller->field(), "plan");
    ASSERT_TRUE(waitForRows(*controller, 1));
    auto* table = controller->table();
    QTest::mouseClick(
        table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0)).center());
    EXPECT_EQ(opened, QStringList { root + "/docs/2024/plan.md" });
}

TEST_F(QuickOpenControllerTest, EscapeClosesAndDropsTheSearch)
{
    buildIndex();
    const auto controller = open();
    QTest::keyClicks(controller->field(), "notes");
    // Sent without waiting for the answer, so the search for "notes" can still be running when the
    // panel closes.
    QTest::keyClick(controller->field(), Qt::Key_Escape);
    EXPECT_FALSE(controller->panel()->isVisible());
    // Only after the search queue has been drained does an empty result list show that the late
    // answer was dropped, and not merely that it had not arrived yet.
    ASSERT_TRUE(test::drain(index.searchQueue()));
    EXPECT_TRUE(controller->results().isEmpty()) << "the search's answer came too late";
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(QuickOpenControllerTest, KeyboardMovingElsewhereInTheWindowClosesIt)
{
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->show();
    buildIndex();
    // QApplication::focusWidget() gives a widget only while the application has the active window,
    // so activation is needed for the focus check below.
    ASSERT_TRUE(takeActivation(&window));
    const auto controller = open();
    QTest::keyClicks(controller->field(), "notes");
    ASSERT_EQ(QApplication::focusWidget(), controller->field());
    // The panel must close within this call. No events are processed between the focus change and
    // the check.
    elsewhere->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(controller->panel()->isVisible());
    ASSERT_TRUE(test::drain(index.searchQueue()));
    EXPECT_TRUE(controller->results().isEmpty()) << "the search was dropped";
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(QuickOpenControllerTest, QuickOpenOverAWindow)
{
    buildIndex();
    const auto controller = open();
    QTest::keyClicks(controller->field(), "rdm");
    ASSERT_TRUE(waitForRows(*controller, 1));
    EXPECT_EQ(controller->results()[0].relative, "docs/readme.md");
    // The row keeps the file's folder, relative to the root, under this role.
    EXPECT_EQ(controller->table()->item(0)->data(Qt::UserRole + 1).toString(), "docs");
    ASSERT_TRUE(test::flushPostedEvents());
    testing::saveScreenshot(window, "quick-open");
}

} // namespace
} // namespace wendroft
