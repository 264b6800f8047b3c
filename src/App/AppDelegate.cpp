/*
 * Joins the start-up, the window registry and the quit flow through their signals, and answers the
 * commands that reach the application itself. willFinishLaunching() has to run before a window is
 * registered, because windowRegistered() hands out the menus made there. Recent-file and window
 * items carry their argument as data, a path or an index, which comes back in validateCommand()
 * and performCommand() as the represented object. Text size and column width go into the shared
 * theme and the user defaults first, and then the open windows restyle. The Quit command, the
 * emptied registry and a language restart all meet in terminate().
 */
#include "App/AppDelegate.h"

#include "AI/Core/AISettings.h"
#include "App/CommandRouter.h"
#include "App/DesktopRecentFiles.h"
#include "App/MainMenu.h"
#include "App/Preferences.h"
#include "App/PreferencesWindowController.h"
#include "App/QuitFlow.h"
#include "App/RecentFiles.h"
#include "App/StartUp.h"
#include "App/Updater.h"
#include "Document/FileSystem.h"
#include "Editor/Theme/EditorTheme.h"
#include "EditorView/ContextMenu.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "Support/Localization.h"
#include "Support/NativePath.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentWindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace wendroft {
namespace {

// Null until willFinishLaunching(), not merely until construction, so the static setters below
// test it before they restyle windows.
AppDelegate* s_shared = nullptr;
constexpr qreal kDefaultBodySize = 16;
constexpr qreal kWideLayoutThreshold = 800; // wider counts as the wide layout

} // namespace

// Members are built in the order the header declares them, which puts the router before the
// registry. The router's lambda therefore reads m_registry only when it is called, and must not be
// called during construction. The quit flow and the start-up take references to the registry, so
// they have to come after it. m_mainMenu stays null here.
AppDelegate::AppDelegate(WindowFactory makeWindow, QObject* parent)
    : QObject(parent)
    , m_recentMenu(std::make_unique<QMenu>())
    , m_router(std::make_unique<CommandRouter>(*this,
          [this](QWidget* window) {
              // The cast turns a DocumentWindow into its responder base; a null result from
              // windowOf() stays null through it.
              return static_cast<CommandResponder*>(m_registry->windowOf(window));
          }))
    , m_registry(std::make_unique<WindowRegistry>(std::move(makeWindow)))
    , m_quit(std::make_unique<QuitFlow>(*m_registry))
    , m_startUp(std::make_unique<StartUp>(*m_registry, *m_quit))
{
    connect(m_recentMenu.get(), &QMenu::aboutToShow, this, &AppDelegate::rebuildRecentMenu);
    connect(m_registry.get(), &WindowRegistry::registered, this, &AppDelegate::windowRegistered);
    // A quit already under way may empty the registry itself, and that must not begin a second
    // one.
    connect(m_registry.get(), &WindowRegistry::emptied, this, [this] {
        if (!m_quit->isTerminating())
            terminate();
    });
    connect(m_quit.get(), &QuitFlow::finished, this, &AppDelegate::terminated);
    // Automatic update checks begin with the application.
    connect(m_startUp.get(), &StartUp::started, this, [this] { updater(); });
    connect(m_startUp.get(), &StartUp::quitRequested, this, &AppDelegate::terminate);
}

AppDelegate::~AppDelegate()
{
    // Clears the pointer only if it is this object's, so that shared() never returns a destroyed
    // delegate.
    if (s_shared == this)
        s_shared = nullptr;
    // The windows go first, while the menus they show and the quit flow are still here.
    m_registry.reset();
}

AppDelegate* AppDelegate::shared()
{
    return s_shared;
}

void AppDelegate::willFinishLaunching()
{
    // Set first, so that code run by the steps below can already reach the delegate through
    // shared().
    s_shared = this;
    Preferences::apply();
    m_mainMenu = std::make_unique<MainMenu>(m_recentMenu.get(), *m_router);
    connect(m_mainMenu->windowMenu(), &QMenu::aboutToShow, this, &AppDelegate::rebuildWindowList);
    // The editor's context menu offers the menus' own items, routed the same way.
    ContextMenu::setItems({ &MainMenu::inlineFormatItems, &MainMenu::blockTypeItems,
        &MainMenu::insertItems, &MainMenu::tableItems,
        [router = m_router.get()](QMenu& menu) { MainMenu::adopt(menu, *router); } });
    // Like the context menu's last entry above, this holds the router by plain pointer, so it may
    // be called only while this delegate lives.
    EditorWidgets::setCommandSender(
        [router = m_router.get()](const Command& command) { return router->perform(command); });
}

void AppDelegate::didFinishLaunching(const QStringList& launchPaths)
{
    m_startUp->begin(launchPaths);
}

void AppDelegate::handleLaunch(const QStringList& paths)
{
    m_startUp->handleLaunch(paths);
}

bool AppDelegate::isStarted() const
{
    return m_startUp->isStarted();
}

LanguagePicker* AppDelegate::languagePicker() const
{
    return m_startUp->languagePicker();
}

bool AppDelegate::isTerminating() const
{
    return m_quit->isTerminating();
}

DocumentWindow* AppDelegate::open(const QString& path, DocumentWindow* source)
{
    return m_registry->open(path, source);
}

void AppDelegate::windowRegistered(DocumentWindow* window)
{
    QMainWindow* main = window->window();
    installMenuBar(main->menuBar());
    m_router->addCommandWindow(main);
    // noteRecent() is static, but passing this as the context still ends the connection when the
    // delegate goes.
    connect(window, &DocumentWindow::fileUsed, this, &AppDelegate::noteRecent);
}

// Once started, the quit flow decides, and terminated() follows only if it finishes. Before that
// there is no walk: either the relauncher starts and terminated() is emitted at once, or the
// start-up carries on.
void AppDelegate::terminate()
{
    if (m_startUp->isStarted()) {
        m_quit->begin();
        return;
    }
    // A relaunch into the chosen language that cannot start: start here after all.
    if (m_quit->startRelauncher())
        emit terminated();
    else
        m_startUp->startAfterAll();
}

void AppDelegate::storeAllDrafts(std::function<void()> then)
{
    m_quit->storeAllDrafts(std::move(then));
}

void AppDelegate::installMenuBar(QMenuBar* bar) const
{
    // The same QMenu objects go into each window's bar. addMenu() does not take ownership, so a
    // bar that is destroyed with its window leaves the menus to the others.
    for (QMenu* menu : m_mainMenu->menus())
        bar->addMenu(menu);
}

void AppDelegate::noteRecent(const QString& path)
{
    RecentFiles::note(UserDefaults::standard(), path);
    DesktopRecentFiles::note(path);
}

void AppDelegate::clearRecent()
{
    RecentFiles::clear(UserDefaults::standard());
    DesktopRecentFiles::forget();
}

void AppDelegate::reloadAllThemes()
{
    for (DocumentWindow* window : windows())
        window->reloadTheme();
}

// The clamped size, not the requested one, is both applied and stored, so zooming in at the
// maximum changes nothing. Theme and defaults are written even without a delegate; only the
// restyling needs one, and it comes last because the windows have to find the new size in the
// theme.
void AppDelegate::setBodySize(qreal points)
{
    const qreal size
        = std::clamp(points, EditorTheme::kMinimumBodySize, EditorTheme::kMaximumBodySize);
    EditorTheme::current().bodySize = size;
    UserDefaults::standard().setValue(Settings::kBodySize, size);
    if (AppDelegate* delegate = shared())
        delegate->reloadAllThemes();
}

// Unlike the text size, the width is taken as given, with no clamping.
void AppDelegate::setContentWidth(qreal width)
{
    EditorTheme::current().contentWidth = width;
    UserDefaults::standard().setValue(Settings::kContentWidth, width);
    if (AppDelegate* delegate = shared())
        delegate->reloadAllThemes();
}

Updater& AppDelegate::updater()
{
    if (!m_updater) {
        UserDefaults& defaults = UserDefaults::standard();
        m_updater = std::make_unique<Updater>(Updater::configuration(defaults), defaults);
    }
    return *m_updater;
}

void AppDelegate::checkForUpdates()
{
    if (isStarted())
        updater().checkForUpdates();
}

void AppDelegate::showPreferences()
{
    if (!isStarted())
        return;
    // Kept after the first request, so later ones show the same controller. Making it also creates
    // the updater if nothing has yet.
    if (!m_preferences) {
        m_preferences
            = std::make_unique<PreferencesWindowController>(updater(), AISettings::apiKeyItem());
    }
    m_preferences->showWindow();
}

void AppDelegate::languageSelected(const QString& code)
{
    // Compares with the stored choice, which can differ from the running language after a restart
    // was put off.
    if (Localization::chosen() == code)
        return;
    Localization::choose(code);
    // Running in English, a user picks German, chooses to restart later, then picks English again:
    // the choice is stored back, but no restart is needed and none is offered.
    if (code == Localization::current())
        return;
    auto* box = new QMessageBox(QMessageBox::Information,
        L(QStringLiteral("prefs.language.restart.title")),
        L(QStringLiteral("prefs.language.restart.title")), QMessageBox::NoButton,
        QApplication::activeWindow());
    box->setInformativeText(L(QStringLiteral("prefs.language.restart.message")));
    QPushButton* now
        = box->addButton(L(QStringLiteral("prefs.language.restart.now")), QMessageBox::AcceptRole);
    box->addButton(L(QStringLiteral("prefs.language.restart.later")), QMessageBox::RejectRole);
    box->setDefaultButton(now);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box in any way other than the restart button leaves the program running; the
    // language is already stored and waits for the next launch.
    connect(box, &QMessageBox::finished, this, [this, box, now] {
        if (box->clickedButton() != now)
            return;
        // The relaunch has to be noted before terminate(), since quitting is what starts the
        // relauncher.
        m_quit->relaunchAfterwards({});
        terminate();
    });
    box->open();
}

// Runs each time the menu is about to show. Files that are missing now are left out of the menu
// but stay in the stored list, so they come back once their path exists again.
void AppDelegate::rebuildRecentMenu()
{
    m_recentMenu->clear();
    QStringList listed;
    for (const QString& path : RecentFiles::stored(UserDefaults::standard())) {
        if (FileSystem::itemExists(path))
            listed.append(path);
    }
    for (const QString& path : listed) {
        QAction* item = CommandRouter::makeItem(NativePath::shown(FileSystem::fileName(path)),
            CommandName::OpenRecent, 0, m_recentMenu.get());
        // The text is only the file name made fit for display; the command opens the full path
        // kept here.
        item->setData(path);
        item->setToolTip(NativePath::shown(path));
        m_recentMenu->addAction(item);
        m_router->adopt(item);
    }
    if (!listed.isEmpty())
        m_recentMenu->addSeparator();
    QAction* clear = CommandRouter::makeItem(L(QStringLiteral("menu.file.clearRecent")),
        CommandName::ClearRecent, 0, m_recentMenu.get());
    // Counts the listed files, not the stored ones: with three stored and none of them present
    // this is 0, and validateCommand() disables the item.
    clear->setData(int(listed.size()));
    m_recentMenu->addAction(clear);
    m_router->adopt(clear);
}

// After the menu has closed and given the keyboard back, or the window it came from would take
// the activation again.
void AppDelegate::selectWindow(DocumentWindow* window)
{
    // By the time the queued call runs the window may be gone. The QPointer covers a deleted
    // window, and the registry lookup one that is closed but not yet deleted.
    QMetaObject::invokeMethod(
        this,
        [this, chosen = QPointer(window)] {
            if (chosen && windows().contains(chosen.data()))
                WindowRegistry::bringToFront(chosen);
        },
        Qt::QueuedConnection);
}

void AppDelegate::rebuildWindowList()
{
    // Only the items added by the last rebuild are deleted, which also takes them out of the menu;
    // its fixed items stay. The QPointer turns null if an item was deleted elsewhere, and deleting
    // null does nothing.
    for (const QPointer<QAction>& item : std::as_const(m_windowListItems))
        delete item.data();
    m_windowListItems.clear();
    QMenu* menu = m_mainMenu->windowMenu();
    if (windows().isEmpty())
        return;
    m_windowListItems.append(menu->addSeparator());
    for (qsizetype index = 0; index < windows().size(); ++index) {
        // The title's "[*]" is where the window shows its unsaved mark.
        QString title = windows().at(index)->window()->windowTitle();
        title.remove(QStringLiteral("[*]"));
        QAction* item = CommandRouter::makeItem(title, CommandName::SelectWindow, 0, menu);
        // An index into the registry's present order, so it holds only until a window is added or
        // removed; the rebuild at the next opening renews it.
        item->setData(int(index));
        menu->addAction(item);
        m_router->adopt(item);
        m_router->validate(*item);
        m_windowListItems.append(item);
    }
}

// An empty result means the command is not the application's. The commands answered here and those
// in performCommand() have to stay the same set, or an item could be enabled without effect.
std::optional<CommandState> AppDelegate::validateCommand(const Command& command)
{
    if (command.is(CommandName::SelectWindow)) {
        const int index = command.representedObject.toInt();
        return CommandState { true,
            index >= 0 && index < windows().size() && windows().at(index) == frontWindow() };
    }
    static constexpr CommandName handled[] = { CommandName::NewDocument, CommandName::NewWindow,
        CommandName::OpenWelcome, CommandName::OpenDocument, CommandName::OpenFolder,
        CommandName::CloseCurrentTab, CommandName::OpenRecent, CommandName::Terminate };
    if (std::ranges::any_of(handled, [&](CommandName name) { return command.is(name); }))
        return CommandState {};
    // The clear item carries how many files the menu lists.
    if (command.is(CommandName::ClearRecent))
        return CommandState { command.representedObject.toInt() > 0 };
    if (command.is(CommandName::ShowPreferences))
        return CommandState { isStarted() };
    // The start-up test comes first so that merely validating the item does not create the updater
    // too early.
    if (command.is(CommandName::CheckForUpdates))
        return CommandState { isStarted() && updater().canCheck() };
    if (command.is(CommandName::ZoomInEditor) || command.is(CommandName::ZoomOutEditor)
        || command.is(CommandName::ZoomResetEditor))
        return CommandState {};
    // Strictly greater: at exactly 800 the item is unchecked, and performCommand() switches to the
    // wide width.
    if (command.is(CommandName::ToggleWideLayout))
        return CommandState { true, EditorTheme::current().contentWidth > kWideLayoutThreshold };
    return std::nullopt;
}

// Returns true when the command was taken. A command without a known name compares unequal to each
// case and ends in false, as do an OpenRecent whose data is not a string and a SelectWindow whose
// index is past the end.
bool AppDelegate::performCommand(const Command& command)
{
    const std::optional<CommandName> a = command.name();
    if (a == CommandName::NewDocument)
        newDocument();
    else if (a == CommandName::NewWindow)
        newWindow();
    else if (a == CommandName::OpenWelcome)
        openWelcome();
    else if (a == CommandName::OpenDocument)
        m_registry->openDocument();
    else if (a == CommandName::OpenFolder)
        m_registry->openFolder();
    else if (a == CommandName::CloseCurrentTab)
        closeCurrentTab(command);
    else if (a == CommandName::OpenRecent
        && command.representedObject.typeId() == QMetaType::QString)
        open(command.representedObject.toString());
    else if (a == CommandName::ClearRecent)
        clearRecent();
    else if (a == CommandName::SelectWindow && command.representedObject.toInt() < windows().size())
        selectWindow(windows().at(command.representedObject.toInt()));
    else if (a == CommandName::Terminate)
        terminate();
    else if (a == CommandName::ShowPreferences)
        showPreferences();
    else if (a == CommandName::CheckForUpdates)
        checkForUpdates();
    else if (a == CommandName::ZoomInEditor)
        setBodySize(EditorTheme::current().bodySize + 1);
    else if (a == CommandName::ZoomOutEditor)
        setBodySize(EditorTheme::current().bodySize - 1);
    else if (a == CommandName::ZoomResetEditor)
        setBodySize(kDefaultBodySize);
    else if (a == CommandName::ToggleWideLayout)
        setContentWidth(EditorTheme::current().contentWidth > kWideLayoutThreshold
                ? EditorTheme::kNarrowWidth
                : EditorTheme::kWideWidth);
    else
        return false;
    return true;
}

// Closes the whole active window, whichever kind it is, through its close event, which the window
// may refuse. With no active window nothing happens, yet the command still counts as handled.
void AppDelegate::closeCurrentTab(const Command&)
{
    if (QWidget* window = QApplication::activeWindow())
        window->close();
}

} // namespace wendroft
