/*
 * Decides which window receives a file, folder or new document, and tracks each window from
 * registration to deletion. Windows enter through makeWindow() and add(), and leave when their
 * closing signal reaches remove(). The event filter that add() installs keeps the activation
 * order, which frontWindow() reads to find a target. The opening methods share one pattern: find a
 * suitable window, make one if there is none, hand it the content and bring it forward.
 */
#include "App/WindowRegistry.h"

#include "Document/MarkdownFile.h"
#include "Document/TextCodec.h"
#include "Support/Localization.h"
#include "Support/NativePath.h"
#include "Workspace/DocumentWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QScreen>

#include <sys/stat.h>

// Resources of a static library stay out of the program unless something names them.
static void initWelcomeResources()
{
    // The macro declares a function of the global namespace and does not work inside another one,
    // so this helper stands outside wendroft.
    Q_INIT_RESOURCE(welcome);
}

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
    // Every failure gives an empty result, not only a missing item: a dangling link or a parent
    // folder that may not be searched counts as nothing there.
    if (::stat(NativePath::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode;
}

QString welcomeText()
{
    initWelcomeResources();
    // A text that is missing or cannot be decoded passes the turn to the next language. With "de"
    // current, welcome.de.md is tried, then welcome.en.md, then the bare heading below.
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

WindowRegistry::WindowRegistry(WindowFactory makeWindow, QObject* parent)
    : QObject(parent)
    , m_makeWindow(std::move(makeWindow))
{ }

WindowRegistry::~WindowRegistry()
{
    for (DocumentWindow* window : std::as_const(m_windows))
        delete window;
}

DocumentWindow* WindowRegistry::makeWindow()
{
    DocumentWindow* window = m_makeWindow();
    add(window);
    return window;
}

void WindowRegistry::add(DocumentWindow* window)
{
    // The window is not yet in m_windows here, so a slot of this signal will not find it through
    // windows() or windowOf().
    emit registered(window);
    QMainWindow* main = window->window();
    main->installEventFilter(this);
    connect(window, &DocumentWindow::closing, this, [this, window] { remove(window); });
    // The window may call this after the registry is gone; the QPointer is then null and the call
    // returns no window.
    window->openInWorkspace
        = [registry = QPointer(this)](const QString& path, DocumentWindow* preferred) {
              return registry ? registry->open(path, preferred) : nullptr;
          };

    // Taken before the append, or the new window would be its own predecessor.
    const DocumentWindow* previous = m_windows.isEmpty() ? nullptr : m_windows.last();
    m_windows.append(window);
    const QWidget* before = previous ? previous->window() : nullptr;
    bool placed = false;
    // A predecessor at (100, 100) puts the new window at (126, 126). The place is kept only if the
    // whole frame fits the usable area of that screen; otherwise the window is centred on the
    // primary screen.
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

void WindowRegistry::remove(DocumentWindow* window)
{
    if (m_windows == QList { window })
        emit lastWindowClosing();
    m_windows.removeAll(window);
    m_activationOrder.removeAll(window);
    // This runs inside the window's own closing signal, so deleting it at once would destroy the
    // sender while it is still emitting.
    window->deleteLater();
    if (m_windows.isEmpty())
        emit emptied();
}

DocumentWindow* WindowRegistry::windowOf(QWidget* widget) const
{
    for (DocumentWindow* window : m_windows) {
        if (window->window() == widget)
            return window;
    }
    return nullptr;
}

DocumentWindow* WindowRegistry::frontWindow() const
{
    // Entries can be stale: the QPointer is null once a window is deleted, and hidden windows are
    // passed over. The result is null only when no window is registered.
    for (const QPointer<DocumentWindow>& window : m_activationOrder) {
        if (window && m_windows.contains(window.data()) && window->window()->isVisible())
            return window;
    }
    return m_windows.isEmpty() ? nullptr : m_windows.last();
}

DocumentWindow* WindowRegistry::reusableWindow() const
{
    // The active window is preferred when it is pristine; otherwise the earliest registered
    // pristine one is taken. An active dialog matches no document window.
    if (DocumentWindow* key = windowOf(QApplication::activeWindow());
        key && key->isPristineUntitled())
        return key;
    for (DocumentWindow* window : m_windows) {
        if (window->isPristineUntitled())
            return window;
    }
    return nullptr;
}

void WindowRegistry::bringToFront(DocumentWindow* window)
{
    QMainWindow* main = window->window();
    if (main->isMinimized())
        main->showNormal();
    main->raise();
    main->activateWindow();
}

DocumentWindow* WindowRegistry::windowShowing(const QString& path) const
{
    for (DocumentWindow* window : m_windows) {
        for (const QString& location : window->tabLocations()) {
            if (MarkdownFile::sameLocation(location, path))
                return window;
        }
    }
    return nullptr;
}

DocumentWindow* WindowRegistry::open(const QString& path, DocumentWindow* source)
{
    const std::optional<mode_t> mode = itemMode(path);
    if (!mode)
        return nullptr;
    // Relative paths start at the current folder and are tidied as text, without following links:
    // in /home/u, "notes/../a.md" becomes /home/u/a.md.
    const QString target = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    DocumentWindow* window = nullptr;
    if (S_ISDIR(*mode)) {
        for (DocumentWindow* candidate : std::as_const(m_windows)) {
            if (candidate->workspaceRoot() == target) {
                bringToFront(candidate);
                return candidate;
            }
        }
        // A folder does not take over a window in use: it gets a pristine one or a new one, and
        // the source window is not considered.
        window = reusableWindow();
        if (!window)
            window = makeWindow();
        window->openWorkspace(target, false);
        bringToFront(window);
        return window;
    }
    // A window that already has the file in a tab wins even over the source window, which avoids a
    // second tab for the same file elsewhere.
    window = windowShowing(target);
    if (!window)
        window = source ? source : frontWindow();
    if (!window)
        window = makeWindow();
    window->openFile(target);
    bringToFront(window);
    return window;
}

void WindowRegistry::openDocument()
{
    // URLs, as the desktop's panel hands over the name's bytes in them.
    const QList<QUrl> urls = QFileDialog::getOpenFileUrls(QApplication::activeWindow(), QString(),
        QUrl(), QStringLiteral("Markdown (*.txt *.md *.markdown *.mdown *.mkd)"));
    for (const QUrl& url : urls) {
        // A URL that yields no path is skipped. Cancelling the panel gives an empty list, so
        // nothing opens.
        if (const QString path = NativePath::fromUrl(url); !path.isEmpty())
            open(path);
    }
}

void WindowRegistry::openFolder()
{
    const QString path = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), L(QStringLiteral("panel.openFolder")));
    if (!path.isEmpty())
        open(path);
}

void WindowRegistry::newDocument()
{
    if (DocumentWindow* window = frontWindow()) {
        window->showUntitled(std::nullopt, DocumentWindow::TabChoice::Append);
        bringToFront(window);
        return;
    }
    // A new window already has one empty untitled tab, so that one is reused instead of adding
    // another.
    makeWindow()->showUntitled(std::nullopt, DocumentWindow::TabChoice::ReusePristine);
}

void WindowRegistry::newWindow()
{
    DocumentWindow* window = makeWindow();
    window->showUntitled(std::nullopt, DocumentWindow::TabChoice::ReusePristine);
    bringToFront(window);
}

void WindowRegistry::openWelcome()
{
    DocumentWindow* window = frontWindow();
    if (!window)
        window = makeWindow();
    window->showUntitled(welcomeText(), DocumentWindow::TabChoice::ReusePristine);
    bringToFront(window);
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        if (DocumentWindow* window = windowOf(qobject_cast<QWidget*>(watched))) {
            // Removed before it is put in front, so each window is listed once: with A, B, C,
            // activating C gives C, A, B. The event itself is passed on unchanged.
            m_activationOrder.removeAll(window);
            m_activationOrder.prepend(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wendroft
