#include "App/QuitFlow.h"

#include "App/Session.h"
#include "App/WindowRegistry.h"
#include "Document/DraftStore.h"
#include "DrawingEditor/DrawingEditorPlugin.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QUrl>

namespace wendroft {

QuitFlow::QuitFlow(WindowRegistry& registry, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
{
    connect(&registry, &WindowRegistry::registered, this,
        [this] { m_sessionRecordedOnLastClose = false; });
    connect(&registry, &WindowRegistry::lastWindowClosing, this, &QuitFlow::lastWindowClosing);
}

void QuitFlow::begin()
{
    if (m_terminating)
        return;
    m_terminating = true;
    // An open drawing editor's last changes go into their document before any window is asked.
    DrawingEditorPlugin::commitPendingChanges();
    ++m_walkNumber;
    m_walkSnapshot.clear();
    for (DocumentWindow* window : m_registry.windows())
        m_walkSnapshot.append(window);
    runOnMain([self = QPointer(this), number = m_walkNumber] {
        if (self && self->m_walkNumber == number)
            self->walk(0);
    });
}

void QuitFlow::walk(int index)
{
    if (index == m_walkSnapshot.size()) {
        finish();
        return;
    }
    DocumentWindow* window = m_walkSnapshot[index];
    if (!window) {
        walk(index + 1);
        return;
    }
    WindowRegistry::bringToFront(window);
    // An answer that comes after this walk was given up belongs to no walk.
    window->prepareToClose([self = QPointer(this), index, number = m_walkNumber](bool approved) {
        if (!self || !self->m_terminating || self->m_walkNumber != number)
            return;
        if (approved)
            self->walk(index + 1);
        else
            self->cancel();
    });
}

void QuitFlow::finish()
{
    // Something may have changed while the user was asked: a document edited after its answer, or
    // a window opened since the walk began.
    for (const QPointer<DocumentWindow>& window : std::as_const(m_walkSnapshot)) {
        if (window && !window->isCloseApproved()) {
            cancel();
            return;
        }
    }
    for (DocumentWindow* window : m_registry.windows()) {
        if (!m_walkSnapshot.contains(window)) {
            cancel();
            return;
        }
    }
    // A relauncher that cannot start leaves the program running, nothing closed.
    if (!startRelauncher()) {
        cancel();
        return;
    }
    // After the last window closed, its session was recorded then; the empty registry is not one.
    if (!(m_registry.windows().isEmpty() && m_sessionRecordedOnLastClose))
        saveSession();
    for (const QPointer<DocumentWindow>& window : std::as_const(m_walkSnapshot)) {
        if (window)
            window->discardDrafts();
    }
    DraftStore::flush([self = QPointer(this)] {
        if (self)
            emit self->finished();
    });
}

void QuitFlow::cancel()
{
    m_terminating = false;
    m_relaunchPaths.reset();
    m_walkSnapshot.clear();
}

void QuitFlow::storeAllDrafts(std::function<void()> then)
{
    for (DocumentWindow* window : m_registry.windows())
        window->storeDrafts();
    DraftStore::flush(then ? std::move(then) : [] {});
}

bool QuitFlow::startRelauncher()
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

void QuitFlow::lastWindowClosing()
{
    if (m_terminating)
        return;
    saveSession();
    m_sessionRecordedOnLastClose = true;
}

void QuitFlow::saveSession() const
{
    QList<Session::Window> windows;
    for (const DocumentWindow* window : m_registry.windows())
        windows.append(
            { window->workspaceRoot(), window->tabLocations(), window->currentLocation() });
    Session::save(UserDefaults::standard(), windows);
}

} // namespace wendroft
