#pragma once

#include "App/WindowRegistry.h"
#include "Support/CommandResponder.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMenuBar;

namespace wendroft {

class CommandRouter;
class DocumentWindow;
class LanguagePicker;
class MainMenu;
class PreferencesWindowController;
class QuitFlow;
class StartUp;
class Updater;

// The one application object of a run: it composes the start-up, the registry of document windows
// and the quit walk, owns the menus, the recent files and the preferences, and answers the
// application's own menu commands (it is the last responder). Main thread only.
class AppDelegate : public QObject, public CommandResponder
{
    Q_OBJECT

public:
    using WindowFactory = WindowRegistry::WindowFactory;

    explicit AppDelegate(WindowFactory makeWindow, QObject* parent = nullptr);
    ~AppDelegate() override;
    Q_DISABLE_COPY_MOVE(AppDelegate)

    static AppDelegate* shared();

    // Before any window: settings, the main menu and the command router.
    void willFinishLaunching();
    // Opens the paths handed over at launch, the first windows, and the drafts of a crash; on the
    // first run the language picker comes first.
    void didFinishLaunching(const QStringList& launchPaths);
    // A later launch of the program: opens its paths, or raises a window (a new one when none).
    void handleLaunch(const QStringList& paths);

    bool isStarted() const;
    // The first-run language picker while it is shown.
    LanguagePicker* languagePicker() const;
    bool isTerminating() const;

    // The registry, in registration order.
    const QList<DocumentWindow*>& windows() const { return m_registry->windows(); }
    // Opens a file or folder where it belongs; none when nothing exists at the path.
    DocumentWindow* open(const QString& path, DocumentWindow* source = nullptr);
    DocumentWindow* frontWindow() const { return m_registry->frontWindow(); }

    void newDocument() { m_registry->newDocument(); }
    void newWindow() { m_registry->newWindow(); }
    void openWelcome() { m_registry->openWelcome(); }

    // The Quit command and the last window closing: the quit walk; the event loop ends with 0 once
    // it completes.
    void terminate();
    // SIGTERM and logout: the drafts of every changed document are written, no one is asked.
    void storeAllDrafts(std::function<void()> then = {});

    // The software-update front end, created on first use.
    Updater& updater();
    // The user's check for updates; nothing before start-up.
    void checkForUpdates();
    // Shows the preferences window, made on the first request; nothing before start-up.
    void showPreferences();
    // The user picked an interface language in the preferences: stores it and, when the program
    // runs in another one, offers to restart now.
    void languageSelected(const QString& code);

    // Records the file as the most recently used one.
    static void noteRecent(const QString& path);
    // The editor theme changed: every open editor shows it.
    void reloadAllThemes();
    // Store the editor's text size (kept within its range) or column width, shared by every
    // window, and restyle the open editors.
    static void setBodySize(qreal points);
    static void setContentWidth(qreal width);

    CommandRouter& router() const { return *m_router; }
    // A menu bar for a new window: the application's menus, shared by every window.
    void installMenuBar(QMenuBar* bar) const;
    QMenu* recentMenu() const { return m_recentMenu.get(); }

    std::optional<CommandState> validateCommand(const Command& command) override;
    bool performCommand(const Command& command) override;

signals:
    // The event loop may end: the quit walk completed, or the application quit before start-up.
    void terminated();

private:
    // A new window gets the application's menus and keys.
    void windowRegistered(DocumentWindow* window);
    void closeCurrentTab(const Command& command);
    void rebuildRecentMenu();
    // Forgets the recent files here and this program's records in the desktop's list.
    static void clearRecent();
    // The Window menu's list of document windows, made anew each time the menu opens.
    void rebuildWindowList();
    void selectWindow(DocumentWindow* window);

    std::unique_ptr<QMenu> m_recentMenu;
    QList<QPointer<QAction>> m_windowListItems;
    std::unique_ptr<MainMenu> m_mainMenu;
    std::unique_ptr<CommandRouter> m_router;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<PreferencesWindowController> m_preferences;
    std::unique_ptr<WindowRegistry> m_registry; // before the two that use it
    std::unique_ptr<QuitFlow> m_quit;
    std::unique_ptr<StartUp> m_startUp;
};

} // namespace wendroft
