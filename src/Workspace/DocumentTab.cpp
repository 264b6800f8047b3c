/*
 * Moves a tab between knowing only its file's path and holding a loaded file with an editor pane.
 * install fills the tab and takes the pane's revision as saved, which is what isDirty compares
 * against. suspendIfClean goes the other way, keeping selection, scroll position and mode for the
 * next install to restore. The remaining methods withdraw loads, saves and drafts that are no
 * longer wanted.
 */
#include "Workspace/DocumentTab.h"

#include "Document/DraftStore.h"
#include "Platform/Text/TextView.h"
#include "Support/WorkCancellation.h"
#include "Workspace/EditorViewController.h"

#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace wendroft {

DocumentTab::DocumentTab()
{
    draftTimer.setSingleShot(true);
    draftTimer.setTimerType(Qt::CoarseTimer);
    autosaveTimer.setSingleShot(true);
}

// Defined here because destroying the unique_ptr needs the complete EditorViewController, which
// the header only declares.
DocumentTab::~DocumentTab() = default;

std::optional<QString> DocumentTab::fileURL() const
{
    if (file)
        return file->url();
    return deferredURL;
}

EditorViewController& DocumentTab::editorVC()
{
    if (!residentEditor) {
        // Stored before configureEditor runs, so a hook that asks the tab for its pane gets this
        // one instead of making another.
        residentEditor = std::make_unique<EditorViewController>();
        if (configureEditor)
            configureEditor(*residentEditor);
    }
    return *residentEditor;
}

EditorController& DocumentTab::editor()
{
    return editorVC().editor();
}

bool DocumentTab::isDirty() const
{
    return residentEditor && residentEditor->revision() != savedRevision;
}

bool DocumentTab::isBlank()
{
    EditorViewController& pane = editorVC();
    if (!pane.isSourceMode() && !pane.editor().storage().string().trimmed().isEmpty())
        return false;
    // Rich text without visible characters does not prove the document empty, so its Markdown is
    // checked as well.
    const QString text = pane.isSourceMode() ? pane.source().textView()->textStorage().string()
                                             : pane.markdownSnapshot()();
    return text.trimmed().isEmpty();
}

void DocumentTab::install(std::shared_ptr<MarkdownFile> loaded, const QString& text,
    std::optional<MarkdownImporter::Result> prepared, StartMode start)
{
    file = std::move(loaded);
    readingAccepted = false;
    encodingChangeAllowed = false;
    deferredURL.reset();
    loadRequest.reset();
    EditorViewController& pane = editorVC();
    pane.load(text, QUrl::fromLocalFile(file->url()), std::move(prepared),
        resumeSourceMode ? StartMode::Source : start);
    file->releaseText();
    // Read after the load, so whatever revision the load leaves behind counts as clean.
    savedRevision = pane.revision();
    loadedFrom.reset();
    if (const std::optional<MarkdownFile::Version> version = file->version();
        version && pane.isSourceMode()) {
        loadedFrom = DraftStore::Base { file->url(), version->stamp, version->digest };
        loadedSourceGeneration = pane.source().loadGeneration();
    }

    TextView* view = pane.activeTextView();
    if (resumeSelection) {
        const int length = view->textStorage().length();
        // The file may have shrunk since: in a text of 100 units a selection at 90 of length 20 is
        // cut to 10, and one at 120 is ignored.
        if (resumeSelection->location <= length) {
            view->setSelectedRange(TextRange { resumeSelection->location,
                std::min(length - resumeSelection->location, resumeSelection->length) });
        }
    }
    // Comes after the selection, so the remembered scroll position has the last word.
    if (resumeScroll) {
        view->horizontalScrollBar()->setValue(resumeScroll->x());
        view->verticalScrollBar()->setValue(resumeScroll->y());
    }
    resumeSelection.reset();
    resumeScroll.reset();
    resumeSourceMode = false;
}

void DocumentTab::cancelLoad()
{
    if (loadRequest)
        loadRequest->cancel();
    loadRequest.reset();
}

void DocumentTab::discardUnloadedView()
{
    // A loaded tab has no deferredURL and is left alone, as is one whose load is still running.
    if (!deferredURL || loadRequest)
        return;
    residentEditor.reset();
    savedRevision = 0;
}

void DocumentTab::suspendIfClean()
{
    if (!residentEditor || !file || isDirty() || hasExternalConflict || loadRequest || pendingSave)
        return;
    EditorViewController& pane = *residentEditor;
    // Undo history lives in the pane and would be lost with it, so either editor having some keeps
    // the pane.
    for (UndoManager* undo : { &pane.editor().undo(), &pane.source().undo() }) {
        if (undo->canUndo() || undo->canRedo())
            return;
    }
    TextView* view = pane.activeTextView();
    resumeSelection = view->selectedRange();
    resumeScroll = QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    resumeSourceMode = pane.isSourceMode();
    deferredURL = file->url();
    file.reset();
    residentEditor.reset();
    savedRevision = 0;
}

void DocumentTab::clearDraft()
{
    // Stopped first, so no scheduled draft brings the files back after their removal.
    draftTimer.stop();
    recoveryRevision.reset();
    DraftStore::remove(draftID);
}

void DocumentTab::markDraftSaved()
{
    draftTimer.stop();
    recoveryRevision.reset();
    DraftStore::markSaved(draftID);
}

void DocumentTab::cancelPendingSave()
{
    if (pendingSave)
        pendingSave->cancel();
    pendingSave.reset();
    saveRun = {}; // a save asked for meanwhile goes with the cancelled write
    // The list is emptied before the calls, so a callback that queues a new completion neither
    // disturbs this loop nor gets this false.
    for (const auto& completion : std::exchange(saveCompletions, {}))
        completion(false);
    for (const auto& callback : std::exchange(afterSave, {}))
        callback(false);
}

} // namespace wendroft
