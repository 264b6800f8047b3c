// The quit walk and the saved session.

#include "App/AppDelegate.h"
#include "App/Session.h"
#include "Document/DraftStore.h"
#include "Document/FileSystem.h"
#include "DrawingEditor/DrawingEditorPlugin.h"
#include "Support/Dispatch.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentWindow.h"

#include <QMainWindow>

namespace wendroft {

void AppDelegate::terminate()
{
    if (!m_started) {
        // A relaunch into the chosen language that cannot start: start here after all.
        if (!startRelauncher()) {
            startApp(std::exchange(m_pendingPaths, {}));
            return;
        }
        emit terminated();
        return;
    }
    if (m_terminating)
        return;
    m_terminating = true;
    // An open drawing editor's last changes go into their document before any window is asked.
    DrawingEditorPlugin::commitPendingChanges();
    ++m_walkNumber;
    m_walkSnapshot.clear();
    for (DocumentWindow* window : std::as_const(m_windows))
        m_walkSnapshot.append(window);
    runOnMain([self = QPointer(this), number = m_walkNumber] {
        if (self && self->m_walkNumber == number)
            self->walk(0);
    });
}

void AppDelegate::walk(int index)
{
    if (index == m_walkSnapshot.size()) {
        finishWalk();
        return;
    }
    DocumentWindow* window = m_walkSnapshot[index];
    if (!window) {
        walk(index + 1);
        return;
    }
    bringToFront(window);
    // An answer that comes after this walk was given up belongs to no walk.
    window->prepareToClose([self = QPointer(this), index, number = m_walkNumber](bool approved) {
        if (!self || !self->m_terminating || self->m_walkNumber != number)
            return;
        if (approved)
            self->walk(index + 1);
        else
            self->cancelWalk();
    });
}

void AppDelegate::finishWalk()
{
    // Something may have changed while the user was asked: a document edited after its answer, or
    // a window opened since the walk began.
    for (const QPointer<DocumentWindow>& window : std::as_const(m_walkSnapshot)) {
        if (window && !window->isCloseApproved()) {
            cancelWalk();
            return;
        }
    }
    for (DocumentWindow* window : std::as_const(m_windows)) {
        if (!m_walkSnapshot.contains(window)) {
            cancelWalk();
            return;
        }
    }
    // A relauncher that cannot start leaves the program running, nothing closed.
    if (!startRelauncher()) {
        cancelWalk();
        return;
    }
    // After the last window closed, its session was recorded then; the empty registry is not one.
    if (!(m_windows.isEmpty() && m_sessionRecordedOnLastClose))
        saveSession();
    for (const QPointer<DocumentWindow>& window : std::as_const(m_walkSnapshot)) {
        if (window)
            window->discardDrafts();
    }
    DraftStore::flush([self = QPointer(this)] {
        if (self)
            emit self->terminated();
    });
}

void AppDelegate::cancelWalk()
{
    m_terminating = false;
    m_relaunchPaths.reset();
    m_walkSnapshot.clear();
}

void AppDelegate::storeAllDrafts(std::function<void()> then)
{
    for (DocumentWindow* window : std::as_const(m_windows))
        window->storeDrafts();
    DraftStore::flush(then ? std::move(then) : [] {});
}

void AppDelegate::saveSession() const
{
    QList<Session::Window> windows;
    for (const DocumentWindow* window : m_windows)
        windows.append(
            { window->workspaceRoot(), window->tabLocations(), window->currentLocation() });
    Session::save(UserDefaults::standard(), windows);
}

bool AppDelegate::restoreSession()
{
    const std::optional<QList<Session::Window>> windows = Session::load(UserDefaults::standard());
    if (!windows)
        return false;
    bool opened = false;
    for (const Session::Window& stored : *windows) {
        std::optional<QString> root = stored.root;
        if (root && !FileSystem::itemExists(*root))
            root.reset();
        QStringList files;
        for (const QString& path : stored.files) {
            if (FileSystem::itemExists(path))
                files.append(path);
        }
        if (!root && files.isEmpty())
            continue;
        DocumentWindow* window = makeRegisteredWindow();
        if (root)
            window->openWorkspace(*root, true);
        window->restoreFiles(files, stored.file);
        opened = true;
    }
    return opened;
}

} // namespace wendroft
