// What closing a tab or the window asks first, the walk over all tabs, and the window's tear-down.

#include "Document/FileSystem.h"
#include "Support/Localization.h"
#include "Support/WorkCancellation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

namespace wendroft {
namespace {

// Buttons in this order: save (or Save As), cancel, discard.
QMessageBox* makeAlert(
    QWidget* parent, const QString& title, const QString& message, const QString& saveTitle)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setText(title);
    box->setInformativeText(message);
    QPushButton* save = box->addButton(saveTitle, QMessageBox::AcceptRole);
    box->addButton(L(QStringLiteral("alert.cancel")), QMessageBox::RejectRole);
    box->addButton(L(QStringLiteral("alert.discard")), QMessageBox::DestructiveRole);
    box->setDefaultButton(save);
    return box;
}

} // namespace

// A tab with a file asks only when autosave is off, the file changed or vanished on disk,
// autosave holds it for its doubtful reading, or its last save failed; one whose file vanished or
// became unreadable asks even when clean, as it holds the only copy.
bool WorkspaceWindowController::needsPrompt(DocumentTab& tab)
{
    if (!tab.residentEditor || tab.needsLoad())
        return false;
    if (tab.file && tab.fileIsGone && tab.hasExternalConflict)
        return true;
    if (!tab.isDirty())
        return false;
    if (tab.file)
        return !autosaveIsOn() || tab.hasExternalConflict || holdsAutosave(tab)
            || tab.saveNotice.has_value();
    return !tab.isBlank();
}

QMessageBox* WorkspaceWindowController::makeSaveChangesAlert(DocumentTab& tab)
{
    const QString name
        = tab.file ? FileSystem::fileName(tab.file->url()) : L(QStringLiteral("document.untitled"));
    return makeAlert(m_window.get(), L(QStringLiteral("alert.saveChanges.title"), false, name),
        L(QStringLiteral("alert.saveChanges.message")),
        tab.hasExternalConflict ? L(QStringLiteral("banner.saveAs"))
                                : L(QStringLiteral("alert.save")));
}

QMessageBox* WorkspaceWindowController::makeSaveUntitledAlert()
{
    return makeAlert(m_window.get(), L(QStringLiteral("alert.saveUntitled.title")),
        L(QStringLiteral("alert.saveUntitled.message")), L(QStringLiteral("alert.save")));
}

void WorkspaceWindowController::confirmClose(DocumentTab& tab, Completion completion)
{
    tab.autosaveTimer.stop();
    if (tab.pendingSave) {
        // Decided again on the tab as the write leaves it.
        tab.afterSave.push_back(
            [self = QPointer(this), weak = std::weak_ptr(shared(tab)), completion](bool ended) {
                const std::shared_ptr<DocumentTab> tab = weak.lock();
                if (ended && self && tab && self->shared(*tab))
                    self->confirmClose(*tab, completion);
                else
                    completion(false);
            });
        return;
    }
    if (!needsPrompt(tab)) {
        save(tab, std::move(completion));
        return;
    }
    if (m_sheet) {
        completion(false);
        return;
    }
    select(tab, false);
    QMessageBox* box = tab.file ? makeSaveChangesAlert(tab) : makeSaveUntitledAlert();
    presentSheet(box);
    connect(box, &QMessageBox::finished, this,
        [this, box, weak = std::weak_ptr(shared(tab)), completion] {
            const std::shared_ptr<DocumentTab> answered = weak.lock();
            QAbstractButton* clicked = box->clickedButton();
            if (!answered || !shared(*answered)) {
                completion(false);
            } else if (clicked && clicked == box->defaultButton()) {
                if (answered->file && !answered->hasExternalConflict)
                    save(*answered, completion);
                else
                    presentSavePanel(*answered, completion);
            } else if (box->buttonRole(clicked) == QMessageBox::DestructiveRole) {
                completion(true);
            } else {
                completion(false);
            }
        });
}

void WorkspaceWindowController::prepareToClose(Completion completion)
{
    m_closeApproval.clear();
    closeTabsInTurn({ m_tabs.begin(), m_tabs.end() }, 0, std::move(completion));
}

// Settles the tabs in order; the first refusal ends the walk and leaves the later tabs unasked.
void WorkspaceWindowController::closeTabsInTurn(
    std::vector<std::weak_ptr<DocumentTab>> snapshot, size_t index, Completion completion)
{
    while (index < snapshot.size()) {
        const std::shared_ptr<DocumentTab> tab = snapshot[index].lock();
        if (tab && shared(*tab))
            break;
        ++index;
    }
    if (index >= snapshot.size()) {
        completion(isCloseApproved());
        return;
    }
    DocumentTab& tab = *snapshot[index].lock();
    confirmClose(tab, [self = QPointer(this), snapshot, index, completion](bool approved) {
        if (!self || !approved) {
            completion(false);
            return;
        }
        // Let go while still changed: remember the revision the user let go.
        if (const std::shared_ptr<DocumentTab> tab = snapshot[index].lock();
            tab && tab->isDirty()) {
            std::erase_if(self->m_closeApproval,
                [&tab](const auto& entry) { return entry.first.lock() == tab; });
            self->m_closeApproval.emplace_back(tab, tab->residentEditor->revision());
        }
        self->closeTabsInTurn(snapshot, index + 1, completion);
    });
}

bool WorkspaceWindowController::isCloseApproved() const
{
    for (const auto& tab : m_tabs) {
        if (!tab->isDirty())
            continue;
        const auto approval = std::ranges::find_if(
            m_closeApproval, [&tab](const auto& entry) { return entry.first.lock() == tab; });
        if (approval == m_closeApproval.end()
            || approval->second != tab->residentEditor->revision())
            return false;
    }
    return true;
}

// The window never closes through its close event: the walk closes it once every tab is settled.
void WorkspaceWindowController::windowShouldClose()
{
    if (m_closeInProgress)
        return;
    m_closeInProgress = true;
    prepareToClose([self = QPointer(this)](bool approved) {
        if (!self)
            return;
        self->m_closeInProgress = false;
        if (!approved)
            return;
        self->m_closeAccepted = true;
        self->windowWillClose();
        emit self->closing();
        self->m_window->close();
    });
}

void WorkspaceWindowController::windowWillClose()
{
    cancelExport();
    discardDrafts();
    for (const auto& tab : m_tabs) {
        tab->autosaveTimer.stop();
        tab->cancelLoad();
        tab->cancelPendingSave();
    }
    m_externalCheck.stop();
    m_externalWatchers.clear();
}

} // namespace wendroft
