// The window registry and where files and folders open.

#include "App/AppDelegate.h"
#include "App/CommandRouter.h"
#include "Document/MarkdownFile.h"
#include "Support/Localization.h"
#include "Support/NativePath.h"
#include "Workspace/DocumentWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

#include <sys/stat.h>

namespace wendroft {
namespace {

// Each new window steps this far right and down from the last one.
constexpr int kCascade = 26;

// What is at the path (links followed), by its bytes: QFileInfo cannot reach a name that is not
// UTF-8.
std::optional<mode_t> itemMode(const QString& path)
{
    struct stat st
    {
    };
    // Any failure counts as nothing there: a dangling link or an unreadable parent directory as
    // well as a missing name.
    if (::stat(NativePath::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode;
}

} // namespace

DocumentWindow* AppDelegate::makeRegisteredWindow()
{
    DocumentWindow* window = m_makeWindow();
    registerWindow(window);
    return window;
}

void AppDelegate::registerWindow(DocumentWindow* window)
{
    // With a window open again, the session recorded at the last close is out of date; clearing
    // the flag lets the quit walk save a new one.
    m_sessionRecordedOnLastClose = false;
    QMainWindow* main = window->window();
    installMenuBar(main->menuBar());
    m_router->addCommandWindow(main);
    // Lets eventFilter() see this window's activations, from which frontWindow() is worked out.
    main->installEventFilter(this);
    connect(window, &DocumentWindow::closing, this, [this, window] { unregister(window); });
    connect(window, &DocumentWindow::fileUsed, this, &AppDelegate::noteRecent);
    // The window keeps this callback, so it guards against the delegate being gone and then
    // returns null.
    window->openInWorkspace
        = [delegate = QPointer(this)](const QString& path, DocumentWindow* preferred) {
              return delegate ? delegate->open(path, preferred) : nullptr;
          };

    // Read before the append, or the new window would be placed relative to itself.
    const DocumentWindow* previous = m_windows.isEmpty() ? nullptr : m_windows.last();
    m_windows.append(window);
    const QWidget* before = previous ? previous->window() : nullptr;
    bool placed = false;
    // With the previous window at (100, 100) the new one goes to (126, 126). If it would not fit
    // wholly into that screen's available area, or the previous window is hidden or minimized, it
    // is centred on the primary screen instead.
    if (before && before->isVisible() && !before->isMinimized()) {
        main->move(before->pos() + QPoint(kCascade, kCascade));
        const QScreen* screen = before->screen() ? before->screen() : QApplication::primaryScreen();
        placed = screen && screen->availableGeometry().contains(main->frameGeometry());
    }
    if (!placed) {
        if (const QScreen* screen = QApplication::primaryScreen())
            main->move(screen->availableGeometry().center() - main->rect().center());
    }
    main->show();
}

void AppDelegate::unregister(DocumentWindow* window)
{
    // Closing the last window is how Linux users quit: record the session while it is still here.
    if (m_windows == QList { window } && !m_terminating) {
        // Has to come before the removal, because saveSession() reads m_windows. During a quit
        // walk this is skipped, as finishWalk() saves the session itself.
        saveSession();
        m_sessionRecordedOnLastClose = true;
    }
    m_windows.removeAll(window);
    m_activationOrder.removeAll(window);
    // Deferred, because the window is still emitting its closing signal when this runs.
    window->deleteLater();
    if (m_windows.isEmpty() && !m_terminating)
        terminate();
}

// Matches only the main window itself; a child widget or a dialog gives null.
DocumentWindow* AppDelegate::windowOf(QWidget* widget) const
{
    for (DocumentWindow* window : m_windows) {
        if (window->window() == widget)
            return window;
    }
    return nullptr;
}

// The most recently activated window that is still registered and visible. When none qualifies,
// the last registered one is returned even if hidden, and null only when there are no windows.
DocumentWindow* AppDelegate::frontWindow() const
{
    for (const QPointer<DocumentWindow>& window : m_activationOrder) {
        if (window && m_windows.contains(window.data()) && window->window()->isVisible())
            return window;
    }
    return m_windows.isEmpty() ? nullptr : m_windows.last();
}

// The active window is preferred, then the first pristine one in registration order.
DocumentWindow* AppDelegate::reusableWindow() const
{
    if (DocumentWindow* key = windowOf(QApplication::activeWindow());
        key && key->isPristineUntitled())
        return key;
    for (DocumentWindow* window : m_windows) {
        if (window->isPristineUntitled())
            return window;
    }
    return nullptr;
}

void AppDelegate::bringToFront(DocumentWindow* window) const
{
    QMainWindow* main = window->window();
    // Raising and activating alone would not bring back a minimized window.
    if (main->isMinimized())
        main->showNormal();
    main->raise();
    main->activateWindow();
}

DocumentWindow* AppDelegate::windowShowing(const QString& path) const
{
    for (DocumentWindow* window : m_windows) {
        for (const QString& location : window->tabLocations()) {
            if (MarkdownFile::sameLocation(location, path))
                return window;
        }
    }
    return nullptr;
}

// A folder goes to the window that already has it as its root, else to a pristine window, else to
// a new one, so it never takes over a window in use. A file goes to the window already showing it,
// even when a source is given, then to the source, the front window or a new one.
DocumentWindow* AppDelegate::open(const QString& path, DocumentWindow* source)
{
    const std::optional<mode_t> mode = itemMode(path);
    if (!mode)
        return nullptr;
    // Makes relative paths comparable with the stored ones: in /home/u, "docs/../a.md" becomes
    // "/home/u/a.md". Links are not resolved.
    const QString target = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    DocumentWindow* window = nullptr;
    if (S_ISDIR(*mode)) {
        for (DocumentWindow* candidate : std::as_const(m_windows)) {
            if (candidate->workspaceRoot() == target) {
                bringToFront(candidate);
                return candidate;
            }
        }
        window = reusableWindow();
        if (!window)
            window = makeRegisteredWindow();
        window->openWorkspace(target, false);
        bringToFront(window);
        return window;
    }
    window = windowShowing(target);
    if (!window)
        window = source ? source : frontWindow();
    if (!window)
        window = makeRegisteredWindow();
    window->openFile(target);
    bringToFront(window);
    return window;
}

void AppDelegate::openDocument()
{
    // URLs, as the desktop's panel hands over the name's bytes in them.
    const QList<QUrl> urls = QFileDialog::getOpenFileUrls(QApplication::activeWindow(), QString(),
        QUrl(), QStringLiteral("Markdown (*.txt *.md *.markdown *.mdown *.mkd)"));
    for (const QUrl& url : urls) {
        if (const QString path = NativePath::fromUrl(url); !path.isEmpty())
            open(path);
    }
}

void AppDelegate::openFolder()
{
    const QString path = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), L(QStringLiteral("panel.openFolder")));
    if (!path.isEmpty())
        open(path);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        if (DocumentWindow* window = windowOf(qobject_cast<QWidget*>(watched))) {
            // Removing before prepending keeps each window in the list once, newest first:
            // activating B turns A, B into B, A.
            m_activationOrder.removeAll(window);
            m_activationOrder.prepend(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wendroft
