#include "App/AppDelegate.h"

#include "AI/Core/AISettings.h"
#include "App/CommandRouter.h"
#include "App/DesktopRecentFiles.h"
#include "App/LanguagePicker.h"
#include "App/MainMenu.h"
#include "App/Preferences.h"
#include "App/PreferencesWindowController.h"
#include "App/RecentFiles.h"
#include "App/Updater.h"
#include "Document/DraftStore.h"
#include "Document/FileSystem.h"
#include "Document/TextCodec.h"
#include "Editor/Theme/EditorTheme.h"
#include "EditorView/ContextMenu.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"
#include "Support/NativePath.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentWindow.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

// Resources of a static library stay out of the program unless something names them.
static void initWelcomeResources()
{
    Q_INIT_RESOURCE(welcome);
}

namespace wendroft {
namespace {

AppDelegate* s_shared = nullptr;
constexpr qreal kDefaultBodySize = 16;
constexpr qreal kWideLayoutThreshold = 800; // wider counts as the wide layout

// Why nothing could be opened at a path handed over at launch, in the user's words, naming it.
QString whyNotOpened(const QString& path)
{
    struct stat st
    {
    };
    const int code = ::stat(NativePath::encode(path).constData(), &st) == 0 ? 0 : errno;
    if (code == EACCES) {
        // The folder that cannot be entered is the innermost one that can still be seen.
        QString folder = FileSystem::folderOf(path);
        while (folder.size() > 1 && ::stat(NativePath::encode(folder).constData(), &st) != 0)
            folder = FileSystem::folderOf(folder);
        return L(QStringLiteral("error.cannotOpen.noPermission"), false,
            { NativePath::shown(path), NativePath::shown(folder) });
    }
    if (code == 0 || code == ENOENT || code == ENOTDIR)
        return L(QStringLiteral("error.cannotOpen.missing"), false, NativePath::shown(path));
    return L(QStringLiteral("error.cannotOpen.other"), false,
        { NativePath::shown(path), qt_error_string(code) });
}

QString welcomeText()
{
    initWelcomeResources();
    for (const QString& code : { Localization::current(), QStringLiteral("en") }) {
        QFile resource(QStringLiteral(":/welcome/welcome.%1.md").arg(code));
        if (!resource.open(QIODevice::ReadOnly))
            continue;
        if (const std::optional<DecodedText> decoded = TextCodec::decode(resource.readAll()))
            return decoded->text;
    }
    return QStringLiteral("# Wendroft\n");
}

} // namespace

AppDelegate::AppDelegate(WindowFactory makeWindow, QObject* parent)
    : QObject(parent)
    , m_makeWindow(std::move(makeWindow))
    , m_recentMenu(std::make_unique<QMenu>())
    , m_router(std::make_unique<CommandRouter>(*this,
          [this](QWidget* window) { return static_cast<CommandResponder*>(windowOf(window)); }))
{
    connect(m_recentMenu.get(), &QMenu::aboutToShow, this, &AppDelegate::rebuildRecentMenu);
}

AppDelegate::~AppDelegate()
{
    if (s_shared == this)
        s_shared = nullptr;
    for (DocumentWindow* window : std::as_const(m_windows))
        delete window;
}

AppDelegate* AppDelegate::shared()
{
    return s_shared;
}

void AppDelegate::willFinishLaunching()
{
    s_shared = this;
    Preferences::apply();
    m_mainMenu = std::make_unique<MainMenu>(m_recentMenu.get(), *m_router);
    connect(m_mainMenu->windowMenu(), &QMenu::aboutToShow, this, &AppDelegate::rebuildWindowList);
    // The editor's context menu offers the menus' own items, routed the same way.
    ContextMenu::setItems({ &MainMenu::inlineFormatItems, &MainMenu::blockTypeItems,
        &MainMenu::insertItems, &MainMenu::tableItems,
        [router = m_router.get()](QMenu& menu) { MainMenu::adopt(menu, *router); } });
    EditorWidgets::setCommandSender(
        [router = m_router.get()](const Command& command) { return router->perform(command); });
}

void AppDelegate::didFinishLaunching(const QStringList& launchPaths)
{
    if (Localization::chosen()) {
        startApp(launchPaths);
        return;
    }
    m_pendingPaths = launchPaths;
    m_languagePicker = new LanguagePicker(
        [self = QPointer(this)](const QString& code) {
            if (self)
                self->languageChosen(code);
        },
        [self = QPointer(this)] {
            if (self)
                self->terminate();
        },
        this);
}

void AppDelegate::languageChosen(const QString& code)
{
    Localization::choose(code);
    if (code != Localization::current()) {
        m_relaunchPaths = m_pendingPaths;
        terminate();
        return;
    }
    startApp(std::exchange(m_pendingPaths, {}));
}

void AppDelegate::startApp(const QStringList& launchPaths)
{
    m_started = true;
    // The picker is still inside its own call: let it finish first.
    if (m_languagePicker)
        std::exchange(m_languagePicker, nullptr)->deleteLater();
    updater(); // automatic checks begin with the application
    recoverDrafts(openLaunchPaths(launchPaths));
}

std::optional<QString> AppDelegate::openLaunchPaths(const QStringList& paths)
{
    QStringList unopened;
    std::optional<QString> last;
    for (const QString& path : paths) {
        if (open(path))
            last = path;
        else
            unopened.append(whyNotOpened(path));
    }
    if (m_windows.isEmpty())
        openInitialWindows();
    if (unopened.isEmpty())
        return last;
    if (DocumentWindow* window = frontWindow()) {
        window->showError(unopened.join(QStringLiteral("\n\n")));
        bringToFront(window);
    }
    return last;
}

void AppDelegate::openInitialWindows()
{
    if (UserDefaults::standard().value(Settings::kRestoreSession) && restoreSession())
        return;
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.value(Settings::kDidShowWelcome)) {
        newDocument();
        return;
    }
    defaults.setValue(Settings::kDidShowWelcome, true);
    openWelcome();
}

// The drafts open beside what the user asked for at launch, which stays in front with the keys.
void AppDelegate::recoverDrafts(const std::optional<QString>& launched)
{
    DraftStore::pending([self = QPointer(this), launched](const QList<DraftStore::Draft>& drafts) {
        if (!self || self->m_terminating || drafts.isEmpty())
            return;
        DocumentWindow* window = self->frontWindow();
        if (!window)
            window = self->makeRegisteredWindow();
        for (const DraftStore::Draft& draft : drafts)
            window->openRecovered(draft);
        if (launched && self->windowShowing(*launched))
            self->open(*launched);
        else
            self->bringToFront(window);
    });
}

void AppDelegate::handleLaunch(const QStringList& paths)
{
    if (!m_started) {
        m_pendingPaths.append(paths);
        return;
    }
    if (!paths.isEmpty()) {
        openLaunchPaths(paths);
        return;
    }
    // A launch without files is the user asking for the program: show it.
    for (DocumentWindow* window : std::as_const(m_windows)) {
        if (window->window()->isVisible()) {
            bringToFront(frontWindow());
            return;
        }
    }
    newWindow();
}

void AppDelegate::newDocument()
{
    if (DocumentWindow* window = frontWindow()) {
        window->showUntitled(std::nullopt, DocumentWindow::TabChoice::Append);
        bringToFront(window);
        return;
    }
    makeRegisteredWindow()->showUntitled(std::nullopt, DocumentWindow::TabChoice::ReusePristine);
}

void AppDelegate::newWindow()
{
    DocumentWindow* window = makeRegisteredWindow();
    window->showUntitled(std::nullopt, DocumentWindow::TabChoice::ReusePristine);
    bringToFront(window);
}

void AppDelegate::openWelcome()
{
    DocumentWindow* window = frontWindow();
    if (!window)
        window = makeRegisteredWindow();
    window->showUntitled(welcomeText(), DocumentWindow::TabChoice::ReusePristine);
    bringToFront(window);
}

void AppDelegate::installMenuBar(QMenuBar* bar) const
{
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
    for (DocumentWindow* window : std::as_const(m_windows))
        window->reloadTheme();
}

void AppDelegate::setBodySize(qreal points)
{
    const qreal size
        = std::clamp(points, EditorTheme::kMinimumBodySize, EditorTheme::kMaximumBodySize);
    EditorTheme::current().bodySize = size;
    UserDefaults::standard().setValue(Settings::kBodySize, size);
    if (AppDelegate* delegate = shared())
        delegate->reloadAllThemes();
}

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
    if (m_started)
        updater().checkForUpdates();
}

void AppDelegate::showPreferences()
{
    if (!m_started)
        return;
    if (!m_preferences) {
        m_preferences
            = std::make_unique<PreferencesWindowController>(updater(), AISettings::apiKeyItem());
    }
    m_preferences->showWindow();
}

void AppDelegate::languageSelected(const QString& code)
{
    if (Localization::chosen() == code)
        return;
    Localization::choose(code);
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
    connect(box, &QMessageBox::finished, this, [this, box, now] {
        if (box->clickedButton() != now)
            return;
        m_relaunchPaths = QStringList();
        terminate();
    });
    box->open();
}

bool AppDelegate::startRelauncher()
{
    if (!m_relaunchPaths)
        return true;
    QList<QUrl> urls;
    for (const QString& path : std::as_const(*m_relaunchPaths))
        urls.append(QUrl::fromLocalFile(path));
    if (Localization::spawnRelauncher(urls))
        return true;
    m_relaunchPaths.reset();
    auto* box = new QMessageBox(QMessageBox::Warning, L(QStringLiteral("app.name")),
        L(QStringLiteral("error.relaunchFailed")), QMessageBox::Ok, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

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
        item->setData(path);
        item->setToolTip(NativePath::shown(path));
        m_recentMenu->addAction(item);
        m_router->adopt(item);
    }
    if (!listed.isEmpty())
        m_recentMenu->addSeparator();
    QAction* clear = CommandRouter::makeItem(L(QStringLiteral("menu.file.clearRecent")),
        CommandName::ClearRecent, 0, m_recentMenu.get());
    clear->setData(int(listed.size()));
    m_recentMenu->addAction(clear);
    m_router->adopt(clear);
}

// After the menu has closed and given the keyboard back, or the window it came from would take
// the activation again.
void AppDelegate::selectWindow(DocumentWindow* window)
{
    QMetaObject::invokeMethod(
        this,
        [this, chosen = QPointer(window)] {
            if (chosen && m_windows.contains(chosen.data()))
                bringToFront(chosen);
        },
        Qt::QueuedConnection);
}

void AppDelegate::rebuildWindowList()
{
    for (const QPointer<QAction>& item : std::as_const(m_windowListItems))
        delete item.data();
    m_windowListItems.clear();
    QMenu* menu = m_mainMenu->windowMenu();
    if (m_windows.isEmpty())
        return;
    m_windowListItems.append(menu->addSeparator());
    for (qsizetype index = 0; index < m_windows.size(); ++index) {
        // The title's "[*]" is where the window shows its unsaved mark.
        QString title = m_windows.at(index)->window()->windowTitle();
        title.remove(QStringLiteral("[*]"));
        QAction* item = CommandRouter::makeItem(title, CommandName::SelectWindow, 0, menu);
        item->setData(int(index));
        menu->addAction(item);
        m_router->adopt(item);
        m_router->validate(*item);
        m_windowListItems.append(item);
    }
}

std::optional<CommandState> AppDelegate::validateCommand(const Command& command)
{
    if (command.is(CommandName::SelectWindow)) {
        const int index = command.representedObject.toInt();
        return CommandState { true,
            index >= 0 && index < m_windows.size() && m_windows.at(index) == frontWindow() };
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
        return CommandState { m_started };
    if (command.is(CommandName::CheckForUpdates))
        return CommandState { m_started && updater().canCheck() };
    if (command.is(CommandName::ZoomInEditor) || command.is(CommandName::ZoomOutEditor)
        || command.is(CommandName::ZoomResetEditor))
        return CommandState {};
    if (command.is(CommandName::ToggleWideLayout))
        return CommandState { true, EditorTheme::current().contentWidth > kWideLayoutThreshold };
    return std::nullopt;
}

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
        openDocument();
    else if (a == CommandName::OpenFolder)
        openFolder();
    else if (a == CommandName::CloseCurrentTab)
        closeCurrentTab(command);
    else if (a == CommandName::OpenRecent
        && command.representedObject.typeId() == QMetaType::QString)
        open(command.representedObject.toString());
    else if (a == CommandName::ClearRecent)
        clearRecent();
    else if (a == CommandName::SelectWindow && command.representedObject.toInt() < m_windows.size())
        selectWindow(m_windows.at(command.representedObject.toInt()));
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

void AppDelegate::closeCurrentTab(const Command&)
{
    if (QWidget* window = QApplication::activeWindow())
        window->close();
}

} // namespace wendroft
