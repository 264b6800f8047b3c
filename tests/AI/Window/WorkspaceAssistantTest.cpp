/*
 * Drives a workspace window's assistant from the outside, mostly by clicks and key presses, while
 * a scripted service on loopback plays the model. Replies are queued before the message that needs
 * them and are used up in order: the model list first, then one reply per request, so a turn with
 * one tool call takes two, the call and the closing answer. The tests spin the event loop until
 * the session stops running, then compare the transcript's rows, the open document and the file on
 * disk. Document and file may differ, since an assistant's edit reaches the open document without
 * being saved.
 */
#include "AI/Window/WorkspaceAssistant.h"

#include "AI/Core/AISettings.h"
#include "AI/Core/AgentSession.h"
#include "AI/Core/FakeModelService.h"
#include "AI/UI/AssistantRow.h"
#include "AI/UI/ChangesRow.h"
#include "AI/UI/ChatComposer.h"
#include "AI/UI/ChatTextView.h"
#include "AI/UI/ChatTranscript.h"
#include "AI/UI/ChatViewController.h"
#include "AI/UI/CircleButton.h"
#include "AI/UI/ComposerTextView.h"
#include "AI/UI/ConfirmationSheet.h"
#include "AI/UI/ElidedLabel.h"
#include "AI/UI/NoticeRow.h"
#include "AI/UI/ToolRow.h"
#include "App/ShellFixture.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextView.h"
#include "Support/Localization.h"
#include "Support/TestOutput.h"
#include "Support/UserDefaults.h"
#include "Support/WindowActivation.h"
#include "Workspace/AssistantSlot.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/StatusIconButton.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using Reply = FakeModelService::Reply;

// The id has to match the model that SetUp writes to the settings, and the entry lists "tools"
// among its parameters because most of the tests script tool calls.
const QByteArray kModels = R"({"data":[
    {"id":"openrouter/free","name":"Free Router","supported_parameters":["tools"]}
]})";

// Searches from the newest row back, so in a chat with several turns it finds the latest row of
// that type. It returns null when there is none. Until a new turn has added its own row, the
// result is still the one from an earlier turn, so callers that wait for an answer must also check
// its text.
template <typename Row> Row* lastRow(const ChatViewController& chat)
{
    for (auto row = chat.transcript()->rows().rbegin(); row != chat.transcript()->rows().rend();
         ++row) {
        if (auto* found = dynamic_cast<Row*>(*row))
            return found;
    }
    return nullptr;
}

// The program's shell with workspace windows that have their assistant, in a home folder of its
// own, talking to a model service on loopback; the window is shown on the test display.
class WorkspaceAssistantTest : public test::ShellFixture
{
protected:
    void SetUp() override
    {
        // No keychain answers: the key comes from the environment.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wendroft-bus");
        // The environment and the settings are in place before the base SetUp runs, so that
        // whatever it creates already finds the loopback address, the key and the model.
        qputenv("OPENROUTER_API_KEY", "sk-test-key");
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setValue(Settings::kAssistantBaseURL, service.baseURL());
        defaults.setValue(Settings::kAssistantModel, u"openrouter/free"_s);
        ShellFixture::SetUp();
        // The first reply in the queue answers the panel's request for the model list. Replies a
        // test adds later line up behind it; without this one, the list request would use up the
        // first reply of the test's turn.
        service.enqueue(FakeModelService::json(200, kModels));
    }

    // The shell asks this for its windows, so the assistant is attached before the shell gets hold
    // of one. The callback captures the fixture, which therefore has to outlive the window's use
    // of it.
    WorkspaceWindowController* makeWindow() override
    {
        auto* made = new WorkspaceWindowController;
        WorkspaceAssistant::attach(*made, [this] { ++settingsShown; });
        return made;
    }

    // Opens the file, shows the assistant with the status bar's button and waits for the
    // model list the panel asks for first.
    WorkspaceAssistant* openWithAssistant(const QString& path)
    {
        // The cast relies on makeWindow, which creates this type. A null result stays null through
        // the cast, so the check below still works.
        window = static_cast<WorkspaceWindowController*>(m_delegate->open(path));
        EXPECT_NE(window, nullptr);
        // A fatal ASSERT can't be used in a function that returns a value, so a failed EXPECT is
        // followed by an explicit null return. Callers assert on the result before they use it.
        if (!window)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        // The window can be on screen before its tab has a file, so this waits for the file before
        // the assistant is opened on it.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->current().file != nullptr; }));
        StatusIconButton* button = window->editorVC().statusBar()->assistantButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        auto* assistant = dynamic_cast<WorkspaceAssistant*>(window->assistantSlot().assistant());
        EXPECT_NE(assistant, nullptr);
        if (!assistant)
            return nullptr;
        EXPECT_TRUE(assistant->chat().isVisible());
        // From here on the model list is request 0, and the first request of a test's first turn
        // is request 1. Tests that count or index requests depend on this.
        EXPECT_TRUE(QTest::qWaitFor([this] { return service.requests().size() == 1; }));
        return assistant;
    }

    // Sends a message as a user would: the text goes into the composer key by key and Return
    // submits it. The replies for the turn must be queued by then, as the request can go out as
    // soon as the event loop runs.
    void type(ChatViewController& chat, const QString& message)
    {
        QTest::keyClicks(chat.composer()->textView(), message);
        QTest::keyClick(chat.composer()->textView(), Qt::Key_Return);
    }

    FakeModelService service;
    // Null until a test opens its window, by openWithAssistant or by itself.
    WorkspaceWindowController* window = nullptr;
    int settingsShown = 0;
};

// One turn with a tool call: the edit changes the open document but not the file, the answer
// streams in after it, and the changes row's button puts the document back exactly as it was.
TEST_F(WorkspaceAssistantTest, MessageStreamsAnAnswerAfterAnEditThatRevertRestores)
{
    const QByteArray original = "# Notes\n\nThe first draft is rough.\n";
    const QString path = write(u"notes.md"_s, original);
    WorkspaceAssistant* assistant = openWithAssistant(path);
    ASSERT_NE(assistant, nullptr);
    ChatViewController& chat = assistant->chat();
    EXPECT_EQ(chat.composer()->chipLabel()->fullText(), u"notes.md"_s);

    // The tool call carries its arguments as a JSON string, hence the compact dump below. The old
    // string occurs once in the document, so there is just one place to replace.
    const QJsonObject edit { { u"path"_s, path }, { u"old_string"_s, u"first draft is rough"_s },
        { u"new_string"_s, u"first draft reads well"_s } };
    service.enqueue(FakeModelService::toolCall(u"call-1"_s, u"str_replace"_s,
        QString::fromUtf8(QJsonDocument(edit).toJson(QJsonDocument::Compact))));
    // This reply answers the second request of the turn, the one made after the edit has been
    // carried out. It comes in four pieces, with a list and a code block, so that the rendering of
    // Markdown is covered too.
    Reply answer = FakeModelService::answer(
        { u"I smoothed the sentence. "_s, u"To check it:\n\n```sh\nwc -w notes.md\n```\n\n"_s,
            u"- one change\n"_s, u"- nothing else\n"_s });
    // The pause stretches the stream so that the wait below can catch the turn while it still runs
    // and part of the text is shown. With no pause the turn could be over before the first look.
    answer.pause = std::chrono::milliseconds(60);
    service.enqueue(answer);

    type(chat, u"Tidy the draft"_s);
    EXPECT_TRUE(chat.composer()->textView()->toPlainText().isEmpty());
    // Both conditions must hold at the same moment, since the send button is expected to show its
    // stop symbol only during the turn.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* row = lastRow<AssistantRow>(chat);
        return row && assistant->session().isRunning() && !row->body()->toPlainText().isEmpty();
    }));
    EXPECT_EQ(chat.composer()->sendButton()->symbolName(), u"stop.fill"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant->session().isRunning(); }, 10000));

    auto* tool = lastRow<ToolRow>(chat);
    ASSERT_NE(tool, nullptr);
    // If the tool failed, its reason is printed, which tells more than the bare state.
    EXPECT_EQ(tool->item()->toolState, ChatItem::ToolState::Done)
        << tool->item()->reason.value_or(QString()).toStdString();
    auto* reply = lastRow<AssistantRow>(chat);
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->body()->toPlainText().contains(u"wc -w notes.md"_s));
    // The Markdown marker "- " is displayed as a bullet followed by a tab, so the displayed text
    // is compared and not the source.
    EXPECT_TRUE(reply->body()->toPlainText().contains(u"\u2022\tone change"_s));
    auto* changes = lastRow<ChangesRow>(chat);
    ASSERT_NE(changes, nullptr);
    EXPECT_EQ(changes->text()->fullText(), L(u"ai.row.changed"_s, true, u"notes.md"_s));
    // The edit shows in the document's Markdown while the file still holds the original bytes: the
    // tool works on the open document and leaves saving to the user.
    EXPECT_TRUE(window->editorVC().editor().markdownSnapshot()().contains(u"reads well"_s));
    EXPECT_EQ(read(path), original);

    // The session can be done before the new row is laid out and shown, and a picture taken too
    // early would lack it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes->isVisible(); }));
    ASSERT_TRUE(wendroft::test::savePictureToLookAt(chat.grab(), u"assistant-panel-light.png"_s));
    // The dark colours are set on the panel alone. It also has to fill its own background, as it
    // is grabbed without the window behind it.
    QPalette dark = chat.palette();
    dark.setColor(QPalette::Window, QColor(30, 31, 34));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 232));
    dark.setColor(QPalette::Base, QColor(24, 25, 27));
    dark.setColor(QPalette::Text, QColor(230, 230, 232));
    dark.setColor(QPalette::Button, QColor(52, 53, 57));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 232));
    chat.setPalette(dark);
    chat.setAutoFillBackground(true);
    ASSERT_TRUE(wendroft::test::savePictureToLookAt(chat.grab(), u"assistant-panel-dark.png"_s));

    QTest::mouseClick(changes->revertButton(), Qt::LeftButton);
    // The whole Markdown is compared, so a revert that restored the words but disturbed anything
    // else would fail.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return window->editorVC().editor().markdownSnapshot()() == QString::fromUtf8(original);
    }));
}

// The sheet the turn waits on, once it shows and has the keyboard.
ConfirmationSheet* shownSheet()
{
    // The sheet appears only after the model's reply has come in, so this polls for the active
    // modal widget. The cast gives null for any other modal widget and the wait goes on. If no
    // sheet shows in time the result is null, which the caller must check before sending keys or
    // clicks.
    ConfirmationSheet* sheet = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        sheet = qobject_cast<ConfirmationSheet*>(QApplication::activeModalWidget());
        return sheet && sheet->isVisible();
    });
    if (!shown)
        return nullptr;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_TRUE(takeActivation(sheet));
    return sheet;
}

// All four ways of answering run in one session, one turn after another, so each turn also proves
// that the one before left the assistant ready for a new message. A refusal doesn't end the turn:
// the model is asked again and its answer is shown as after a deletion.
TEST_F(WorkspaceAssistantTest, EachAnswerToADeletionLetsTheTurnGoOn)
{
    enum class Way { ClickAction, Return, Escape, ClickCancel };
    struct Case
    {
        // Names the case in failure messages and is also part of the scripted answer, so that each
        // round's answer differs from the last.
        const char* name;
        Way way;
        bool deletes;
    };
    const Case cases[] = {
        { "ClickedMoveToTrash", Way::ClickAction, true },
        { "Return", Way::Return, true },
        { "Escape", Way::Escape, false },
        { "ClickedCancel", Way::ClickCancel, false },
    };
    // Files are deleted only inside the window's folder.
    const QString a = write(u"work/a.md"_s, "# A\n");
    // The folder is opened first so that the file opened next lands in a window with that folder
    // as its root. The check of workspaceRoot below makes sure it did, as otherwise the deletions
    // would not be allowed.
    ASSERT_NE(m_delegate->open(path(u"work"_s)), nullptr);
    WorkspaceAssistant* assistant = openWithAssistant(a);
    ASSERT_NE(assistant, nullptr);
    ASSERT_EQ(window->workspaceRoot(), path(u"work"_s));
    ChatViewController& chat = assistant->chat();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round, because the first two cases delete it and the later ones
        // start from a file that is there.
        const QString doomed = write(u"work/doomed.md"_s, "# Doomed\n");
        service.enqueue(FakeModelService::toolCall(u"call-1"_s, u"delete_file"_s,
            QString::fromUtf8(QJsonDocument(QJsonObject { { u"path"_s, doomed } })
                                  .toJson(QJsonDocument::Compact))));
        service.enqueue(FakeModelService::answer({ u"Answered "_s + QString::fromLatin1(c.name) }));

        type(chat, u"Clean up"_s);
        ConfirmationSheet* sheet = shownSheet();
        ASSERT_NE(sheet, nullptr);
        switch (c.way) {
        case Way::ClickAction:
            QTest::mouseClick(sheet->actionButton(), Qt::LeftButton);
            break;
        case Way::Return:
            // The key goes to whichever child of the sheet has the focus, so this also depends on
            // where the sheet puts the focus when it opens. The same holds for Escape below.
            QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
            break;
        case Way::Escape:
            QTest::keyClick(sheet->focusWidget(), Qt::Key_Escape);
            break;
        case Way::ClickCancel:
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
            break;
        }
        // A sheet that closed without handing its answer back would leave the session running, and
        // this wait would then run out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant->session().isRunning(); }, 10000))
            << "the turn never went on";
        auto* card = lastRow<ToolRow>(chat);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->item()->toolState,
            c.deletes ? ChatItem::ToolState::Done : ChatItem::ToolState::Declined);
        // The card's state alone isn't enough: the file must be gone after a confirmed deletion
        // and still there after a declined one.
        EXPECT_EQ(QFile::exists(doomed), !c.deletes);
        const QString answer = u"Answered "_s + QString::fromLatin1(c.name);
        // The row may get its last text after the session has stopped, and until then the newest
        // answer may be the previous round's. The case's name in the text keeps that older row
        // from passing.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            auto* reply = lastRow<AssistantRow>(chat);
            return reply && reply->body()->toPlainText() == answer;
        }));
        EXPECT_EQ(chat.composer()->sendButton()->symbolName(), u"arrow.up"_s);
    }
}

// The user selects formatted words in the rich editor and asks for a rewrite: the model reads the
// selection as Markdown, its rewrite keeps the bold, and the saved file has it.
TEST_F(WorkspaceAssistantTest, RewrittenRichSelectionKeepsItsFormattingOnDisk)
{
    const QString path = write(u"draft.md"_s, "# Draft\n\nSome **bold** words stay.\n");
    WorkspaceAssistant* assistant = openWithAssistant(path);
    ASSERT_NE(assistant, nullptr);
    ChatViewController& chat = assistant->chat();
    // The cast holds only while the editor shows its rich view, which is the one these steps click
    // and type in.
    auto* view = static_cast<MarkdownTextView*>(window->editorVC().editor().textView());

    // Takes the box of the document's first character, converts it from the text container's
    // coordinates to the viewport's, and clicks its middle, so the click hits text whatever the
    // margins and font.
    const QPoint heading
        = view->textGeometry()
              .viewportRectFromContainer(view->layoutManager().boundingRect(TextRange { 0, 1 }))
              .center()
              .toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, heading);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    // The offset is looked up in the displayed text, not in the Markdown, since the arrow keys
    // move through what is displayed.
    const int some = int(view->textStorage().string().indexOf(u"Some"_s));
    for (int i = 0; i < some; ++i)
        QTest::keyClick(view, Qt::Key_Right);
    for (int i = 0; i < int(QStringView(u"Some bold").size()); ++i)
        QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    // "Some bold" is 9 characters as displayed, while its Markdown "Some **bold**" has 13. A
    // length of 9 shows that the marks aren't part of the rich text.
    ASSERT_EQ(view->selectedRange(), (TextRange { some, 9 }));

    const QJsonObject rewrite { { u"markdown"_s, u"Some **strong**"_s } };
    service.enqueue(FakeModelService::toolCall(u"call-1"_s, u"replace_selection"_s,
        QString::fromUtf8(QJsonDocument(rewrite).toJson(QJsonDocument::Compact))));
    service.enqueue(FakeModelService::answer({ u"Stronger now."_s }));
    // The click moves the focus out of the editor before the message is sent, so the selection has
    // to survive the loss of focus to reach the model.
    QTest::mouseClick(chat.composer()->textView()->viewport(), Qt::LeftButton);
    type(chat, u"Make it stronger"_s);
    // Three requests are the model list, the user's message and the follow-up with the tool's
    // result. Waiting for them first matters, because a session that hasn't started yet isn't
    // running either and would pass the next wait at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests().size() == 3; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant->session().isRunning(); }, 10000));

    // Request 1 is the one with the user's message. It must carry the selection as Markdown, with
    // the asterisks that the rich view doesn't display.
    EXPECT_TRUE(service.requests()[1].body.contains("Some **bold**"));
    auto* tool = lastRow<ToolRow>(chat);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->item()->toolState, ChatItem::ToolState::Done)
        << tool->item()->reason.value_or(QString()).toStdString();
    // The window needs to be active for a focus widget to exist. The focus was last put in the
    // composer, so the save shortcut is pressed from there and must still save the document.
    ASSERT_TRUE(takeActivation(window->window()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->current().isDirty(); }));
    // Only the selected words change: the heading and the rest of the sentence come back as they
    // were written.
    EXPECT_EQ(read(path), "# Draft\n\nSome **strong** words stay.\n");
}

// The user chose bold for the next characters at the heading's end, then had the assistant edit
// the document: as after any edit but typing, what is typed next takes the text's own style.
TEST_F(WorkspaceAssistantTest, TypingAfterAnAssistantEditTakesNoStyleLeftFromBefore)
{
    const QString path = write(u"style.md"_s, "# Notes\n\nThe draft is rough.\n");
    WorkspaceAssistant* assistant = openWithAssistant(path);
    ASSERT_NE(assistant, nullptr);
    ChatViewController& chat = assistant->chat();
    auto* view = static_cast<MarkdownTextView*>(window->editorVC().editor().textView());
    const QPoint heading
        = view->textGeometry()
              .viewportRectFromContainer(view->layoutManager().boundingRect(TextRange { 0, 1 }))
              .center()
              .toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, heading);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    // End puts the caret after "Notes", and Ctrl+B with nothing selected changes no text, only the
    // style for what is typed next.
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    // The edit lies below the heading and swaps one five-letter word for another, so the caret's
    // offset should be the same afterwards.
    const TextRange caret = view->selectedRange();

    const QJsonObject edit { { u"path"_s, path }, { u"old_string"_s, u"draft"_s },
        { u"new_string"_s, u"final"_s } };
    service.enqueue(FakeModelService::toolCall(u"call-1"_s, u"str_replace"_s,
        QString::fromUtf8(QJsonDocument(edit).toJson(QJsonDocument::Compact))));
    service.enqueue(FakeModelService::answer({ u"Done."_s }));
    ASSERT_TRUE(takeActivation(window->window()));
    // The way to the composer and back is by keyboard only. A click in the document would move the
    // caret and could by itself drop the pending bold.
    QTest::keyClick(view, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.composer()->textView()->hasFocus(); }));
    type(chat, u"Make it final"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests().size() == 3; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant->session().isRunning(); }, 10000));
    ASSERT_EQ(
        window->editorVC().editor().markdownSnapshot()(), u"# Notes\n\nThe final is rough.\n"_s);

    // Back in the document by the keyboard, where the caret was left.
    QTest::keyClick(chat.composer()->textView(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == view; }));
    ASSERT_EQ(view->selectedRange(), caret);
    QTest::keyClicks(view, u"ly"_s);
    // Had the pending bold survived the edit, the new letters would come out with asterisks around
    // them instead of as plain "Notesly".
    EXPECT_EQ(
        window->editorVC().editor().markdownSnapshot()(), u"# Notesly\n\nThe final is rough.\n"_s);
}

// An answer that breaks off is shown as cut off, with a retry that asks again; a busy service is
// retried by itself, with a status that says why, and its answer follows.
TEST_F(WorkspaceAssistantTest, ACutAnswerSaysSoAndABusyServiceIsRetriedWithItsReason)
{
    WorkspaceAssistant* assistant = openWithAssistant(write(u"c.md"_s, "# C\n"));
    ASSERT_NE(assistant, nullptr);
    ChatViewController& chat = assistant->chat();
    // The whole body arrives and the connection closes, but no finish reason and no [DONE].
    service.enqueue(
        FakeModelService::stream({ R"(data: {"choices":[{"delta":{"content":"The first half"}}]})"
                                   "\n\n" }));
    type(chat, u"Write it"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant->session().isRunning(); }, 10000));
    auto* reply = lastRow<AssistantRow>(chat);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->body()->toPlainText(), u"The first half"_s);
    auto* notice = lastRow<NoticeRow>(chat);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text()->text(), L(u"ai.error.cutOff"_s));
    ASSERT_NE(notice->retryButton(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice->retryButton()->isVisible(); }));

    // One click on retry uses both replies: the first request is turned away with status 429, and
    // the session then asks again by itself and gets the answer.
    service.enqueue(FakeModelService::json(429, R"({"error":{"message":"Slow down"}})"));
    service.enqueue(FakeModelService::answer({ u"The whole answer."_s }));
    QTest::mouseClick(notice->retryButton(), Qt::LeftButton);
    // The busy status is shown only between the two attempts, so it is polled for right after the
    // click, before waiting for the turn to end.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return chat.statusRow()->isVisible()
            && chat.statusLabel()->fullText() == L(u"ai.status.busy"_s).arg(3);
    })) << chat.statusLabel()->fullText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant->session().isRunning(); }, 10000));
    // The row is looked up again because the answer to the retry need not be in the row held from
    // the broken-off turn.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        reply = lastRow<AssistantRow>(chat);
        return reply && reply->body()->toPlainText() == u"The whole answer."_s;
    }));
    EXPECT_FALSE(chat.statusRow()->isVisible());
}

// Stops a turn that could not end by itself: the partial text is on screen, the connection stays
// open, and only Escape brings the session to rest.
TEST_F(WorkspaceAssistantTest, EscapeInTheComposerStopsARunningTurn)
{
    WorkspaceAssistant* assistant = openWithAssistant(write(u"a.md"_s, "# A\n"));
    ASSERT_NE(assistant, nullptr);
    ChatViewController& chat = assistant->chat();
    Reply hanging = FakeModelService::answer({ u"Half an ans"_s });
    // Drops the reply's closing piece and keeps the text, then leaves the connection hanging, so
    // the session goes on waiting for more.
    hanging.pieces.removeLast();
    hanging.end = Reply::End::Hang;
    service.enqueue(hanging);

    type(chat, u"Write more"_s);
    // Waits for the partial text, so that Escape meets a turn in the middle of its answer and not
    // one that is still sending its request.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* row = lastRow<AssistantRow>(chat);
        return row && row->body()->toPlainText() == u"Half an ans"_s;
    }));
    ASSERT_TRUE(assistant->session().isRunning());
    QTest::keyClick(chat.composer()->textView(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant->session().isRunning(); }));
    EXPECT_EQ(assistant->session().items().last().text, L(u"ai.status.stopped"_s));
    EXPECT_EQ(chat.composer()->sendButton()->symbolName(), u"arrow.up"_s);
    EXPECT_FALSE(chat.statusRow()->isVisible());
}

// The prompt command sends its text as a message. While a turn runs a second prompt still counts
// as handled, so performCommand returns true, but it adds nothing to the session.
TEST_F(WorkspaceAssistantTest, PromptCommandOnlyBeepsWhileATurnRuns)
{
    WorkspaceAssistant* assistant = openWithAssistant(write(u"b.md"_s, "# B\n"));
    ASSERT_NE(assistant, nullptr);
    Reply hanging = FakeModelService::answer({ u"Working"_s });
    hanging.pieces.removeLast();
    hanging.end = Reply::End::Hang;
    service.enqueue(hanging);
    const Command prompt { "sendAssistantPrompt:", 0, u"Shorten this"_s };
    ASSERT_TRUE(window->performCommand(prompt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return assistant->session().isRunning(); }));
    // No events are waited for between this count and the comparison below, so a difference would
    // come from the second command and not from the streaming answer.
    const qsizetype items = assistant->session().items().size();
    EXPECT_TRUE(window->performCommand(Command { "sendAssistantPrompt:", 0, u"Again"_s }));
    EXPECT_EQ(assistant->session().items().size(), items);
    EXPECT_EQ(assistant->session().items().first().text, u"Shorten this"_s);
    // The hanging reply never completes, so the turn has to be cancelled for the test to end with
    // the session at rest.
    assistant->session().cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant->session().isRunning(); }));
}

// Launches with no files, so the shell opens a window with an untitled tab. The panel is never
// shown here: the assistant is in its slot from makeWindow on and can give its context without
// being visible. The tab's title serves as the name.
TEST_F(WorkspaceAssistantTest, ContextOfAnUntitledTabHasNoPath)
{
    m_delegate->didFinishLaunching({});
    ASSERT_FALSE(m_delegate->windows().isEmpty());
    window = static_cast<WorkspaceWindowController*>(m_delegate->windows().first());
    auto* assistant = dynamic_cast<WorkspaceAssistant*>(window->assistantSlot().assistant());
    ASSERT_NE(assistant, nullptr);
    const std::optional<ChatContext> context = assistant->context();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->name, window->tabTitles().value(window->currentIndex()));
    EXPECT_FALSE(context->path);
    EXPECT_FALSE(context->selection);
}

// Where the widget lies in the transcript's visible area.
QRect inTranscript(const ChatViewController& chat, const QWidget& widget)
{
    // A row scrolled out of view gets a position above or below the viewport's rectangle, so a
    // plain contains check on the result tells whether a widget is wholly visible. The widget must
    // lie inside the viewport, as mapTo only maps to an ancestor.
    const QWidget* viewport = chat.transcript()->scrollArea()->viewport();
    return QRect(widget.mapTo(viewport, QPoint(0, 0)), widget.size());
}

// The user drags the assistant pane's divider as far as it goes and works with long file names:
// every card stays inside the narrow panel, its state, open button and Revert whole; an answer
// that breaks off leaves the transcript ending at its notice, not scrolled past it.
TEST_F(WorkspaceAssistantTest, TheNarrowestPanelKeepsItsCardsInsideAndEndsAtTheLastRow)
{
    const QString name
        = u"quarterly-harbour-report-with-every-gauge-reading-of-the-north-pier.md"_s;
    const QString path = write(name, "# Harbour\n\nThe tide ran high.\n");
    WorkspaceAssistant* assistant = openWithAssistant(path);
    ASSERT_NE(assistant, nullptr);
    ChatViewController& chat = assistant->chat();

    auto* splitter = window->window()->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    // The assistant's pane is the splitter's last widget, and the handle with the same index is
    // the divider on its left.
    QWidget* pane = splitter->widget(splitter->count() - 1);
    ASSERT_TRUE(pane->isAncestorOf(&chat));
    QSplitterHandle* divider = splitter->handle(splitter->count() - 1);
    const QPoint grip = divider->rect().center();
    // Dragging the divider right narrows the pane by the same amount. A pane 420 wide with a
    // minimum of 300 would need a drag of 120.
    const QPoint narrowest = grip + QPoint(pane->width() - pane->minimumWidth(), 0);
    QTest::mousePress(divider, Qt::LeftButton, {}, grip);
    QTest::mouseMove(divider, narrowest);
    QTest::mouseRelease(divider, Qt::LeftButton, {}, narrowest);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->width() == 300; })) << pane->width();

    const auto json = [](const QJsonObject& object) {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    // The turn makes two tool calls, a read and an edit, which gives the two cards counted below,
    // and then closes with an answer of several paragraphs. That length is what makes the
    // transcript outgrow the panel once the next turn adds its rows.
    service.enqueue(
        FakeModelService::toolCall(u"call-1"_s, u"read_file"_s, json({ { u"path"_s, path } })));
    service.enqueue(FakeModelService::toolCall(u"call-2"_s, u"str_replace"_s,
        json({ { u"path"_s, path }, { u"old_string"_s, u"high"_s },
            { u"new_string"_s, u"higher than the year before"_s } })));
    service.enqueue(FakeModelService::answer({ u"The tide now runs higher than before.\n\n"_s,
        u"The report names each gauge of the north pier, the hour it was read and what it "
        u"showed, so that the office can compare one week with the next.\n\n"_s,
        u"The readings of the spring tides stand apart, and the two days the gauges were "
        u"silent are marked as such rather than left out.\n\n"_s,
        u"Where a reading was taken twice, the later one is kept and the earlier one is noted "
        u"beside it.\n\n"_s,
        u"The table of weekly means now closes each month, so that a season can be read at a "
        u"glance without adding up the weeks by hand.\n\n"_s,
        u"Nothing else in the report was changed."_s }));
    type(chat, u"Sharpen the report"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant->session().isRunning(); }, 10000));
    auto* changes = lastRow<ChangesRow>(chat);
    ASSERT_NE(changes, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes->isVisible(); }));
    ASSERT_TRUE(wendroft::test::savePictureToLookAt(
        window->window()->grab(), u"assistant-narrowest-cards.png"_s));

    const QRect visible = chat.transcript()->scrollArea()->viewport()->rect();
    // Content wider than the viewport would be cut at the right edge, so this is checked apart
    // from the single cards.
    EXPECT_LE(chat.transcript()->scrollArea()->widget()->width(), visible.width());
    int cards = 0;
    for (ChatRowView* row : chat.transcript()->rows()) {
        if (auto* tool = dynamic_cast<ToolRow*>(row)) {
            ++cards;
            EXPECT_TRUE(visible.contains(inTranscript(chat, *tool)));
            EXPECT_TRUE(visible.contains(inTranscript(chat, *tool->state())));
            EXPECT_TRUE(visible.contains(inTranscript(chat, *tool->openButton())));
            // The long name can't fit, so the title may be shortened on screen. It must keep some
            // width, and its full text must still hold the whole name.
            EXPECT_GT(tool->title()->width(), 0);
            EXPECT_TRUE(tool->title()->fullText().contains(name));
        }
    }
    EXPECT_EQ(cards, 2);
    EXPECT_TRUE(visible.contains(inTranscript(chat, *changes)));
    const QRect revert = inTranscript(chat, *changes->revertButton());
    EXPECT_TRUE(visible.contains(revert));
    // Being inside the view isn't enough, as a squeezed button would be too. At its preferred
    // width or more, its label has room.
    EXPECT_GE(revert.width(), changes->revertButton()->sizeHint().width());

    // The whole body arrives and the connection closes, without a finish reason.
    service.enqueue(FakeModelService::stream(
        { R"(data: {"choices":[{"delta":{"content":"The first half of a long answer that )"
          R"(breaks off before its end"}}]})"
          "\n\n" }));
    type(chat, u"Write the summary"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant->session().isRunning(); }, 10000));
    auto* notice = lastRow<NoticeRow>(chat);
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return notice->retryButton() && notice->retryButton()->isVisible(); }));
    ASSERT_TRUE(wendroft::test::savePictureToLookAt(
        window->window()->grab(), u"assistant-narrowest-cut-off.png"_s));
    // The second turn brought the scroll bar and new rows below the long answer: every answer is
    // still as tall as its text at its width, none squeezed to make room, no last lines cut.
    std::vector<const ChatTextView*> answers;
    // The text bodies are kept in a list so that the same two answers, one from each turn, can be
    // measured again after the panel is widened.
    for (ChatRowView* row : chat.transcript()->rows()) {
        if (auto* answer = dynamic_cast<AssistantRow*>(row))
            answers.push_back(answer->body());
    }
    ASSERT_EQ(answers.size(), 2u);
    // An answer is whole when it is at least as tall as its text needs at its present width. A
    // body 180 high whose text needs 200 at that width has lost its last lines.
    const auto whole = [](const ChatTextView* body) {
        return body->height() >= body->heightForWidth(body->width());
    };
    EXPECT_TRUE(std::all_of(answers.begin(), answers.end(), whole))
        << answers.front()->height() << " "
        << answers.front()->heightForWidth(answers.front()->width());
    const QScrollBar* bar = chat.transcript()->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the transcript is meant to be longer than the panel";
    // A bar at its maximum means the transcript has followed the new rows to the end.
    EXPECT_EQ(bar->value(), bar->maximum());
    const QRect last = inTranscript(chat, *notice);
    EXPECT_TRUE(visible.contains(last)) << last.top() << " " << last.bottom();
    // The transcript's end is the notice and the margin below it, nothing more.
    EXPECT_GE(last.bottom(), visible.bottom() - 20) << last.bottom() << " " << visible.bottom();
    EXPECT_TRUE(visible.contains(inTranscript(chat, *notice->retryButton())));

    // A little wider again: the answers stay whole and the transcript still ends at the notice.
    const QPoint wider = narrowest - QPoint(40, 0);
    QTest::mousePress(divider, Qt::LeftButton, {}, narrowest);
    QTest::mouseMove(divider, wider);
    QTest::mouseRelease(divider, Qt::LeftButton, {}, wider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->width() == 340; })) << pane->width();
    const QRect widerView = chat.transcript()->scrollArea()->viewport()->rect();
    // The bar and the notice are read afresh on each call, so this can be polled while the layout
    // settles. The viewport's rectangle is taken once, after the pane has reached its new width.
    const auto endsAtNotice = [&] {
        const QRect notice_ = inTranscript(chat, *notice);
        return bar->maximum() > 0 && bar->value() == bar->maximum() && widerView.contains(notice_)
            && notice_.bottom() >= widerView.bottom() - 20;
    };
    // The new width wraps the text differently, which changes the answers' heights and the scroll
    // range, so both conditions are polled until they hold together. On failure the numbers show
    // which one didn't.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(answers.begin(), answers.end(), whole) && endsAtNotice();
    })) << bar->value()
        << " " << bar->maximum() << " " << inTranscript(chat, *notice).bottom() << " "
        << widerView.bottom();
    ASSERT_TRUE(wendroft::test::savePictureToLookAt(
        window->window()->grab(), u"assistant-wider-again.png"_s));
}

} // namespace
} // namespace wendroft
