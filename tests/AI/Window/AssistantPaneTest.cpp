/*
 * Runs a complete workspace window with its assistant pane against a fake model service, and
 * checks where focus, typed text, the context chip and file tabs end up. SetUp points the settings
 * at the fake service, openDocument opens a file and waits until its text has the focus, and the
 * key, type and click helpers then act on whatever the window member refers to. Since keys go to
 * the application's focus widget, the tests wait for the focus to arrive before they type.
 */
#include "AI/Core/AgentSession.h"
#include "AI/Core/FakeModelService.h"
#include "AI/UI/ChatComposer.h"
#include "AI/UI/ChatViewController.h"
#include "AI/UI/ComposerTextView.h"
#include "AI/UI/ElidedLabel.h"
#include "AI/Window/WorkspaceAssistant.h"
#include "App/ShellFixture.h"
#include "Platform/Text/TextView.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"
#include "Support/WindowActivation.h"
#include "Workspace/AssistantSlot.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/StatusIconButton.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// The id is the one SetUp stores as the chosen model, so the selected model is also in the list
// the service returns.
const QByteArray kModels = R"({"data":[
    {"id":"openrouter/free","name":"Free Router","supported_parameters":["tools"]}
]})";

// A workspace window with its assistant, driven by the keys that go wherever the focus is and by
// the status bar's button.
class AssistantPane : public test::ShellFixture
{
protected:
    void SetUp() override
    {
        // The address leads to no bus, so the test does not reach the session bus of the user who
        // runs it. The key is supplied through the environment instead.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wendroft-bus");
        qputenv("OPENROUTER_API_KEY", "sk-test-key");
        UserDefaults& defaults = UserDefaults::standard();
        // The environment and the settings are in place before the base fixture's SetUp, so
        // whatever that starts already finds them.
        defaults.setValue(Settings::kAssistantBaseURL, service.baseURL());
        defaults.setValue(Settings::kAssistantModel, u"openrouter/free"_s);
        ShellFixture::SetUp();
        service.answerModelListWith(FakeModelService::json(200, kModels));
    }

    WorkspaceWindowController* makeWindow() override
    {
        // The assistant is attached before the window is handed out; openDocument later fetches it
        // from the window's assistant slot.
        auto* made = new WorkspaceWindowController;
        WorkspaceAssistant::attach(*made, [] {});
        return made;
    }

    // The document open and typed into; the assistant hidden.
    WorkspaceAssistant* openDocument(const QByteArray& text)
    {
        // The result goes into the member that the other helpers use. The cast relies on
        // makeWindow creating this type, and callers must check the returned pointer, which is
        // null when nothing was opened.
        window
            = static_cast<WorkspaceWindowController*>(m_delegate->open(write(u"notes.md"_s, text)));
        if (!window)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        // Waits for the focus as well as the window, because key and type send to the focus
        // widget.
        EXPECT_TRUE(QTest::qWaitFor([this] { return typesIntoDocument(); }));
        EXPECT_FALSE(window->panes().shownInspector());
        return dynamic_cast<WorkspaceAssistant*>(window->assistantSlot().assistant());
    }

    // True only if the current tab has a file and its own text view is both focused and editable.
    // Focus in the chat or in another window makes it false.
    bool typesIntoDocument() const
    {
        TextView* text = window->current().editorVC().activeTextView();
        return window->current().file && QApplication::focusWidget() == text && text->isEditable();
    }

    void key(Qt::Key key, Qt::KeyboardModifiers mods = {}) const
    {
        // The application has a focus widget only while one of its windows is active, so the
        // window is activated before each key.
        ASSERT_TRUE(takeActivation(window->window()));
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }

    void type(const QString& text) const
    {
        ASSERT_TRUE(takeActivation(window->window()));
        QTest::keyClicks(QApplication::focusWidget(), text);
    }

    void clickAssistantButton() const
    {
        StatusIconButton* button = window->editorVC().statusBar()->assistantButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // markdownSnapshot returns a function, and the second pair of parentheses calls it to get the
    // text.
    QString documentText() const { return window->editorVC().markdownSnapshot()(); }

    FakeModelService service;
    WorkspaceWindowController* window = nullptr;
};

// The same key has three outcomes in turn: a hidden chat is shown and focused, a visible chat
// without the focus receives it, and a focused chat is hidden.
TEST_F(AssistantPane, TheMenuCommandJumpsIntoTheChatAndOnlyFromThereHidesIt)
{
    WorkspaceAssistant* assistant = openDocument("# Notes\n\nText.\n");
    ASSERT_NE(assistant, nullptr);
    ComposerTextView* composer = assistant->chat().composer()->textView();

    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(window->panes().shownInspector(), InspectorKind::Assistant);
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->hasFocus(); }));

    // Back in the document with the chat open: the command goes to the chat, not away.
    QTest::mouseClick(window->editorVC().activeTextView()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typesIntoDocument(); }));
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(window->panes().shownInspector(), InspectorKind::Assistant);
    EXPECT_TRUE(composer->hasFocus());

    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(window->panes().shownInspector());
    EXPECT_TRUE(typesIntoDocument());
    // Typing shows where the keys really go: the word must turn up in the document, and the
    // composer must stay empty.
    type(u"Typed"_s);
    EXPECT_TRUE(documentText().contains(u"Typed"_s)) << documentText().toStdString();
    EXPECT_TRUE(composer->toPlainText().isEmpty());
    // Leaves a picture in the working directory to look at; the test does not depend on it.
    window->window()->grab().save(u"assistant-hidden-by-menu.png"_s);
}

TEST_F(AssistantPane, TheStatusBarButtonHidesAFocusedChatAndTheKeysGoToTheDocument)
{
    WorkspaceAssistant* assistant = openDocument("# Notes\n\nText.\n");
    ASSERT_NE(assistant, nullptr);
    ComposerTextView* composer = assistant->chat().composer()->textView();
    clickAssistantButton();
    ASSERT_EQ(window->panes().shownInspector(), InspectorKind::Assistant);
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->hasFocus(); }));
    // Text left in the composer before hiding. It must survive, and what is typed afterwards must
    // not be added to it.
    type(u"draft"_s);

    clickAssistantButton();
    EXPECT_FALSE(window->panes().shownInspector());
    EXPECT_TRUE(typesIntoDocument());
    type(u"More"_s);
    EXPECT_TRUE(documentText().contains(u"More"_s));
    EXPECT_EQ(composer->toPlainText(), u"draft"_s);
    // The hidden chat takes no keys even when asked to.
    composer->setFocus();
    EXPECT_FALSE(composer->hasFocus());
}

TEST_F(AssistantPane, TheContextChipFollowsTheSelectionWhileShownAndCatchesUpWhenShownAgain)
{
    WorkspaceAssistant* assistant = openDocument("# Notes\n\nFirst para.\n\nSecond para.\n");
    ASSERT_NE(assistant, nullptr);
    ElidedLabel* chip = assistant->chat().composer()->chipLabel();
    clickAssistantButton();
    ASSERT_EQ(window->panes().shownInspector(), InspectorKind::Assistant);
    // With nothing selected the chip shows just the file name.
    EXPECT_EQ(chip->fullText(), u"notes.md"_s);
    clickAssistantButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return typesIntoDocument(); }));

    // Two blocks selected while the chat is hidden: its chip is left alone.
    key(Qt::Key_Home, Qt::ControlModifier);
    // Ctrl+Home goes to the heading, Down moves to the first paragraph, and Ctrl+Shift+End selects
    // from there to the end of the document.
    key(Qt::Key_Down);
    key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(window->editorVC().activeTextView()->selectedRange().isEmpty());
    // Gives a pending update its chance to arrive. Without this the check could pass merely
    // because the chip is updated with a delay.
    QCoreApplication::processEvents();
    assistant->chat().settleContext();
    EXPECT_EQ(chip->fullText(), u"notes.md"_s);

    clickAssistantButton();
    const QString twoBlocks = u"notes.md \u00B7 "_s + L(u"ai.context.selection"_s, false, 3, 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chip->fullText() == twoBlocks; }))
        << chip->fullText().toStdString();

    // While shown, a new selection reaches the chip after the pause.
    QTest::mouseClick(window->editorVC().activeTextView()->viewport(), Qt::LeftButton);
    // The click has dropped the selection and the caret moves on, so the chip goes back to the
    // bare file name.
    key(Qt::Key_Left);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chip->fullText() == u"notes.md"_s; }))
        << chip->fullText().toStdString();
}

TEST_F(AssistantPane, AFileOpenInAnotherWindowGetsNoSecondTabFromTheAssistant)
{
    WorkspaceAssistant* first = openDocument("# Notes\n\nText.\n");
    ASSERT_NE(first, nullptr);
    // Keeps the first window at hand, because the member is about to be pointed at the second one
    // so that the helpers drive that.
    WorkspaceWindowController* shown = window;
    const QString notes = path(u"notes.md"_s);
    // Another window on the same folder, whose assistant is asked to open the file.
    window = static_cast<WorkspaceWindowController*>(m_delegate->open(m_home.path()));
    // Opening the folder must give a new window. If the first one came back, the tab checks at the
    // end would compare it with itself.
    ASSERT_NE(window, shown);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    auto* second = dynamic_cast<WorkspaceAssistant*>(window->assistantSlot().assistant());
    ASSERT_NE(second, nullptr);
    clickAssistantButton();
    ChatViewController& chat = second->chat();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.composer()->textView()->hasFocus(); }));

    const QJsonObject open { { u"path"_s, notes } };
    // Replies are used in the order they are queued: the first makes the assistant call open_file,
    // and the second ends the turn after the tool's result. Both must be queued before Return
    // sends the message.
    service.enqueue(FakeModelService::toolCall(u"call-1"_s, u"open_file"_s,
        QString::fromUtf8(QJsonDocument(open).toJson(QJsonDocument::Compact))));
    service.enqueue(FakeModelService::answer({ u"It is open in the other window."_s }));
    type(u"Open the notes"_s);
    key(Qt::Key_Return);
    // The session is idle before the turn begins too, so waiting only for it to stop could succeed
    // at once and check the tabs too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->session().isRunning(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second->session().isRunning(); }, 10000));

    // The second window must not have gained a tab for the file, and the first must still have
    // exactly its one.
    EXPECT_FALSE(window->tabLocations().contains(notes));
    EXPECT_EQ(shown->tabLocations(), QStringList { notes });
}

} // namespace
} // namespace wendroft
