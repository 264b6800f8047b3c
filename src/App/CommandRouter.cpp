/*
 * Carries commands, from a triggered item or a key press, to the object that answers first,
 * looking outward from the focus widget. walkChain builds that chain afresh for each request and
 * asks its members in turn until one returns a state. validate hands the state back, while perform
 * runs the command on the same responder if the state is enabled. Small adapters give Qt's text
 * widgets, views with a find bar, windows and the application the interface of our own responders.
 * An action needs its shortcuts before adopt, which copies them into the table that the key filter
 * searches.
 */
#include "App/CommandRouter.h"

#include "Platform/Text/TextView.h"
#include "Support/ProgramVersion.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <memory>
#include <vector>

namespace wendroft {
namespace {

// Dynamic property names: makeItem stores a command on its QAction under them, and command() reads
// it back.
const char* const kActionProperty = "wendroftAction";
const char* const kTagProperty = "wendroftTag";

// The standard editing commands of Qt's own text widgets (the platform's text classes).
class TextWidgetResponder : public CommandResponder
{
public:
    // Takes any widget. At most one cast succeeds, as none of the three classes derives from
    // another.
    explicit TextWidgetResponder(QWidget* widget)
        : m_line(qobject_cast<QLineEdit*>(widget))
        , m_plain(qobject_cast<QPlainTextEdit*>(widget))
        , m_rich(qobject_cast<QTextEdit*>(widget))
    { }

    // Must hold before the other methods are used: they test m_line and m_plain, then dereference
    // m_rich without a test.
    bool isText() const { return m_line || m_plain || m_rich; }

    // An empty answer passes the command on along the chain. A disabled state is still an answer
    // and ends the search, so Cut without a selection in the focused field does not reach an
    // editor further out.
    std::optional<CommandState> validateCommand(const Command& command) override
    {
        const std::optional<CommandName> a = command.name();
        const bool readOnly = m_line ? m_line->isReadOnly()
            : m_plain                ? m_plain->isReadOnly()
                                     : m_rich->isReadOnly();
        const bool selection = m_line ? m_line->hasSelectedText()
            : m_plain                 ? m_plain->textCursor().hasSelection()
                                      : m_rich->textCursor().hasSelection();
        if (a == CommandName::Undo)
            return CommandState { !readOnly
                && (m_line ? m_line->isUndoAvailable() : document()->isUndoAvailable()) };
        if (a == CommandName::Redo)
            return CommandState { !readOnly
                && (m_line ? m_line->isRedoAvailable() : document()->isRedoAvailable()) };
        if (a == CommandName::Cut || a == CommandName::Delete)
            return CommandState { !readOnly && selection };
        // Copying leaves the text as it is, so a read-only widget allows it too.
        if (a == CommandName::Copy)
            return CommandState { selection };
        if (a == CommandName::Paste)
            return CommandState { !readOnly };
        if (a == CommandName::SelectAll)
            return CommandState {};
        return std::nullopt;
    }

    bool performCommand(const Command& command) override
    {
        const std::optional<CommandName> a = command.name();
        // Generic because the three widgets share these method names but no base class that
        // declares them.
        const auto call = [&](auto* widget) {
            if (a == CommandName::Undo)
                widget->undo();
            else if (a == CommandName::Redo)
                widget->redo();
            else if (a == CommandName::Cut)
                widget->cut();
            else if (a == CommandName::Copy)
                widget->copy();
            else if (a == CommandName::Paste)
                widget->paste();
            else if (a == CommandName::SelectAll)
                widget->selectAll();
            else
                return false;
            return true;
        };
        // Kept out of the lambda, since the widgets have no common method for deleting the
        // selection.
        if (a == CommandName::Delete)
            return removeSelection();
        return m_line ? call(m_line) : m_plain ? call(m_plain) : call(m_rich);
    }

private:
    // For the two multi-line editors; a line edit has no QTextDocument, so callers deal with
    // m_line first.
    QTextDocument* document() const { return m_plain ? m_plain->document() : m_rich->document(); }

    bool removeSelection()
    {
        // del() removes the selection if there is one and otherwise the next character;
        // validateCommand enables Delete just for a selection.
        if (m_line) {
            m_line->del();
            return true;
        }
        // textCursor() returns a copy. Removing through it edits the shared document at once, and
        // setTextCursor then gives the widget the resulting position.
        QTextCursor cursor = m_plain ? m_plain->textCursor() : m_rich->textCursor();
        cursor.removeSelectedText();
        if (m_plain)
            m_plain->setTextCursor(cursor);
        else
            m_rich->setTextCursor(cursor);
        return true;
    }

    QLineEdit* m_line;
    QPlainTextEdit* m_plain;
    QTextEdit* m_rich;
};

// The Edit menu's find items for our own text views: any of them with a find bar can find, in
// either editing mode, also while the focus is in the bar's own fields.
class TextFinderResponder : public CommandResponder
{
public:
    explicit TextFinderResponder(QWidget* widget)
        : m_view(qobject_cast<TextView*>(widget))
    { }

    // Must hold before performCommand, which dereferences m_view unchecked. It is also false for a
    // text view that has no bar.
    bool canFind() const { return m_view && m_view->findCommands().barSlot().bar(); }

    std::optional<CommandState> validateCommand(const Command& command) override
    {
        if (command.is(CommandName::PerformTextFinderAction))
            return CommandState {};
        return std::nullopt;
    }

    bool performCommand(const Command& command) override
    {
        if (!command.is(CommandName::PerformTextFinderAction))
            return false;
        // All find items share one command name; the tag says which find action is meant.
        m_view->findCommands().perform(TextFinderAction(command.tag));
        return true;
    }

private:
    TextView* m_view;
};

// What every top-level window does by itself.
class WindowResponder : public CommandResponder
{
public:
    explicit WindowResponder(QWidget* window)
        : m_window(window)
    { }

    std::optional<CommandState> validateCommand(const Command& command) override
    {
        const std::optional<CommandName> a = command.name();
        if (a == CommandName::PerformClose || a == CommandName::PerformMiniaturize
            || a == CommandName::PerformZoom)
            return CommandState {};
        // The second value becomes the item's check mark, so the menu shows whether the window is
        // full screen.
        if (a == CommandName::ToggleFullScreen)
            return CommandState { true, m_window->isFullScreen() };
        return std::nullopt;
    }

    // True means the command was recognised, not that the window changed: a close event may still
    // be refused. Zoom and full screen are toggles, and both go back through showNormal().
    bool performCommand(const Command& command) override
    {
        const std::optional<CommandName> a = command.name();
        if (a == CommandName::PerformClose)
            m_window->close();
        else if (a == CommandName::PerformMiniaturize)
            m_window->showMinimized();
        else if (a == CommandName::PerformZoom)
            m_window->isMaximized() ? m_window->showNormal() : m_window->showMaximized();
        else if (a == CommandName::ToggleFullScreen)
            m_window->isFullScreen() ? m_window->showNormal() : m_window->showFullScreen();
        else
            return false;
        return true;
    }

private:
    QWidget* m_window;
};

// What the application object does by itself.
class ApplicationResponder : public CommandResponder
{
public:
    std::optional<CommandState> validateCommand(const Command& command) override
    {
        if (command.is(CommandName::OrderFrontStandardAboutPanel)
            || command.is(CommandName::ArrangeInFront))
            return CommandState {};
        return std::nullopt;
    }

    bool performCommand(const Command& command) override
    {
        if (command.is(CommandName::OrderFrontStandardAboutPanel)) {
            // The box is modal, so this call returns after the user has dismissed it.
            QMessageBox::about(QApplication::activeWindow(), QApplication::applicationName(),
                QStringLiteral("%1 %2").arg(
                    QApplication::applicationName(), ProgramVersion::withBuild()));
            return true;
        }
        if (command.is(CommandName::ArrangeInFront)) {
            // Hidden and minimized windows are passed over, so arranging does not bring them back.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && !window->isMinimized())
                    window->raise();
            }
            return true;
        }
        return false;
    }
};

// The key combinations a key press may mean, most literal first: as reported; for the digit row,
// the digit under the key whatever the layout prints on it (Shift+7 is "&" in US English, "/" in
// German); and without a Shift the symbol used up (Shift+= gives "+" in US English).
QList<QKeyCombination> candidates(const QKeyEvent& event)
{
    Qt::KeyboardModifiers modifiers = event.modifiers();
    // With the keypad flag gone, Ctrl+1 on the keypad matches the same table entry as Ctrl+1 on
    // the digit row.
    modifiers.setFlag(Qt::KeypadModifier, false);
    int key = event.key();
    // Qt reports Shift+Tab as a key of its own; shortcuts written as Shift+Tab need this form to
    // match.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    QList<QKeyCombination> result { QKeyCombination(modifiers, Qt::Key(key)) };
    // XKB key codes (evdev + 8) of the digit row, 1 to 9 then 0: the same keys on every layout.
    const quint32 code = event.nativeScanCode();
    // Ctrl+Shift+7 on a US layout arrives as "&" with code 16, and Key_1 + 6 gives Key_7. The list
    // is then Ctrl+Shift+&, Ctrl+Shift+7 and, from the step below, Ctrl+&.
    if (code >= 10 && code <= 19) {
        const int digit = code == 19 ? Qt::Key_0 : Qt::Key_1 + int(code - 10);
        result.append(QKeyCombination(modifiers, Qt::Key(digit)));
    }
    const bool isLetter = key >= Qt::Key_A && key <= Qt::Key_Z;
    // Letters keep their Shift, or Ctrl+Shift+S would fall back to Ctrl+S; Tab keeps it so that
    // the backward direction is not lost.
    if (modifiers.testFlag(Qt::ShiftModifier) && !isLetter && key != Qt::Key_Tab) {
        Qt::KeyboardModifiers unshifted = modifiers;
        unshifted.setFlag(Qt::ShiftModifier, false);
        result.append(QKeyCombination(unshifted, Qt::Key(key)));
    }
    return result;
}

} // namespace

// The application object must exist by now, as the filter is installed on it to see key presses
// for every widget. The application responder is held by reference and must outlive the router.
CommandRouter::CommandRouter(
    CommandResponder& application, WindowResponders windowResponders, QObject* parent)
    : QObject(parent)
    , m_application(application)
    , m_windowResponders(std::move(windowResponders))
{
    qApp->installEventFilter(this);
}

// Uses qApp, so the router has to go before the application object does.
CommandRouter::~CommandRouter()
{
    qApp->removeEventFilter(this);
}

// An action without these properties gives an empty name and tag 0. adopt and watch take the empty
// name as the sign of an item that is not theirs, such as a separator.
Command CommandRouter::command(const QAction& action)
{
    return { action.property(kActionProperty).toByteArray(), action.property(kTagProperty).toInt(),
        action.data() };
}

QAction* CommandRouter::makeItem(const QString& title, CommandName action, int tag, QObject* parent)
{
    auto* item = new QAction(title, parent);
    item->setProperty(kActionProperty, CommandNames::action(action));
    item->setProperty(kTagProperty, tag);
    // Shown in the menu, but matched by the router: Qt's own shortcut would skip validation.
    item->setShortcutContext(Qt::WidgetShortcut);
    return item;
}

void CommandRouter::adopt(QAction* action)
{
    if (command(*action).action.isEmpty())
        return;
    m_actions.append(action);
    // The shortcuts are read once, here; later changes to the action do not reach the table. Just
    // the first combination of a sequence is entered, and several actions may share one entry.
    for (const QKeySequence& sequence : action->shortcuts()) {
        if (!sequence.isEmpty())
            m_shortcuts[sequence[0].toCombined()].append(action);
    }
    connect(action, &QAction::triggered, this, [this, action] { perform(command(*action)); });
    // The table holds bare pointers, so an action has to leave every list when it is destroyed.
    // The pointer is compared here, not dereferenced.
    connect(action, &QObject::destroyed, this, [this, action] {
        m_actions.removeAll(action);
        for (QList<QAction*>& list : m_shortcuts)
            list.removeAll(action);
    });
}

void CommandRouter::watch(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions()) {
            if (!command(*action).action.isEmpty())
                validate(*action);
        }
    });
}

void CommandRouter::addCommandWindow(QWidget* window)
{
    m_commandWindows.append(window);
    // Without this, a destroyed window's address would stay in the list and could match a later
    // window.
    connect(
        window, &QObject::destroyed, this, [this, window] { m_commandWindows.removeAll(window); });
}

// Calls visit for the first responder that answers and returns its result, or false if none
// answers. The adapters live until this returns, so visit must not keep the responder it is given.
template <typename Visit> bool CommandRouter::walkChain(const Command& command, Visit&& visit) const
{
    std::vector<std::unique_ptr<CommandResponder>> adapters;
    std::vector<CommandResponder*> chain;
    QWidget* window = QApplication::activeWindow();
    if (window) {
        // Starts at the widget that has the focus within the window and climbs through its
        // parents, so the innermost answer wins.
        for (QWidget* widget = window->focusWidget(); widget; widget = widget->parentWidget()) {
            // A widget may inherit CommandResponder beside its QWidget base, and dynamic_cast can
            // cross between the two.
            auto* responder = dynamic_cast<CommandResponder*>(widget);
            if (responder)
                chain.push_back(responder);
            // Comes after the widget's own responder, which can thus answer a find command first.
            // The chain's raw pointer stays valid when adapters grows, because the object itself
            // is on the heap.
            if (auto finder = std::make_unique<TextFinderResponder>(widget); finder->canFind())
                chain.push_back(adapters.emplace_back(std::move(finder)).get());
            // A widget with its own responder gets no generic text adapter, so what it leaves
            // unanswered goes on to its ancestors.
            if (responder)
                continue;
            auto text = std::make_unique<TextWidgetResponder>(widget);
            if (text->isText())
                chain.push_back(adapters.emplace_back(std::move(text)).get());
        }
        if (CommandResponder* controller = m_windowResponders(window))
            chain.push_back(controller);
        chain.push_back(adapters.emplace_back(std::make_unique<WindowResponder>(window)).get());
    }
    // Reached without an active window too, so application-wide commands still work then.
    chain.push_back(&m_application);
    chain.push_back(adapters.emplace_back(std::make_unique<ApplicationResponder>()).get());
    for (CommandResponder* responder : chain) {
        if (const std::optional<CommandState> state = responder->validateCommand(command))
            return visit(*responder, *state);
    }
    return false;
}

std::optional<CommandState> CommandRouter::validate(const Command& command) const
{
    std::optional<CommandState> answer;
    walkChain(command, [&](CommandResponder&, const CommandState& state) {
        answer = state;
        return true;
    });
    return answer;
}

// A disabled answer gives false without trying anyone further along. The state is asked for anew,
// so an item's stale enabled flag does not decide.
bool CommandRouter::perform(const Command& command) const
{
    return walkChain(command, [&](CommandResponder& responder, const CommandState& state) {
        return state.enabled && responder.performCommand(command);
    });
}

void CommandRouter::validate(QAction& action) const
{
    const std::optional<CommandState> state = validate(command(action));
    action.setEnabled(state && state->enabled);
    // Checkable just while checked, so an item that is off shows as a plain one. No answer
    // disables and unchecks it.
    action.setCheckable(state && state->checked);
    action.setChecked(state && state->checked);
}

QAction* CommandRouter::actionForKey(const QKeyEvent& event) const
{
    for (const QKeyCombination combination : candidates(event)) {
        const auto found = m_shortcuts.constFind(combination.toCombined());
        if (found == m_shortcuts.constEnd())
            continue;
        // Where actions share a shortcut, the first enabled one in order of adoption wins.
        for (QAction* action : *found) {
            const std::optional<CommandState> state = validate(command(*action));
            if (state && state->enabled)
                return action;
        }
        // The first combination found in the table settles the matter: if its actions are all
        // disabled, a less literal reading must not fire another command instead.
        return nullptr;
    }
    return nullptr;
}

bool CommandRouter::eventFilter(QObject* watched, QEvent* event)
{
    // While a popup such as an open menu is up, key presses are left to it.
    if (event->type() != QEvent::KeyPress || QApplication::activePopupWidget())
        return QObject::eventFilter(watched, event);
    QWidget* window = QApplication::activeWindow();
    auto* key = static_cast<QKeyEvent*>(event);
    // Function keys can be shortcuts by themselves; other keys without a modifier are typing and
    // go straight to the widget.
    const bool functionKey = key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35;
    if (!window || !m_commandWindows.contains(window)
        || (key->modifiers() == Qt::NoModifier && !functionKey))
        return QObject::eventFilter(watched, event);
    QAction* action = actionForKey(*key);
    if (!action)
        return QObject::eventFilter(watched, event);
    // Brings the item's own state up to date, which actionForKey does not. perform then runs
    // directly, without triggering the action, and its true result keeps the key press from the
    // widget.
    validate(*action);
    return perform(command(*action));
}

} // namespace wendroft
