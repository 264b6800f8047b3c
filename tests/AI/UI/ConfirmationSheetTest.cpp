/*
 * Puts a confirmation sheet on a window, answers it by keys, clicks, closing, cancellation or
 * deletion of the window, and checks the yes or no that comes back. ConfirmationSheet::ask shows
 * the sheet and returns a task; await stores that task's result in a Waiting, shownSheet finds and
 * activates the sheet so that keys reach it, and answered runs the event loop until the result is
 * there. A test has to keep that order: ask, find the sheet, give input, wait. The last test asks
 * through the delete_file tool instead and also looks at the files on disk.
 */
#include "AI/UI/ConfirmationSheet.h"

#include "AI/Core/AITestSupport.h"
#include "AI/Tools/AgentToolbox.h"
#include "Document/FileSystem.h"
#include "Support/Localization.h"
#include "Support/WindowActivation.h"
#include "WorkspaceFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// The sheet on the window, once it is on screen.
ConfirmationSheet* shownSheet(QWidget& window)
{
    // A sheet that was answered goes away with the next deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Null when the window has no sheet, so callers assert on the result before they use it. Only
    // one sheet is expected at a time, as findChild returns a single match.
    ConfirmationSheet* sheet = window.findChild<ConfirmationSheet*>();
    if (sheet) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        EXPECT_TRUE(takeActivation(sheet));
    }
    return sheet;
}

// Where the sheet's keys go: its focused button.
QWidget* keyTarget(ConfirmationSheet& sheet)
{
    return sheet.focusWidget() ? sheet.focusWidget() : &sheet;
}

// Presses Tab until the button has focus, as a keyboard user would.
void tabTo(ConfirmationSheet& sheet, QAbstractButton* button)
{
    // The limit of four presses ends the loop when Tab does not reach the button. The assertion
    // below then fails the test, but it leaves only this helper, and the caller goes on.
    for (int i = 0; i < 4 && sheet.focusWidget() != button; ++i)
        QTest::keyClick(keyTarget(sheet), Qt::Key_Tab);
    ASSERT_EQ(sheet.focusWidget(), button);
}

// A task waiting for a sheet's answer, as the assistant's turn waits: the answer is awaited while
// the event loop runs on, so the sheet's own deletion competes with the delivery of its answer.
struct Waiting
{
    // Empty until the task resumes, which keeps "no answer yet" apart from the answer false.
    std::optional<bool> answer;
    // Counts resumptions, so that an answer delivered twice shows up even if both have the same
    // value.
    int answers = 0;
};

// The question is taken by value, so it lives in the coroutine's own frame across the wait. The
// Waiting is only referenced and has to outlive the coroutine. Callers drop the returned task,
// because a QCoro task starts at once and runs on without its handle.
QCoro::Task<> await(QCoro::Task<bool> question, Waiting& waiting)
{
    waiting.answer = co_await std::move(question);
    ++waiting.answers;
}

// Runs the event loop, deferred deletions included, until the answer arrived.
bool answered(const Waiting& waiting)
{
    // After five seconds this gives up and returns false, so a lost answer fails the test instead
    // of hanging it.
    return QTest::qWaitFor([&] { return waiting.answer.has_value(); }, 5000);
}

class ConfirmationSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(640, 480);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    QWidget m_window;
};

TEST_F(ConfirmationSheetTest, EveryWayOfAnsweringReachesTheWaitingTaskOnce)
{
    enum class Way { Return, Escape, TabToActionAndSpace, ClickAction, ClickCancel, CloseSheet };
    struct Case
    {
        const char* name;
        ApprovalRequest::Kind kind;
        Way way;
        bool approved;
    };
    // Return approves each kind, Delete included, although Delete carries the warning icon.
    // Escape, the cancel button and closing the sheet all count as a no.
    const Case cases[] = {
        { "ReturnMoves", ApprovalRequest::Kind::Move, Way::Return, true },
        { "ReturnFetches", ApprovalRequest::Kind::Fetch, Way::Return, true },
        { "ReturnReverts", ApprovalRequest::Kind::Revert, Way::Return, true },
        { "ReturnDeletes", ApprovalRequest::Kind::Delete, Way::Return, true },
        { "EscapeDoesNotMove", ApprovalRequest::Kind::Move, Way::Escape, false },
        { "EscapeDoesNotDelete", ApprovalRequest::Kind::Delete, Way::Escape, false },
        { "ChosenActionDeletes", ApprovalRequest::Kind::Delete, Way::TabToActionAndSpace, true },
        { "ClickDeletes", ApprovalRequest::Kind::Delete, Way::ClickAction, true },
        { "ClickFetches", ApprovalRequest::Kind::Fetch, Way::ClickAction, true },
        { "ClickCancelDoesNotRevert", ApprovalRequest::Kind::Revert, Way::ClickCancel, false },
        { "ClosingTheSheetDoesNotDelete", ApprovalRequest::Kind::Delete, Way::CloseSheet, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Waiting waiting;
        // The sheet is created during this call, before the event loop runs again, which is why it
        // can be looked up straight away.
        await(ConfirmationSheet::ask(&m_window, { c.kind, u"Title"_s, u"a.md"_s }, {}), waiting);
        ConfirmationSheet* sheet = shownSheet(m_window);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->icon(),
            c.kind == ApprovalRequest::Kind::Delete ? QMessageBox::Warning
                                                    : QMessageBox::Information);
        switch (c.way) {
        case Way::Return:
            QTest::keyClick(keyTarget(*sheet), Qt::Key_Return);
            break;
        case Way::Escape:
            QTest::keyClick(keyTarget(*sheet), Qt::Key_Escape);
            break;
        case Way::TabToActionAndSpace:
            // tabTo proves that the keyboard can reach the action button; Space then presses it as
            // the focused button.
            tabTo(*sheet, sheet->actionButton());
            QTest::keyClick(sheet->actionButton(), Qt::Key_Space);
            break;
        case Way::ClickAction:
            QTest::mouseClick(sheet->actionButton(), Qt::LeftButton);
            break;
        case Way::ClickCancel:
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
            break;
        case Way::CloseSheet:
            // As the window manager's close button does.
            sheet->close();
            break;
        }
        ASSERT_TRUE(answered(waiting));
        EXPECT_EQ(waiting.answer, c.approved);
        // The sheet has to be gone once its answer is in. All cases share one window, so a
        // leftover could be found in place of the next case's sheet.
        EXPECT_EQ(m_window.findChild<ConfirmationSheet*>(), nullptr);
        QCoreApplication::processEvents(); // a second answer would be posted by now
        EXPECT_EQ(waiting.answers, 1);
    }
}

TEST_F(ConfirmationSheetTest, ASheetThatGoesWithItsWindowAnswersNo)
{
    // On the heap, so that the test can delete it while the sheet is still open.
    auto* window = new QWidget;
    window->resize(400, 300);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Waiting waiting;
    await(ConfirmationSheet::ask(
              window, { ApprovalRequest::Kind::Delete, u"Title"_s, u"a.md"_s }, {}),
        waiting);
    ASSERT_NE(shownSheet(*window), nullptr);
    // Deleting the window takes its child sheet along without any button being pressed. The
    // waiting task must still resume, with false, or the turn behind it would hang.
    delete window;
    ASSERT_TRUE(answered(waiting));
    EXPECT_EQ(waiting.answer, false);
}

TEST_F(ConfirmationSheetTest, StoppingTheTurnClosesTheSheetWithNo)
{
    CancellationToken cancel;
    Waiting waiting;
    await(ConfirmationSheet::ask(
              &m_window, { ApprovalRequest::Kind::Move, u"Title"_s, u"a.md"_s }, cancel),
        waiting);
    ASSERT_NE(shownSheet(m_window), nullptr);
    cancel.cancel();
    ASSERT_TRUE(answered(waiting));
    EXPECT_EQ(waiting.answer, false);
    EXPECT_EQ(m_window.findChild<ConfirmationSheet*>(), nullptr);

    // With a token that is already cancelled, ask must answer no by itself. Nobody answers a sheet
    // here, so waitFor would not return if one were opened and waited for.
    EXPECT_FALSE(QCoro::waitFor(ConfirmationSheet::ask(
        &m_window, { ApprovalRequest::Kind::Move, u"Title"_s, u"a.md"_s }, cancel)));
    // Without a window there is nothing to put a sheet on, and the answer is again no.
    EXPECT_FALSE(QCoro::waitFor(ConfirmationSheet::ask(
        nullptr, { ApprovalRequest::Kind::Move, u"Title"_s, u"a.md"_s }, {})));
    EXPECT_EQ(m_window.findChild<ConfirmationSheet*>(), nullptr);
}

TEST_F(ConfirmationSheetTest, TheModelsTextIsShownPlainAndEscaped)
{
    // Two ways for a name to mislead: tags that rich text would render as bold, and U+202E, which
    // displays what follows from right to left, so that "gnp.md" would read as "dm.png".
    const QString message = u"<b>a</b>\u202Egnp.md"_s;
    auto answer = ConfirmationSheet::ask(
        &m_window, { ApprovalRequest::Kind::Move, u"Title"_s, message }, {});
    ConfirmationSheet* sheet = shownSheet(m_window);
    ASSERT_NE(sheet, nullptr);
    // This is the object name Qt gives to a message box's informative label. The label is examined
    // directly because its text format decides whether tags are interpreted.
    const QLabel* label = sheet->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), u"<b>a</b>\\u{202E}gnp.md"_s);
    // The sheet has to be answered before waitFor, which blocks until the task is finished.
    QTest::keyClick(keyTarget(*sheet), Qt::Key_Escape);
    EXPECT_FALSE(QCoro::waitFor(std::move(answer)));
}

class DeleteConfirmationTest : public test::WorkspaceFixture
{
};

TEST_F(DeleteConfirmationTest, DeletingAFileWaitsForTheUsersKeys)
{
    testing::useEnglish();
    QWidget window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The agent's environment is built on this window, so the tool's sheet appears where
    // shownSheet looks for it.
    m_window = std::make_unique<test::TestAgentWindow>(inside(QString()).chopped(1), &window);
    m_env = std::make_unique<WorkspaceAgentEnvironment>(m_window.get());
    put(u"notes/a.md"_s, "keep me\n");
    std::shared_ptr<const AgentTool> tool;
    // The tool is taken from the standard toolbox by its name, so the test runs the same object
    // the toolbox hands out. It stays null if no name matches.
    for (const auto& candidate : AgentToolbox::standard()) {
        if (candidate->definition().name == u"delete_file"_s)
            tool = candidate;
    }
    ASSERT_NE(tool, nullptr);
    // The detour through ".." resolves to notes/a.md, which makes the written and the resolved
    // path distinguishable below.
    const ToolArgs args(QJsonObject { { u"path"_s, u"notes/../notes/a.md"_s } });

    auto declined = tool->run(args, *m_env, {});
    ConfirmationSheet* sheet = shownSheet(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->informativeText(), u"notes/a.md"_s); // resolved, not as the model wrote it
    QTest::keyClick(keyTarget(*sheet), Qt::Key_Escape);
    const auto no = QCoro::waitFor(std::move(declined));
    // A refusal is a regular result with isDeclined set, not a failed run, and the file keeps its
    // content.
    ASSERT_TRUE(no);
    EXPECT_TRUE(no->isDeclined);
    EXPECT_EQ(bytes(u"notes/a.md"_s), "keep me\n");

    auto agreed = tool->run(args, *m_env, {});
    sheet = shownSheet(window);
    ASSERT_NE(sheet, nullptr);
    tabTo(*sheet, sheet->actionButton());
    QTest::keyClick(sheet->actionButton(), Qt::Key_Space);
    const auto yes = QCoro::waitFor(std::move(agreed));
    ASSERT_TRUE(yes);
    // The reply repeats the path as it was passed in, while the sheet showed the resolved one.
    EXPECT_EQ(yes->text, u"OK: moved notes/../notes/a.md to the Trash."_s);
    EXPECT_FALSE(FileSystem::itemExists(inside(u"notes/a.md"_s)));
    // The same bytes in the trash folder show that the file was moved there and not erased.
    EXPECT_EQ(bytes(trashFolder() + u"/files/a.md"_s), "keep me\n");
}

} // namespace
} // namespace wendroft
