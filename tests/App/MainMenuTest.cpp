/*
 * Checks the menu bar of a started application from both ends: the actions in its menus and the
 * key presses that reach them. The fixture launches the delegate with one window, commandItems()
 * gathers the actions that carry a command, and press() sends raw key events to the focused
 * widget. Results are read either from a RecordingView, which is asked first because it holds the
 * focus, or from real effects such as the current tab index. Tests that press keys rely on SetUp()
 * having activated the window, since focus belongs to the active window.
 */
#include "App/MainMenu.h"
#include "App/CommandRouter.h"
#include "ShellFixture.h"
#include "Support/WindowActivation.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

namespace wendroft::test {
namespace {

// Stands in for the rich text view, the first responder of the chain: it takes the commands it is
// given and records them.
class RecordingView : public QPlainTextEdit, public CommandResponder
{
public:
    explicit RecordingView(QWidget* parent)
        : QPlainTextEdit(parent)
    { }

    // No value means that the view does not take the command, which differs from a state that says
    // disabled. command.name() is optional itself, so it is tested before it is dereferenced;
    // takesAll comes first and so covers commands without a name too.
    std::optional<CommandState> validateCommand(const Command& command) override
    {
        if (takesAll || (command.name() && takes.contains(*command.name())))
            return CommandState {};
        return std::nullopt;
    }

    // Does not look at takes: validateCommand() is the filter, and whatever arrives here is
    // recorded in order of arrival. Returning true reports the command as handled.
    bool performCommand(const Command& command) override
    {
        performed.append({ command.action, command.tag });
        return true;
    }

    bool takesAll = false;
    QList<CommandName> takes;
    QList<std::pair<QByteArray, int>> performed;
};

class MainMenuTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        // The welcome flag has to be stored before the launch reads it; the launch then leaves
        // exactly one window, which is asserted. A failed ASSERT here keeps the test body from
        // running.
        ShellFixture::SetUp();
        UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
        m_delegate->didFinishLaunching({});
        ASSERT_EQ(m_delegate->windows().size(), 1);
        ASSERT_TRUE(takeActivation(main()));
    }

    QMainWindow* main() const { return window()->window(); }

    RecordingView* focusRecorder()
    {
        // The window is the view's parent and deletes it. The focus change may need the event
        // loop, hence the wait; being an EXPECT, a failure there still returns the view.
        auto* view = new RecordingView(main());
        view->show();
        view->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return main()->focusWidget() == view; }));
        return view;
    }

    // Every item of the menu bar that sends a command, hidden ones too, depth first.
    QList<QAction*> commandItems() const
    {
        QList<QAction*> items;
        // A std::function, because the lambda has to call itself for submenus. An action that
        // opens a submenu is descended into and not listed, and separators drop out because they
        // carry no command.
        std::function<void(QMenu*)> collect = [&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->menu())
                    collect(action->menu());
                else if (!CommandRouter::command(*action).action.isEmpty())
                    items.append(action);
            }
        };
        // Relies on each entry of the bar having a menu, as collect() dereferences what it is
        // given.
        for (QAction* top : main()->menuBar()->actions())
            collect(top->menu());
        return items;
    }

    // A key press as the keyboard sends it: the layout's key and text, the key's X key code.
    void press(
        Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text = {}, quint32 keyCode = 0)
    {
        // The key code goes in as the native scan code; the zeros after it are the native virtual
        // key and native modifiers. sendEvent() is synchronous, so callers can check the result on
        // the next line.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, keyCode, 0, 0, text);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    }
};

TEST_F(MainMenuTest, NoTwoItemsShareAKeySequence)
{
    // Maps each key sequence to the first command seen with it, so that a clash can name both
    // owners. shortcuts() is read instead of shortcut(), so second keys are compared as well.
    QHash<QKeySequence, QString> owners;
    int shortcuts = 0;
    for (QAction* item : commandItems()) {
        for (const QKeySequence& sequence : item->shortcuts()) {
            ++shortcuts;
            const QString owner = QString::fromLatin1(CommandRouter::command(*item).action);
            EXPECT_FALSE(owners.contains(sequence))
                << sequence.toString().toStdString() << ": " << owner.toStdString() << " and "
                << owners.value(sequence).toStdString();
            owners.insert(sequence, owner);
        }
    }
    // Without a lower bound the test would pass when no items were found, because the loop would
    // then expect nothing.
    EXPECT_GT(shortcuts, 60);
}

TEST_F(MainMenuTest, EveryItemSendsItsCommandAndTagDownTheChain)
{
    RecordingView* view = focusRecorder();
    view->takesAll = true;
    // Filled in the same order as the items are triggered, so the single comparison below covers
    // the number of commands, their order and their tags.
    QList<std::pair<QByteArray, int>> expected;
    for (QAction* item : commandItems()) {
        const Command command = CommandRouter::command(*item);
        EXPECT_TRUE(command.name()) << command.action.toStdString();
        expected.append({ command.action, command.tag });
        item->trigger();
    }
    EXPECT_EQ(view->performed, expected);
    const auto sent = [&](CommandName name, int tag) {
        return view->performed.contains(std::pair(CommandNames::action(name), tag));
    };
    EXPECT_TRUE(sent(CommandName::ConvertToCallout, 1)); // the tip
    EXPECT_TRUE(sent(CommandName::ConvertToHeading, 6));
    EXPECT_TRUE(sent(CommandName::SelectTabByNumber, 9));
    EXPECT_TRUE(sent(CommandName::PerformTextFinderAction, 12));
}

TEST_F(MainMenuTest, ItemsNoResponderTakesAreDisabled)
{
    // Focus is on the window itself, outside the text; the window has one tab and exports nothing,
    // so Cancel Export is off too.
    main()->setFocus();
    // The commands that the window and the application answer without any text in focus. A command
    // that starts or stops working in that state has to be added or removed here, because every
    // other item is expected to be off.
    const QList<CommandName> handled { CommandName::OrderFrontStandardAboutPanel,
        CommandName::Terminate, CommandName::NewDocument, CommandName::NewWindow,
        CommandName::OpenDocument, CommandName::OpenFolder, CommandName::CloseCurrentTab,
        CommandName::PerformClose, CommandName::SaveDocument, CommandName::SaveDocumentAs,
        CommandName::ExportHTML, CommandName::ExportPDF, CommandName::PrintDocument,
        CommandName::QuickOpen, CommandName::ToggleSidebarPane, CommandName::ToggleOutlinePane,
        CommandName::ToggleAssistantPane, CommandName::ToggleSourceMode, CommandName::ZoomInEditor,
        CommandName::ZoomOutEditor, CommandName::ZoomResetEditor, CommandName::ToggleWideLayout,
        CommandName::ToggleFullScreen, CommandName::PerformMiniaturize, CommandName::PerformZoom,
        CommandName::ArrangeInFront, CommandName::OpenWelcome, CommandName::ShowPreferences };
    for (QAction* item : commandItems()) {
        const Command command = CommandRouter::command(*item);
        SCOPED_TRACE(command.action.toStdString());
        // A command can be off in two ways, with no responder at all or with one that answers
        // disabled; the comparison below folds both into false.
        const std::optional<CommandState> state = m_delegate->router().validate(command);
        const bool isHandled = command.name() && handled.contains(*command.name());
        EXPECT_EQ(state && state->enabled, isHandled);
        // Qt keeps hidden items disabled; their keys go by the router's answer above.
        if (item->isVisible()) {
            // This overload takes the action and updates its enabled state, which is then compared
            // with the answer for the bare command.
            m_delegate->router().validate(*item);
            EXPECT_EQ(item->isEnabled(), isHandled);
        }
    }
}

TEST_F(MainMenuTest, MenuValidatesItsItemsBeforeShowing)
{
    // Found by position: moving or adding a menu before this one shifts the index.
    QMenu* windowMenu = main()->menuBar()->actions().at(5)->menu();
    QAction* next = nullptr;
    for (QAction* item : windowMenu->actions()) {
        if (CommandRouter::command(*item).is(CommandName::SelectNextTab) && item->isVisible())
            next = item;
    }
    ASSERT_NE(next, nullptr);
    // Emitting the signal by hand runs the validation without opening a popup. With one tab there
    // is no next one; after newDocument() there are two, and the second emission must enable the
    // item.
    emit windowMenu->aboutToShow();
    EXPECT_FALSE(next->isEnabled());
    m_delegate->newDocument();
    emit windowMenu->aboutToShow();
    EXPECT_TRUE(next->isEnabled());
}

TEST_F(MainMenuTest, ShiftedDigitShortcutsFireWhateverTheLayoutPrintsOnTheKey)
{
    RecordingView* view = focusRecorder();
    // Only the commands under test are taken, so a key resolved to some other command leaves the
    // record empty and fails the size check.
    view->takes = { CommandName::ConvertToOrderedList, CommandName::ConvertToBulletList,
        CommandName::ConvertToTaskList, CommandName::ZoomInEditor };
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        quint32 keyCode; // the X key code of the key pressed
        CommandName expected;
    };
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // The symbol alone cannot decide: "(" with key code 18 must give the task list, but with key
    // code 17 the bullet list. Plus has to zoom in both with Shift on key code 21 and without it
    // on key code 35.
    const Case cases[] = {
        { "UsShift7", Qt::Key_Ampersand, ctrlShift, "&", 16, CommandName::ConvertToOrderedList },
        { "UsShift8", Qt::Key_Asterisk, ctrlShift, "*", 17, CommandName::ConvertToBulletList },
        { "UsShift9", Qt::Key_ParenLeft, ctrlShift, "(", 18, CommandName::ConvertToTaskList },
        { "GermanShift7", Qt::Key_Slash, ctrlShift, "/", 16, CommandName::ConvertToOrderedList },
        { "GermanShift8", Qt::Key_ParenLeft, ctrlShift, "(", 17, CommandName::ConvertToBulletList },
        { "GermanShift9", Qt::Key_ParenRight, ctrlShift, ")", 18, CommandName::ConvertToTaskList },
        { "UsShiftEqualsIsPlus", Qt::Key_Plus, ctrlShift, "+", 21, CommandName::ZoomInEditor },
        { "GermanPlusKey", Qt::Key_Plus, Qt::ControlModifier, "+", 35, CommandName::ZoomInEditor },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->performed.clear();
        press(c.key, c.modifiers, QString::fromLatin1(c.text), c.keyCode);
        // Exactly one command per press, as the record is cleared before each case. The ASSERT
        // also protects the index below.
        ASSERT_EQ(view->performed.size(), 1);
        EXPECT_EQ(view->performed[0].first, CommandNames::action(c.expected));
    }
    // German Shift+7 without Ctrl is only a slash to type.
    view->performed.clear();
    // Same key, text and key code as the GermanShift7 case; only Ctrl is missing.
    press(Qt::Key_Slash, Qt::ShiftModifier, QStringLiteral("/"), 16);
    EXPECT_TRUE(view->performed.isEmpty());
}

TEST_F(MainMenuTest, HiddenItemsAreNotShownButTheirKeysWork)
{
    for (QAction* item : commandItems()) {
        const Command command = CommandRouter::command(*item);
        if (item->shortcut() == QKeySequence(QStringLiteral("Ctrl+T"))
            || command.is(CommandName::SelectTabByNumber)) {
            EXPECT_FALSE(item->isVisible()) << command.action.toStdString();
        }
    }
    press(Qt::Key_T, Qt::ControlModifier, QStringLiteral("t"));
    // The new tab becomes the current one, index 1. With two tabs a step in either direction lands
    // on the other, so the next two presses go to 0 and back to 1; they prove that the keys work,
    // not which way they go.
    ASSERT_EQ(tabCount(window()), 2);
    EXPECT_EQ(window()->currentIndex(), 1);
    press(Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("]"));
    EXPECT_EQ(window()->currentIndex(), 0);
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window()->currentIndex(), 1);
}

TEST_F(MainMenuTest, TabNumberKeysSelectThatTabAndNineTheLast)
{
    m_delegate->newDocument();
    m_delegate->newDocument();
    ASSERT_EQ(tabCount(window()), 3);
    struct Case
    {
        Qt::Key key;
        int expected;
    };
    // With three tabs the indices are 0 to 2. Key 8 has no tab of its own and goes to the last,
    // index 2. The second Key_1 moves away again, so that Key_9 has to travel to reach index 2.
    for (const Case c : { Case { Qt::Key_1, 0 }, Case { Qt::Key_2, 1 }, Case { Qt::Key_8, 2 },
             Case { Qt::Key_1, 0 }, Case { Qt::Key_9, 2 } }) {
        SCOPED_TRACE(c.key);
        // The Qt key values of the digits equal their character codes, so the key doubles as its
        // text.
        press(c.key, Qt::ControlModifier, QString(QChar(c.key)));
        EXPECT_EQ(window()->currentIndex(), c.expected);
    }
}

TEST_F(MainMenuTest, DisabledItemsKeyDoesNothingAndReachesTheText)
{
    // One tab: the next-tab command is disabled, so Ctrl+Tab is the text's to handle.
    editor(window(), 0)->setFocus();
    press(Qt::Key_Tab, Qt::ControlModifier, QStringLiteral("\t"));
    EXPECT_EQ(window()->currentIndex(), 0);
    EXPECT_EQ(tabCount(window()), 1);
}

TEST_F(MainMenuTest, FactoriesMakeNewItemsOnEveryCall)
{
    QObject owner;
    const QList<QAction*> first = MainMenu::blockTypeItems(&owner);
    const QList<QAction*> second = MainMenu::blockTypeItems(&owner);
    ASSERT_EQ(first.size(), second.size());
    // The counts are fixed: adding an item to one of these factories, or removing one, means
    // changing its number here. Equal sizes are asserted first because the loop indexes both
    // lists.
    ASSERT_EQ(first.size(), 14);
    for (qsizetype i = 0; i < first.size(); ++i)
        EXPECT_NE(first[i], second[i]);
    EXPECT_EQ(MainMenu::inlineFormatItems(&owner).size(), 11);
    EXPECT_EQ(MainMenu::insertItems(&owner).size(), 8);
    EXPECT_EQ(MainMenu::tableItems(&owner).size(), 12);
}

} // namespace
} // namespace wendroft::test
