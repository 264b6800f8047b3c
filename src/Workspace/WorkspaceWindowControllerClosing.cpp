// Drafts of unsaved text, saving, and what closing a tab or the window asks first.

#include "Document/DraftStore.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

namespace wendroft {
namespace {

bool autosaveIsOn()
{
    return UserDefaults::standard().boolean(QStringLiteral("file.autosave")).value_or(true);
}

} // namespace

// The first change that no draft holds starts the timer; later changes do not restart it.
void WorkspaceWindowController::scheduleDraft(DocumentTab& tab)
{
    if (tab.draftTimer.isActive() || !tab.residentEditor
        || tab.recoveryRevision == tab.residentEditor->revision())
        return;
    tab.draftTimer.disconnect(this);
    connect(&tab.draftTimer, &QTimer::timeout, this, [this, weak = std::weak_ptr(shared(tab))] {
        if (const std::shared_ptr<DocumentTab> tab = weak.lock())
            storeDraft(*tab);
    });
    tab.draftTimer.start(kDraftDelayMs);
}

void WorkspaceWindowController::storeDraft(DocumentTab& tab)
{
    tab.draftTimer.stop();
    if (!tab.isDirty()) {
        tab.clearDraft();
        return;
    }
    // A draft of a recovered draft keeps naming its file, so a second crash loses nothing.
    const std::optional<QString> file
        = tab.file ? std::optional(tab.file->url()) : tab.recoveredFrom;
    tab.recoveryRevision = tab.editorVC().revision();
    DraftStore::store(tab.draftID, file, tab.editorVC().markdownSnapshot());
}

void WorkspaceWindowController::discardDrafts()
{
    for (const auto& tab : m_tabs)
        tab->clearDraft();
}

void WorkspaceWindowController::storeDrafts()
{
    for (const auto& tab : m_tabs) {
        tab->draftTimer.stop();
        if (tab->isDirty())
            storeDraft(*tab);
    }
}

void WorkspaceWindowController::prepareToClose(Completion completion)
{
    m_closeApproval.clear();
    closeTabsInTurn(0, std::move(completion));
}

void WorkspaceWindowController::closeTabsInTurn(size_t index, Completion completion)
{
    if (index >= m_tabs.size()) {
        completion(isCloseApproved());
        return;
    }
    confirmClose(*m_tabs[index], [self = QPointer(this), index, completion](bool approved) {
        if (!self || !approved) {
            completion(false);
            return;
        }
        self->closeTabsInTurn(index + 1, completion);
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

// A tab may go when it is clean, blank and untitled, saved without asking (autosave), or let go
// by the user; the approval records the revision the user let go.
void WorkspaceWindowController::confirmClose(DocumentTab& tab, Completion completion)
{
    const auto record
        = [self = QPointer(this), weak = std::weak_ptr(shared(tab)), completion](bool approved) {
              const std::shared_ptr<DocumentTab> tab = weak.lock();
              if (!self || !tab) {
                  completion(false);
                  return;
              }
              if (approved && tab->isDirty())
                  self->m_closeApproval.emplace_back(tab, tab->residentEditor->revision());
              completion(approved);
          };
    if (!tab.isDirty() || (!tab.file && tab.isBlank()))
        record(true);
    else if (tab.file && autosaveIsOn() && !tab.hasExternalConflict)
        save(tab, record);
    else
        ask(tab, record);
}

void WorkspaceWindowController::ask(DocumentTab& tab, Completion completion)
{
    if (m_sheet) {
        completion(false);
        return;
    }
    select(tab, false);
    auto* box = new QMessageBox(m_window.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    const bool untitled = !tab.file;
    box->setText(untitled ? L(QStringLiteral("alert.saveUntitled.title"))
                          : L(QStringLiteral("alert.saveChanges.title"), false,
                              QFileInfo(tab.file->url()).fileName()));
    box->setInformativeText(untitled ? L(QStringLiteral("alert.saveUntitled.message"))
                                     : L(QStringLiteral("alert.saveChanges.message")));
    QPushButton* saveButton
        = box->addButton(tab.hasExternalConflict ? L(QStringLiteral("banner.saveAs"))
                                                 : L(QStringLiteral("alert.save")),
            QMessageBox::AcceptRole);
    box->addButton(L(QStringLiteral("alert.cancel")), QMessageBox::RejectRole);
    QPushButton* discardButton
        = box->addButton(L(QStringLiteral("alert.discard")), QMessageBox::DestructiveRole);
    box->setDefaultButton(saveButton);
    box->setWindowModality(Qt::WindowModal);
    m_sheet = box;
    connect(box, &QMessageBox::finished, this,
        [this, box, saveButton, discardButton, weak = std::weak_ptr(shared(tab)), completion] {
            m_sheet = nullptr;
            const std::shared_ptr<DocumentTab> answered = weak.lock();
            if (!answered || !shared(*answered)) {
                completion(false);
            } else if (box->clickedButton() == discardButton) {
                completion(true);
            } else if (box->clickedButton() == saveButton) {
                if (answered->file && !answered->hasExternalConflict)
                    save(*answered, completion);
                else
                    presentSavePanel(*answered, completion);
            } else {
                completion(false);
            }
        });
    box->open();
}

// Writes the document where it lives, at once; an untitled one asks for a place first.
void WorkspaceWindowController::save(DocumentTab& tab, Completion completion)
{
    if (!tab.file) {
        if (tab.isDirty())
            presentSavePanel(tab, std::move(completion));
        else
            completion(true);
        return;
    }
    if (!tab.isDirty()) {
        completion(true);
        return;
    }
    if (tab.hasExternalConflict) {
        completion(false);
        return;
    }
    EditorViewController& pane = tab.editorVC();
    const int revision = pane.revision();
    const auto written = tab.file->save(pane.markdownSnapshot()(), [] { return true; });
    if (!written) {
        tab.hasExternalConflict = written.error().kind == MarkdownFile::FileError::Kind::Conflict;
        showError(written.error().localizedDescription());
        completion(false);
        return;
    }
    tab.savedRevision = revision;
    tab.clearDraft();
    emit fileUsed(tab.file->url());
    updateTitle();
    completion(true);
}

void WorkspaceWindowController::presentSavePanel(DocumentTab& tab, Completion completion)
{
    if (m_sheet) {
        completion(false);
        return;
    }
    auto* panel = new QFileDialog(m_window.get());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDefaultSuffix(QStringLiteral("md"));
    panel->setWindowModality(Qt::WindowModal);
    const std::optional<QString> start = tab.fileURL() ? tab.fileURL() : tab.recoveredFrom;
    if (start)
        panel->setDirectory(QFileInfo(*start).absolutePath());
    else if (m_workspaceRoot)
        panel->setDirectory(*m_workspaceRoot);
    panel->selectFile(documentTitle(tab) + QStringLiteral(".md"));
    connect(panel, &QFileDialog::finished, this,
        [this, panel, weak = std::weak_ptr(shared(tab)), completion](int result) {
            const std::shared_ptr<DocumentTab> chosen = weak.lock();
            const QStringList files = panel->selectedFiles();
            if (!chosen || !shared(*chosen) || result != QDialog::Accepted || files.isEmpty()) {
                completion(false);
                return;
            }
            const QString path = files.front();
            std::optional<MarkdownFile::Version> expected;
            if (const auto contents = MarkdownFile::readContents(path); contents && *contents)
                expected = MarkdownFile::version(**contents);
            chosen->file = MarkdownFile::saveAsTarget(path, chosen->file.get(), expected);
            chosen->hasExternalConflict = false;
            chosen->recoveredFrom.reset();
            // The text now belongs to a new file: it is not on disk there yet.
            chosen->savedRevision = chosen->editorVC().revision() - 1;
            chosen->editorVC().hideBanner();
            save(*chosen, completion);
        });
    panel->open();
}

void WorkspaceWindowController::showError(const QString& message)
{
    if (m_sheet || message.isEmpty())
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, L(QStringLiteral("app.name")), message,
        QMessageBox::Ok, m_window.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_sheet = box;
    connect(box, &QMessageBox::finished, this, [this] { m_sheet = nullptr; });
    box->open();
}

} // namespace wendroft
