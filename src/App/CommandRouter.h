#pragma once

#include "Support/CommandResponder.h"

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

namespace wendroft {

// Stands in for the responder chain: a menu command goes to the first of the active window's focus
// widget and its ancestors, the window's controller, the window itself, the application delegate
// and the application that answers it. Items are validated (enabled, checked) before their menu
// shows and before their shortcut fires; the router matches shortcuts itself, so that a shifted
// digit fires whatever the keyboard layout makes of it.
class CommandRouter : public QObject
{
    Q_OBJECT

public:
    // The controller of a top-level window, or nullptr when it is not a document window.
    using WindowResponders = std::function<CommandResponder*(QWidget* window)>;

    CommandRouter(CommandResponder& application, WindowResponders windowResponders,
        QObject* parent = nullptr);
    ~CommandRouter() override;
    Q_DISABLE_COPY_MOVE(CommandRouter)

    static Command command(const QAction& action);
    // An item that sends action with tag; the key sequences are its shortcuts, the first shown.
    static QAction* makeItem(
        const QString& title, CommandName action, int tag = 0, QObject* parent = nullptr);

    // Routes the action's command when it is triggered, and matches its shortcuts.
    void adopt(QAction* action);
    // Validates every item of the menu each time it is about to show.
    void watch(QMenu* menu);
    // The windows whose key presses go to menu commands (those with the main menu).
    void addCommandWindow(QWidget* window);

    // The first responder of the chain that answers the command, with its answer; none disables.
    std::optional<CommandState> validate(const Command& command) const;
    // Performs through the first responder that answers the command; false when none did or it
    // was disabled.
    bool perform(const Command& command) const;
    void validate(QAction& action) const;

    // The adopted action whose shortcut the key press means, if any.
    QAction* actionForKey(const QKeyEvent& event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename Visit> bool walkChain(const Command& command, Visit&& visit) const;

    CommandResponder& m_application;
    WindowResponders m_windowResponders;
    QList<QAction*> m_actions;
    QHash<int, QList<QAction*>> m_shortcuts; // by QKeyCombination::toCombined()
    QList<QWidget*> m_commandWindows;
};

} // namespace wendroft
