/*
 * Brings the program from launch to its first windows. With no language chosen yet, the launch
 * paths wait in m_pendingPaths while the picker is up, and the choice either starts the run in
 * place or hands the paths to the quit flow for a relaunch. Starting opens the paths, fills an
 * empty registry from the stored session, the welcome page or a new document, and then asks for
 * drafts, whose answer may come later.
 */
#include "App/StartUp.h"

#include "App/LanguagePicker.h"
#include "App/QuitFlow.h"
#include "App/Session.h"
#include "App/WindowRegistry.h"
#include "Document/DraftStore.h"
#include "Document/FileSystem.h"
#include "Support/Localization.h"
#include "Support/NativePath.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentWindow.h"

#include <QMainWindow>
#include <QPointer>

#include <cerrno>

#include <sys/stat.h>

namespace wendroft {
namespace {

// Why nothing could be opened at a path handed over at launch, in the user's words, naming it.
QString whyNotOpened(const QString& path)
{
    struct stat st
    {
    };
    // The code is kept in a variable because further stat calls may overwrite errno.
    const int code = ::stat(NativePath::encode(path).constData(), &st) == 0 ? 0 : errno;
    if (code == EACCES) {
        // The folder that cannot be entered is the innermost one that can still be seen.
        QString folder = FileSystem::folderOf(path);
        // For /a/b/c.md with /a/b closed, /a/b itself can still be seen from /a and is named. With
        // /a closed, /a/b fails too and the loop climbs to /a. It ends at "/" at the latest, whose
        // length is 1.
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

} // namespace

StartUp::StartUp(WindowRegistry& registry, QuitFlow& quit, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
    , m_quit(quit)
{ }

void StartUp::begin(const QStringList& launchPaths)
{
    if (Localization::chosen()) {
        start(launchPaths);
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
                emit self->quitRequested();
        },
        this);
}

void StartUp::languageChosen(const QString& code)
{
    Localization::choose(code);
    // A language other than the running one needs a new process. The paths are passed on but also
    // stay in m_pendingPaths, so that startAfterAll() can still open them here.
    if (code != Localization::current()) {
        m_quit.relaunchAfterwards(m_pendingPaths);
        emit quitRequested();
        return;
    }
    start(std::exchange(m_pendingPaths, {}));
}

void StartUp::startAfterAll()
{
    start(std::exchange(m_pendingPaths, {}));
}

void StartUp::start(const QStringList& launchPaths)
{
    // Set before any window opens: from here on handleLaunch() opens its paths at once instead of
    // adding them to a list that has already been taken.
    m_started = true;
    // The picker is still inside its own call: let it finish first.
    if (m_languagePicker)
        std::exchange(m_languagePicker, nullptr)->deleteLater();
    emit started();
    // The drafts come second, so that the last path opened is known and can be put in front of
    // them again.
    recoverDrafts(openLaunchPaths(launchPaths));
}

std::optional<QString> StartUp::openLaunchPaths(const QStringList& paths)
{
    QStringList unopened;
    std::optional<QString> last;
    for (const QString& path : paths) {
        if (m_registry.open(path))
            last = path;
        else
            unopened.append(whyNotOpened(path));
    }
    // This comes before the error below, which needs a window to appear in even when none of the
    // paths opened.
    if (m_registry.windows().isEmpty())
        openInitialWindows();
    if (unopened.isEmpty())
        return last;
    if (DocumentWindow* window = m_registry.frontWindow()) {
        window->showError(unopened.join(QStringLiteral("\n\n")));
        WindowRegistry::bringToFront(window);
    }
    return last;
}

void StartUp::openInitialWindows()
{
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.value(Settings::kRestoreSession) && restoreSession())
        return;
    // The welcome page is shown once. A restored session returns before this point and leaves the
    // flag as it was.
    if (defaults.value(Settings::kDidShowWelcome)) {
        m_registry.newDocument();
        return;
    }
    defaults.setValue(Settings::kDidShowWelcome, true);
    m_registry.openWelcome();
}

// True only when at least one window was made. An empty stored session, or one whose paths are all
// gone, answers false, so the caller opens something else.
bool StartUp::restoreSession()
{
    const std::optional<QList<Session::Window>> windows = Session::load(UserDefaults::standard());
    if (!windows)
        return false;
    bool opened = false;
    for (const Session::Window& stored : *windows) {
        std::optional<QString> root = stored.root;
        // A vanished root does not cost the window its files: with /p gone but /q/b still there,
        // the window comes back without a workspace, showing /q/b.
        if (root && !FileSystem::itemExists(*root))
            root.reset();
        QStringList files;
        for (const QString& path : stored.files) {
            if (FileSystem::itemExists(path))
                files.append(path);
        }
        if (!root && files.isEmpty())
            continue;
        DocumentWindow* window = m_registry.makeWindow();
        if (root)
            window->openWorkspace(*root, true);
        window->restoreFiles(files, stored.file);
        opened = true;
    }
    return opened;
}

// The drafts open beside what the user asked for at launch, which stays in front with the keys.
void StartUp::recoverDrafts(const std::optional<QString>& launched)
{
    DraftStore::pending([self = QPointer(this), launched](const QList<DraftStore::Draft>& drafts) {
        // A quit may have begun before the answer came. A window made now would not be among those
        // the quit walk asked, and the walk gives up when it finds one.
        if (!self || self->m_quit.isTerminating() || drafts.isEmpty())
            return;
        WindowRegistry& registry = self->m_registry;
        DocumentWindow* window = registry.frontWindow();
        if (!window)
            window = registry.makeWindow();
        for (const DraftStore::Draft& draft : drafts)
            window->openRecovered(draft);
        // Opened again only while a window still shows it, so that a document closed in the
        // meantime does not come back.
        if (launched && registry.windowShowing(*launched))
            registry.open(*launched);
        else
            WindowRegistry::bringToFront(window);
    });
}

void StartUp::handleLaunch(const QStringList& paths)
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
    for (DocumentWindow* window : m_registry.windows()) {
        // One visible window is enough to raise the front one; when all are hidden or there are
        // none, a new window is made.
        if (window->window()->isVisible()) {
            WindowRegistry::bringToFront(m_registry.frontWindow());
            return;
        }
    }
    m_registry.newWindow();
}

} // namespace wendroft
