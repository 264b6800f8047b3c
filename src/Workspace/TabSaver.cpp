#include "Workspace/TabSaver.h"

#include "Document/DraftStore.h"
#include "Document/FileSystem.h"
#include "Platform/Text/TextView.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"
#include "Support/WorkCancellation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/ReadingNotice.h"
#include "Workspace/WindowHost.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <utility>

namespace wendroft {
namespace {

MarkdownFile::FileError fileError(MarkdownFile::FileError::Kind kind, const QString& path = {})
{
    return { kind, path, {}, {} };
}

void answer(const std::vector<std::function<void(bool)>>& waiting, bool onDisk)
{
    for (const auto& completion : waiting)
        completion(onDisk);
}

// Where a document that has no place of its own is first offered to go: the user's documents
// folder, else the home folder; never wherever the program happened to be started.
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace

TabSaver::TabSaver(WindowHost& host, ReadingNotice& notice, std::int64_t costlySaveNs)
    : m_host(host)
    , m_notice(notice)
    , m_costlySaveNs(costlySaveNs)
{ }

SerialQueue& TabSaver::fileQueue()
{
    static SerialQueue queue(QStringLiteral("wendroft.documents"));
    return queue;
}

bool TabSaver::autosaveIsOn()
{
    return UserDefaults::standard().value(Settings::kAutosave);
}

void TabSaver::scheduleAutosave(DocumentTab& tab, int delayMs, bool force)
{
    if (!force && (!tab.file || !autosaveIsOn()))
        return;
    if (tab.residentEditor)
        tab.autosavePacing.changed(tab.residentEditor->activeTextView()->textStorage().length());
    // A forced retry follows a save that was already due.
    tab.autosaveTimer.start(force ? m_host.delay(delayMs) : autosaveDelay(tab, delayMs));
}

// A costly document waits for typing to stop, unless its interval has passed since it was last
// written: then the usual pause writes it.
int TabSaver::autosaveDelay(const DocumentTab& tab, int usualMs) const
{
    const AutosavePacing& pacing = tab.autosavePacing;
    const int pause = m_host.delay(pacing.pause(usualMs));
    if (!pacing.isCostly(m_costlySaveNs)
        || pacing.sinceLastWrite() >= std::chrono::milliseconds(m_host.delay(pacing.intervalMs())))
        return pause;
    return std::max(pause, m_host.delay(AutosavePacing::kQuietMs));
}

// The first change that no draft holds starts the timer; later changes do not restart it.
void TabSaver::scheduleDraft(DocumentTab& tab)
{
    if (!tab.residentEditor || !tab.isDirty() || tab.draftTimer.isActive() || tab.draftInProgress
        || tab.recoveryRevision == tab.residentEditor->revision())
        return;
    tab.draftTimer.start(m_host.delay(kDraftDelayMs));
}

void TabSaver::draftTimerFired(DocumentTab& tab)
{
    if (!tab.isDirty())
        return;
    if (tab.editorVC().activeTextView()->composition().isActive()) {
        scheduleDraft(tab);
        return;
    }
    storeDraft(tab);
}

void TabSaver::storeDraft(DocumentTab& tab)
{
    tab.draftTimer.stop();
    tab.draftInProgress = true;
    const int revision = tab.editorVC().revision();
    // A draft of a recovered draft keeps naming its file, so a second crash loses nothing.
    const std::optional<QString> file
        = tab.file ? std::optional(tab.file->url()) : tab.recoveredFrom;
    auto stored = [self = QPointer(this), weak = std::weak_ptr(m_host.shared(tab)), revision](
                      std::optional<SystemError> error) {
        const std::shared_ptr<DocumentTab> tab = weak.lock();
        if (!self || !tab || !self->m_host.shared(*tab))
            return;
        tab->draftInProgress = false;
        if (error) {
            if (!std::exchange(tab->lastDraftErrorShown, true))
                self->m_host.showError(L(QStringLiteral("error.draftFailed"), false,
                    { self->m_host.documentTitle(*tab), error->message() }));
            return;
        }
        tab->lastDraftErrorShown = false;
        tab->recoveryRevision = revision;
        self->scheduleDraft(*tab);
    };
    EditorViewController& pane = tab.editorVC();
    // The source editor tells its edits: a pause appends them, with no whole text built or
    // compared. The rich editor's Markdown is compared with the draft's last text instead.
    if (!pane.isSourceMode()) {
        DraftStore::store(tab.draftID, file, pane.markdownPieces(), std::move(stored));
        return;
    }
    std::optional<SourceEditor::DraftEdits> taken = pane.source().takeDraftEdits();
    std::optional<std::vector<DraftJournal::Edit>> journal;
    if (taken) {
        journal.emplace();
        journal->reserve(taken->edits.size());
        for (SourceSnapshot::Edit& edit : taken->edits)
            journal->push_back({ edit.location, edit.oldLength, std::move(edit.text) });
    }
    // The first draft after the text was loaded from its file may be a copy of the file and the
    // edits since; a draft whose edits are not known, or follow another load, is written whole.
    if (taken && taken->sinceLoad && tab.loadedFrom
        && tab.loadedSourceGeneration == pane.source().loadGeneration()) {
        DraftStore::store(tab.draftID, file, pane.markdownPieces(), std::move(*journal),
            *tab.loadedFrom, std::move(stored));
        return;
    }
    if (taken && taken->sinceLoad)
        journal.reset();
    DraftStore::store(
        tab.draftID, file, pane.markdownPieces(), std::move(journal), std::move(stored));
}

void TabSaver::discardDrafts()
{
    for (const auto& tab : m_host.tabs())
        tab->clearDraft();
}

void TabSaver::storeDrafts()
{
    for (const auto& tab : m_host.tabs()) {
        if (tab->isDirty())
            storeDraft(*tab);
    }
}

void TabSaver::commitComposition(DocumentTab& tab)
{
    if (!tab.residentEditor)
        return;
    // What the composition shows is written, and the input method does not type it again.
    tab.residentEditor->activeTextView()->composition().finish();
}

void TabSaver::save(DocumentTab& tab, Completion completion)
{
    tab.autosaveTimer.stop();
    // A save someone asked for writes what a composition shows, in an unchanged document too.
    if (completion)
        commitComposition(tab);
    if (!tab.residentEditor || !tab.file || !tab.isDirty()) {
        // A file that vanished or cannot be read is not on disk, even for a clean tab.
        const bool onDisk = !(tab.file && tab.fileIsGone && tab.hasExternalConflict);
        if (completion)
            completion(onDisk);
        return;
    }
    if (tab.hasExternalConflict) {
        answer(std::exchange(tab.saveCompletions, {}), false);
        if (completion)
            completion(false);
        return;
    }
    // Only a save that someone asked for writes a file whose reading is in doubt; that is the
    // user's yes, and autosave follows it from then on.
    if (completion) {
        tab.readingAccepted = true;
        m_notice.hide(tab);
    } else if (tab.saveCompletions.empty() && ReadingNotice::holdsAutosave(tab)) {
        if (!tab.editorVC().isBannerShown())
            m_notice.show(tab);
        return;
    }
    if (tab.editorVC().activeTextView()->composition().isActive()) {
        if (!completion) {
            scheduleAutosave(tab, kCompositionRetryMs, true);
            return;
        }
        commitComposition(tab);
    }
    if (completion)
        tab.saveCompletions.push_back(std::move(completion));
    if (tab.saveRun.deferWhileRunning())
        return;
    write(tab, false, [file = tab.file]() -> WriteResult { return file; });
}

void TabSaver::write(DocumentTab& tab, bool saveAs, std::function<WriteResult()> target)
{
    const auto token = std::make_shared<WorkCancellation>();
    tab.pendingSave = token;
    tab.saveRun.start();
    EditorViewController& pane = tab.editorVC();
    const int revision = pane.revision();
    // The rich editor's Markdown goes to the file block by block, never whole in memory.
    std::function<TextPieces()> snapshot = pane.markdownPieces();
    // A Save As writes a new file and leaves the one read by a guess as it was.
    const MarkdownFile::EncodingChange encoding = saveAs || tab.encodingChangeAllowed
        ? MarkdownFile::EncodingChange::Allow
        : MarkdownFile::EncodingChange::Refuse;
    const bool overwriteReadOnly = !saveAs && tab.overwriteReadOnly;
    fileQueue().async([self = QPointer(this), weak = std::weak_ptr(m_host.shared(tab)), token,
                          target = std::move(target), snapshot = std::move(snapshot), encoding,
                          overwriteReadOnly, revision, saveAs] {
        const std::int64_t began = PacedDelay::threadNanoseconds();
        WriteResult result = std::unexpected(fileError(MarkdownFile::FileError::Kind::Cancelled));
        if (!token->isCancelled()) {
            result = target();
            if (result) {
                const QString document = (*result)->url();
                // A file marked read-only is left alone until the user says otherwise.
                if (!overwriteReadOnly && FileSystem::deniesWriting(document)) {
                    result = std::unexpected(
                        fileError(MarkdownFile::FileError::Kind::ReadOnly, document));
                } else if (const auto written = (*result)->save(
                               snapshot(), [token] { return !token->isCancelled(); }, encoding);
                           !written) {
                    result = std::unexpected(written.error().forDocument(document));
                }
            }
        }
        runOnMain([self, weak, token, result = std::move(result), revision, saveAs,
                      cost = PacedDelay::threadNanoseconds() - began] {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            if (tab)
                tab->autosavePacing.ran(cost);
            if (self && tab && tab->pendingSave == token)
                self->finishWrite(result, *tab, revision, saveAs);
        });
    });
}

void TabSaver::finishWrite(const WriteResult& result, DocumentTab& tab, int revision, bool saveAs)
{
    const std::shared_ptr<DocumentTab> kept = m_host.shared(tab);
    tab.pendingSave.reset();
    std::vector<std::function<void(bool)>> completions = std::exchange(tab.saveCompletions, {});
    const std::vector<std::function<void(bool)>> after = std::exchange(tab.afterSave, {});
    const bool again = tab.saveRun.finish();

    if (!result) {
        const MarkdownFile::FileError& error = result.error();
        // The user said yes while a write that started without it ran (an autosave when the
        // question took the window's focus): the write they agreed to follows at once.
        if (!saveAs && asksBeforeWriting(error.kind) && writeGranted(tab, error.kind)) {
            tab.saveCompletions = std::move(completions);
            save(tab, nullptr);
            answer(after, true);
            return;
        }
        if (!saveAs && error.kind == MarkdownFile::FileError::Kind::Conflict && tab.file)
            onConflict(tab, error.change);
        else if (asksBeforeWriting(error.kind) && !saveAs && !completions.empty())
            askBeforeWriting(tab, error.kind, std::exchange(completions, {}));
        else if (error.kind != MarkdownFile::FileError::Kind::Cancelled)
            showSaveFailure(tab, error, saveAs);
        answer(completions, false);
        if (saveAs && tab.isDirty())
            scheduleAutosave(tab, kAutosaveDelayMs, false);
    } else {
        if (saveAs) {
            tab.file = *result;
            tab.file->releaseText();
            tab.hasExternalConflict = false;
            tab.fileIsGone = false;
            tab.overwriteReadOnly = false;
            tab.recoveredFrom.reset();
            tab.editor().setBaseURL(QUrl::fromLocalFile(tab.file->url()));
            tab.editorVC().hideBanner();
            onSavedAs(tab);
        }
        clearSaveNotice(tab);
        tab.savedRevision = revision;
        if (!tab.isDirty())
            tab.markDraftSaved();
        m_host.tabDidChange(tab);
        if (tab.isDirty() && !completions.empty()) {
            // The waiting callers are answered by the write that holds the newest text.
            tab.saveCompletions = std::move(completions);
            save(tab, nullptr);
        } else {
            if (!tab.isDirty())
                answer(completions, true);
            else if (again || saveAs)
                scheduleAutosave(tab, kSaveAgainDelayMs, false);
        }
    }
    answer(after, true);
}

// A failed save is told once in the tab's banner, naming the document and what happened, with
// Save As at hand; the text stays in the tab and its draft. An autosave that fails the same way
// again leaves the banner as it is, and typing goes on meanwhile.
void TabSaver::showSaveFailure(DocumentTab& tab, const MarkdownFile::FileError& error, bool saveAs)
{
    // Writing anyway is offered for the tab's own file; a Save As target is chosen again instead.
    if (asksBeforeWriting(error.kind) && !saveAs) {
        const NoticeBanner::Action anyway = writeAnywayAction(tab, error.kind);
        showSaveNotice(tab, error.localizedDescription(),
            error.kind == MarkdownFile::FileError::Kind::ReadOnly
                ? QList { saveAsAction(tab), anyway }
                : QList { anyway, saveAsAction(tab) });
        return;
    }
    showSaveNotice(tab, error.localizedDescription(), { saveAsAction(tab) });
}

void TabSaver::showSaveNotice(
    DocumentTab& tab, const QString& message, const QList<NoticeBanner::Action>& actions)
{
    // An outside change has the banner: it asks what happens to the file first.
    if (tab.hasExternalConflict)
        return;
    EditorViewController& pane = tab.editorVC();
    if (tab.saveNotice == message && pane.isBannerShown() && pane.banner()->message() == message)
        return;
    tab.saveNotice = message;
    pane.showBanner(message, actions);
}

void TabSaver::clearSaveNotice(DocumentTab& tab)
{
    const std::optional<QString> notice = std::exchange(tab.saveNotice, std::nullopt);
    if (!notice || !tab.residentEditor)
        return;
    EditorViewController& pane = *tab.residentEditor;
    if (pane.isBannerShown() && pane.banner()->message() == *notice)
        pane.hideBanner();
}

NoticeBanner::Action TabSaver::saveAsAction(DocumentTab& tab)
{
    return { L(QStringLiteral("banner.saveAs")),
        [self = QPointer(this), weak = std::weak_ptr(m_host.shared(tab))] {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            if (self && tab && self->m_host.shared(*tab))
                self->offerSaveAs(*tab);
        } };
}

// Refusals that only the user can lift: a file marked read-only, and a file read in a guessed
// encoding that the text no longer fits.
bool TabSaver::asksBeforeWriting(MarkdownFile::FileError::Kind kind)
{
    return kind == MarkdownFile::FileError::Kind::ReadOnly
        || kind == MarkdownFile::FileError::Kind::EncodingChange;
}

// The user's yes to what the refusal kept from happening, given once for the tab's file.
void TabSaver::writeAnyway(
    DocumentTab& tab, MarkdownFile::FileError::Kind kind, Completion completion)
{
    if (kind == MarkdownFile::FileError::Kind::ReadOnly)
        tab.overwriteReadOnly = true;
    else
        tab.encodingChangeAllowed = true;
    save(tab, std::move(completion));
}

bool TabSaver::writeGranted(const DocumentTab& tab, MarkdownFile::FileError::Kind kind)
{
    return kind == MarkdownFile::FileError::Kind::ReadOnly ? tab.overwriteReadOnly
                                                           : tab.encodingChangeAllowed;
}

NoticeBanner::Action TabSaver::writeAnywayAction(
    DocumentTab& tab, MarkdownFile::FileError::Kind kind)
{
    return { writeAnywayTitle(kind),
        [self = QPointer(this), weak = std::weak_ptr(m_host.shared(tab)), kind] {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            if (self && tab && self->m_host.shared(*tab))
                self->writeAnyway(*tab, kind, [](bool) {});
        } };
}

QString TabSaver::writeAnywayTitle(MarkdownFile::FileError::Kind kind)
{
    return kind == MarkdownFile::FileError::Kind::ReadOnly
        ? L(QStringLiteral("alert.overwrite"))
        : L(QStringLiteral("alert.convertEncoding"));
}

// A save the user asked for that was refused so: write anyway, save elsewhere, or leave it (the
// banner then keeps saying why). Whoever waits for the save hears the outcome of that choice.
void TabSaver::askBeforeWriting(DocumentTab& tab, MarkdownFile::FileError::Kind kind,
    std::vector<std::function<void(bool)>> waiting)
{
    const auto answerAll = [waiting](bool onDisk) { answer(waiting, onDisk); };
    const MarkdownFile::FileError refusal = fileError(kind, tab.file ? tab.file->url() : QString());
    if (m_host.sheet() || !tab.file) {
        showSaveFailure(tab, refusal, false);
        answerAll(false);
        return;
    }
    const bool readOnly = kind == MarkdownFile::FileError::Kind::ReadOnly;
    auto* box = new QMessageBox(m_host.window());
    box->setIcon(QMessageBox::Warning);
    box->setText(refusal.localizedDescription());
    if (readOnly)
        box->setInformativeText(L(QStringLiteral("alert.readOnly.message")));
    // Overwriting a protected file is never the default; converting keeps every character.
    QPushButton* anyway = nullptr;
    QPushButton* saveAs = nullptr;
    if (readOnly) {
        saveAs = box->addButton(L(QStringLiteral("banner.saveAs")), QMessageBox::AcceptRole);
        anyway = box->addButton(writeAnywayTitle(kind), QMessageBox::DestructiveRole);
        box->setDefaultButton(saveAs);
    } else {
        anyway = box->addButton(writeAnywayTitle(kind), QMessageBox::AcceptRole);
        saveAs = box->addButton(L(QStringLiteral("banner.saveAs")), QMessageBox::ActionRole);
        box->setDefaultButton(anyway);
    }
    box->addButton(L(QStringLiteral("alert.cancel")), QMessageBox::RejectRole);
    m_host.presentSheet(box);
    connect(box, &QMessageBox::finished, this,
        [self = QPointer(this), box, saveAs, anyway, kind, refusal,
            weak = std::weak_ptr(m_host.shared(tab)), answerAll] {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            if (!self || !tab || !self->m_host.shared(*tab)) {
                answerAll(false);
                return;
            }
            QAbstractButton* clicked = box->clickedButton();
            if (clicked == anyway) {
                self->writeAnyway(*tab, kind, answerAll);
                return;
            }
            self->showSaveFailure(*tab, refusal, false);
            if (clicked != saveAs) {
                answerAll(false);
                return;
            }
            // The panel is a sheet too: it waits until this alert is gone.
            runOnMain([self, weak, answerAll] {
                const std::shared_ptr<DocumentTab> tab = weak.lock();
                if (self && tab && self->m_host.shared(*tab))
                    self->presentSavePanel(*tab, answerAll);
                else
                    answerAll(false);
            });
        });
}

void TabSaver::saveDocument()
{
    DocumentTab& tab = m_host.current();
    if (tab.needsLoad())
        return;
    if (!tab.file) {
        presentSavePanel(tab, nullptr);
        return;
    }
    // Saving a document whose file was deleted puts the file back where it was.
    if (tab.hasExternalConflict && tab.fileIsGone && !FileSystem::itemExists(tab.file->url())) {
        writeDocument(tab, tab.file->url(), nullptr);
        return;
    }
    save(tab, [](bool) {});
}

void TabSaver::saveDocumentAs()
{
    if (!m_host.current().needsLoad())
        presentSavePanel(m_host.current(), nullptr);
}

QFileDialog* TabSaver::makeSavePanel(DocumentTab& tab)
{
    auto* panel = new QFileDialog(m_host.window());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(QStringLiteral("Markdown (*.md)"));
    panel->setDefaultSuffix(QStringLiteral("md"));
    const std::optional<QString> start = tab.fileURL() ? tab.fileURL() : tab.recoveredFrom;
    if (start)
        panel->setDirectory(QFileInfo(*start).absolutePath());
    else if (const std::optional<QString> root = m_host.workspaceRoot())
        panel->setDirectory(*root);
    else
        panel->setDirectory(documentsFolder());
    panel->selectFile(tab.file ? FileSystem::fileName(tab.file->url())
                               : m_host.documentTitle(tab) + QStringLiteral(".md"));
    return panel;
}

void TabSaver::presentSavePanel(DocumentTab& tab, Completion completion)
{
    if (m_host.sheet()) {
        if (completion)
            completion(false);
        return;
    }
    QFileDialog* panel = makeSavePanel(tab);
    m_host.presentSheet(panel);
    connect(panel, &QFileDialog::finished, this,
        [this, panel, weak = std::weak_ptr(m_host.shared(tab)), completion](int result) {
            const std::shared_ptr<DocumentTab> chosen = weak.lock();
            const QStringList files = panel->selectedFiles();
            if (chosen && m_host.shared(*chosen) && result == QDialog::Accepted && !files.isEmpty())
                writeChosen(*chosen, files.front(), completion);
            else if (completion)
                completion(false);
        });
}

void TabSaver::offerSaveAs(DocumentTab& tab)
{
    if (m_host.sheet())
        return;
    QFileDialog* panel = makeSavePanel(tab);
    m_host.presentSheet(panel);
    connect(panel, &QFileDialog::finished, this,
        [this, panel, weak = std::weak_ptr(m_host.shared(tab))](int result) {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            const QStringList files = panel->selectedFiles();
            if (tab && m_host.shared(*tab) && result == QDialog::Accepted && !files.isEmpty())
                writeChosen(*tab, files.front(), nullptr);
        });
}

// A name typed into the panel may point into folders that do not exist, often by a slip: no
// folder is made for it; the user makes one in the panel on purpose.
void TabSaver::writeChosen(DocumentTab& tab, const QString& path, Completion completion)
{
    const QString folder = FileSystem::folderOf(path);
    if (!QFileInfo(folder).isDir()) {
        m_host.showError(L(
            QStringLiteral("error.save.noFolder"), false, { FileSystem::fileName(path), folder }));
        if (completion)
            completion(false);
        return;
    }
    writeDocument(tab, path, std::move(completion));
}

void TabSaver::writeDocument(DocumentTab& tab, const QString& path, Completion completion)
{
    if (tab.pendingSave) {
        tab.afterSave.push_back([self = QPointer(this), weak = std::weak_ptr(m_host.shared(tab)),
                                    path, completion](bool ended) {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            if (ended && self && tab && self->m_host.shared(*tab))
                self->writeDocument(*tab, path, completion);
            else if (completion)
                completion(false);
        });
        return;
    }
    if (m_host.showsElsewhere(tab, path)) {
        m_host.showError(
            fileError(MarkdownFile::FileError::Kind::AlreadyOpen, path).localizedDescription());
        if (completion)
            completion(false);
        return;
    }
    // Onto its own file this is a save; a file that is gone is written anew at the chosen place.
    if (tab.file && !tab.fileIsGone && MarkdownFile::sameLocation(tab.file->url(), path)) {
        save(tab, std::move(completion));
        return;
    }
    tab.autosaveTimer.stop();
    commitComposition(tab);
    tab.readingAccepted = true;
    m_notice.hide(tab);
    if (completion)
        tab.saveCompletions.push_back(std::move(completion));
    // The new file keeps the old one's encoding and line breaks; a file already at the target is
    // replaced as the version read here, with its backup, not treated as a conflict.
    write(tab, true, [path, copying = tab.file]() -> WriteResult {
        const auto contents = MarkdownFile::readContents(path);
        if (!contents)
            return std::unexpected(contents.error().forDocument(path));
        std::optional<MarkdownFile::Version> expected;
        if (*contents)
            expected = MarkdownFile::version(**contents);
        return MarkdownFile::saveAsTarget(path, copying.get(), expected);
    });
}

void TabSaver::askToSaveForAssets(DocumentTab& tab, Completion completion)
{
    if (m_host.sheet()) {
        completion(false);
        return;
    }
    auto* box = new QMessageBox(m_host.window());
    box->setIcon(QMessageBox::Information);
    box->setText(L(QStringLiteral("image.needSave.title")));
    box->setInformativeText(L(QStringLiteral("image.needSave.message")));
    QPushButton* saveButton
        = box->addButton(L(QStringLiteral("image.needSave.save")), QMessageBox::AcceptRole);
    box->addButton(L(QStringLiteral("alert.cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(saveButton);
    m_host.presentSheet(box);
    connect(box, &QMessageBox::finished, this,
        [self = QPointer(this), box, saveButton, weak = std::weak_ptr(m_host.shared(tab)),
            completion] {
            if (!self || weak.expired() || box->clickedButton() != saveButton) {
                completion(false);
                return;
            }
            // The panel is a sheet too: it waits until this alert is gone.
            runOnMain([self, weak, completion] {
                const std::shared_ptr<DocumentTab> tab = weak.lock();
                if (self && tab && self->m_host.shared(*tab))
                    self->presentSavePanel(*tab, completion);
                else
                    completion(false);
            });
        });
}

} // namespace wendroft
