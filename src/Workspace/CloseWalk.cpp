/*
 * Settles whether tabs may close, answering through completions because a save or a question can
 * outlast the call. confirmClose handles one tab: it waits for a running write, then saves or
 * shows a sheet. prepareToClose chains that over a snapshot of the tabs, one after the other, and
 * records in m_approval the revision of each tab that was approved but is still dirty.
 * isCloseApproved then compares those records with the live tabs, so edits made during the walk
 * count.
 */
#include "Workspace/CloseWalk.h"

#include "Document/FileSystem.h"
#include "Support/Localization.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/ReadingNotice.h"
#include "Workspace/TabSaver.h"
#include "Workspace/WindowHost.h"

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
    // confirmClose recognises the save answer by comparing the clicked button with the default
    // one, so the save button must stay the default.
    box->setDefaultButton(save);
    return box;
}

} // namespace

CloseWalk::CloseWalk(WindowHost& host, TabSaver& saver)
    : m_host(host)
    , m_saver(saver)
{ }

// A tab with a file asks only when autosave is off, the file changed or vanished on disk,
// autosave holds it for its doubtful reading, or its last save failed; one whose file vanished or
// became unreadable asks even when clean, as it holds the only copy.
bool CloseWalk::needsPrompt(DocumentTab& tab)
{
    if (!tab.residentEditor || tab.needsLoad())
        return false;
    if (tab.file && tab.fileIsGone && tab.hasExternalConflict)
        return true;
    if (!tab.isDirty())
        return false;
    if (tab.file)
        return !TabSaver::autosaveIsOn() || tab.hasExternalConflict
            || ReadingNotice::holdsAutosave(tab) || tab.saveNotice.has_value();
    // An untitled tab holding only white space is not worth a question, even when its revision
    // changed.
    return !tab.isBlank();
}

QMessageBox* CloseWalk::makeSaveChangesAlert(DocumentTab& tab)
{
    const QString name
        = tab.file ? FileSystem::fileName(tab.file->url()) : L(QStringLiteral("document.untitled"));
    // The button's label has to match the branch confirmClose takes: with an external conflict it
    // opens the save panel instead of saving in place.
    return makeAlert(m_host.window(), L(QStringLiteral("alert.saveChanges.title"), false, name),
        L(QStringLiteral("alert.saveChanges.message")),
        tab.hasExternalConflict ? L(QStringLiteral("banner.saveAs"))
                                : L(QStringLiteral("alert.save")));
}

QMessageBox* CloseWalk::makeSaveUntitledAlert()
{
    return makeAlert(m_host.window(), L(QStringLiteral("alert.saveUntitled.title")),
        L(QStringLiteral("alert.saveUntitled.message")), L(QStringLiteral("alert.save")));
}

void CloseWalk::confirmClose(DocumentTab& tab, Completion completion)
{
    // Keeps a scheduled autosave from firing while the question is open.
    tab.autosaveTimer.stop();
    if (tab.pendingSave) {
        // Decided again on the tab as the write leaves it.
        tab.afterSave.push_back([self = QPointer(this), weak = std::weak_ptr(m_host.shared(tab)),
                                    completion](bool ended) {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            // The write may outlive the walk or the tab, so both are looked up again. A cancelled
            // write reports false here, which refuses the close.
            if (ended && self && tab && self->m_host.shared(*tab))
                self->confirmClose(*tab, completion);
            else
                completion(false);
        });
        return;
    }
    if (!needsPrompt(tab)) {
        // Without a question the saver's result is the answer, so a save that reports false keeps
        // the tab.
        m_saver.save(tab, std::move(completion));
        return;
    }
    // Another sheet is already up; refusing leaves the tab open instead of stacking a second
    // question.
    if (m_host.sheet()) {
        completion(false);
        return;
    }
    m_host.select(tab, Loading::InBackground);
    QMessageBox* box = tab.file ? makeSaveChangesAlert(tab) : makeSaveUntitledAlert();
    m_host.presentSheet(box);
    connect(box, &QMessageBox::finished, this,
        [this, box, weak = std::weak_ptr(m_host.shared(tab)), completion] {
            const std::shared_ptr<DocumentTab> answered = weak.lock();
            QAbstractButton* clicked = box->clickedButton();
            if (!answered || !m_host.shared(*answered)) {
                completion(false);
            } else if (clicked && clicked == box->defaultButton()) {
                // Saving in place needs a file without a conflict; an untitled or conflicted tab
                // has to be given a location first.
                if (answered->file && !answered->hasExternalConflict)
                    m_saver.save(*answered, completion);
                else
                    m_saver.presentSavePanel(*answered, completion);
            } else if (box->buttonRole(clicked) == QMessageBox::DestructiveRole) {
                // Discarding leaves the tab dirty; closeTabsInTurn relies on that to record the
                // revision let go.
                completion(true);
            } else {
                // Cancel lands here, and so does a sheet dismissed without a clicked button.
                completion(false);
            }
        });
}

void CloseWalk::prepareToClose(Completion completion)
{
    // Answers from an earlier walk do not carry over.
    m_approval.clear();
    // The weak snapshot keeps the indexes steady while tabs close or open during the walk. A tab
    // added meanwhile is not visited, but a dirty one still fails the final check.
    closeTabsInTurn({ m_host.tabs().begin(), m_host.tabs().end() }, 0, std::move(completion));
}

// Settles the tabs in order; the first refusal ends the walk and leaves the later tabs unasked.
void CloseWalk::closeTabsInTurn(
    std::vector<std::weak_ptr<DocumentTab>> snapshot, size_t index, Completion completion)
{
    while (index < snapshot.size()) {
        const std::shared_ptr<DocumentTab> tab = snapshot[index].lock();
        if (tab && m_host.shared(*tab))
            break;
        ++index;
    }
    if (index >= snapshot.size()) {
        // Approval of each tab is not enough, since a tab settled early may have been edited while
        // a later one was being asked about.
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
            // Keeps one entry per tab, because isCloseApproved looks only at the first match.
            std::erase_if(
                self->m_approval, [&tab](const auto& entry) { return entry.first.lock() == tab; });
            self->m_approval.emplace_back(tab, tab->residentEditor->revision());
        }
        self->closeTabsInTurn(snapshot, index + 1, completion);
    });
}

bool CloseWalk::isCloseApproved() const
{
    for (const auto& tab : m_host.tabs()) {
        if (!tab->isDirty())
            continue;
        const auto approval = std::ranges::find_if(
            m_approval, [&tab](const auto& entry) { return entry.first.lock() == tab; });
        // A discard recorded at revision 7 no longer covers the tab once an edit has moved it to
        // 8. A dirty tab always has a pane, so reading its revision here needs no check.
        if (approval == m_approval.end() || approval->second != tab->residentEditor->revision())
            return false;
    }
    return true;
}

} // namespace wendroft
