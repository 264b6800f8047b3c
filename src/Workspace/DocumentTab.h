#pragma once

#include "Document/DraftStore.h"
#include "Document/MarkdownFile.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/TextRange.h"
#include "Support/CoalescedRun.h"
#include "Workspace/AutosavePacing.h"
#include "Workspace/Loading.h"

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wendroft {

class EditorController;
class EditorViewController;
class WorkCancellation;

// One tab of a document window: untitled, deferred (only the file's path is known), loading, or
// loaded, with the state the window keeps for it. The editor pane is made on first use, so a tab
// restored at start costs nothing until it is shown, and a clean tab out of sight gives its pane up
// again. Main thread only; a background load shares only its cancellation token.
class DocumentTab
{
public:
    using Clock = std::chrono::steady_clock;

    DocumentTab();
    ~DocumentTab();
    DocumentTab(const DocumentTab&) = delete;
    DocumentTab& operator=(const DocumentTab&) = delete;

    // The loaded file's path, else the deferred one.
    std::optional<QString> fileURL() const;
    bool needsLoad() const { return deferredURL.has_value(); }
    // The editor pane, made (and handed to configureEditor) on first use.
    EditorViewController& editorVC();
    EditorController& editor();
    // Never dirty without a pane.
    bool isDirty() const;
    bool isPristineUntitled() const { return !fileURL() && !isDirty(); }
    // The document holds nothing but white space.
    bool isBlank();

    // Puts a freshly read file into the tab, clean, restoring where the user was when it was
    // suspended.
    void install(std::shared_ptr<MarkdownFile> loaded, const QString& text,
        std::optional<MarkdownImporter::Result> prepared, StartMode start);
    void cancelLoad();
    // Drops the pane of a tab whose file never finished loading.
    void discardUnloadedView();
    // A clean loaded tab with nothing to undo or redo and no work in flight becomes deferred again.
    void suspendIfClean();
    // Stops the draft timer and deletes the tab's draft files.
    void clearDraft();
    // Stops the draft timer once the tab's text is on disk; the draft keeps its journal going, so
    // the next edits append to it instead of writing the whole text again.
    void markDraftSaved();
    // Withdraws the running write (it commits nothing) and answers everyone waiting with false.
    void cancelPendingSave();

    std::unique_ptr<EditorViewController> residentEditor;
    std::function<void(EditorViewController&)> configureEditor;
    std::optional<QString> deferredURL;
    std::shared_ptr<WorkCancellation> loadRequest;
    Clock::time_point lastSelected = Clock::time_point::min();
    std::optional<TextRange> resumeSelection;
    std::optional<QPoint> resumeScroll;
    bool resumeSourceMode = false;
    std::shared_ptr<MarkdownFile> file;
    QUuid draftID = QUuid::createUuid();
    QTimer draftTimer;
    bool draftInProgress = false;
    std::optional<int> recoveryRevision; // the revision the latest draft covers
    std::optional<QString> recoveredFrom; // the file a reopened draft belonged to
    // The file the source editor's text was loaded from, as read then, and the editor's load it
    // went into: the first draft after that load may be a copy of the file and the edits since.
    std::optional<DraftStore::Base> loadedFrom;
    int loadedSourceGeneration = 0;
    int savedRevision = 0; // the revision that matches the disk, or the text as opened
    QTimer autosaveTimer;
    AutosavePacing autosavePacing;
    std::shared_ptr<WorkCancellation> pendingSave; // the running write's token
    CoalescedRun saveRun; // runs with pendingSave; a save asked for meanwhile follows the write
    std::vector<std::function<void(bool)>> saveCompletions; // waiting for the text on disk
    std::vector<std::function<void(bool)>> afterSave; // waiting only for the write to end
    bool lastDraftErrorShown = false;
    bool hasExternalConflict = false;
    // The file was deleted or cannot be read: the tab holds the only copy, clean or not.
    bool fileIsGone = false;
    // The user agreed that a file read in a guessed encoding the text no longer fits is written
    // as UTF-8; until then it is not written at all.
    bool encodingChangeAllowed = false;
    // The user agreed to writing a file that was read by a guess or holds NUL characters; until
    // then autosave leaves it alone. Each reading of the file asks anew.
    bool readingAccepted = false;
    // The message of the failed save or read-only notice the banner shows for this tab, while
    // it does: a repeated failure leaves it as it is.
    std::optional<QString> saveNotice;
    // The user chose to write over the file although its permissions mark it read-only.
    bool overwriteReadOnly = false;
    bool shownDirty = false; // as last drawn in the tab strip
};

} // namespace wendroft
