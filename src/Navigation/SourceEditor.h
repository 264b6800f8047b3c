#pragma once

#include "BlockModel/OutlineItem.h"
#include "Navigation/SourceSnapshot.h"
#include "Navigation/SourceStyler.h"
#include "Navigation/SourceTextView.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/UndoManager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractScrollArea;

namespace wendroft {

class SerialQueue;

// The Markdown source editor of one tab: a plain text view with its own undo history, restyled
// by SourceStyler a moment after each edit and only as far as the edit requires (the edited
// lines and the fenced blocks or front matter they lie in; everything when an edit may change
// where such a block ends). Main thread only.
class SourceEditor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceEditor)

public:
    static constexpr int kUndoLevels = 500;
    static constexpr int kRestyleDelay = 120; // ms after the last change
    // A loaded text of these lengths gets its own copy for editing ahead of the first edit: below
    // them, that edit's copy is too small to notice; above, the copy would be held beside the
    // loaded text before anything is typed, doubling the memory of a very large file.
    static constexpr qsizetype kMinimumCopyAhead = 256 * 1024;
    static constexpr qsizetype kMaximumCopyAhead = 8 * 1024 * 1024;
    static constexpr std::size_t kMaximumDraftEdits = 256;

    explicit SourceEditor(QObject* parent = nullptr);
    ~SourceEditor() override;

    SourceTextView* textView() const { return m_textView; }
    // The view scrolls itself: it is also what the editor pane places, shows and hides.
    QAbstractScrollArea* scrollView() const;
    UndoManager& undo() { return m_undo; }

    // Loads a text: no undo history, the caret at the start, neither callback called.
    void setText(const QString& text);
    // The text last given to setText; empty for a text longer than kMaximumCopyAhead, which is
    // not kept beside the editor's own characters, so that it is not held twice and the editor
    // may keep its characters in half the memory.
    const QString& baseline() const { return m_baseline; }
    // Whether text is the text last given to setText: for a text not kept, whether the editor's
    // text is still that one, not edited since.
    bool isLoadedText(const QString& text) const;
    // Puts the caret at a UTF-16 location (clamped) and scrolls its line 80 points below the top.
    void scroll(int location);

    // Applies the pending restyle at once.
    void restyleNow();
    // Runs while a restyle is pending; it keeps running while a composition lasts.
    const QTimer& restyleTimer() const { return m_styleTimer; }
    bool needsWholeStyle() const { return m_needsWholeStyle; }
    // Asks the next restyle to cover the whole text (after a change of text size or column).
    void setNeedsWholeStyle() { m_needsWholeStyle = true; }

    // The current text for reading on any thread, sharing the chunks of the editor's characters:
    // taking it copies no text, and the editor's next edit copies only the chunk it changes.
    // Snapshots taken between the same two edits are one while any is held, and so share the one
    // whole text the first read builds; once none is held, the editor's chunks are its own again.
    std::shared_ptr<SourceSnapshot> sharedSnapshot();
    // The current text, built whole where the closure runs.
    std::function<QString()> snapshot();
    // The current text as the pieces it lies in, none joined.
    std::function<TextPieces()> snapshotPieces();
    struct DraftEdits
    {
        std::vector<SourceSnapshot::Edit> edits;
        bool sinceLoad = false; // the first call after a load: the edits made since it
    };
    // The edits made since the last call (since the load on the first call after one), a run of
    // typing joined into one, for a draft's journal; none when more were made than are kept, and
    // the draft is to be written whole.
    std::optional<DraftEdits> takeDraftEdits();
    // One more with each load of a text.
    int loadGeneration() const { return m_generation; }

    // "wendroft.source-copy": the editor's own copy of a loaded text, made ahead of the first edit.
    static SerialQueue& copyQueue();

    // The ATX headings of a Markdown text, outside front matter and fenced code. Pure.
    static QList<OutlineItem> outline(const QString& markdown);

    // Called after each change the user makes, and after each selection change; never while
    // setText runs.
    std::function<void()> onChange;
    std::function<void()> onSelectionChange;

private:
    void textDidChange();
    void selectionDidChange();
    void scheduleRestyle();
    void styleTimerFired();
    void restyleLines(TextRange dirty, qreal size);
    void trackEdit(const TextStorageEdit& edit);
    void trackSections(int location, int oldEnd, int delta);
    void logEdit(const TextStorageEdit& edit);
    void copyLoadedText(const QString& text);
    void narrowLoadedText(int delay, int attempt);

    TextStorage m_storage;
    LayoutManager m_layoutManager;
    TextContainer m_container;
    UndoManager m_undo;
    QPointer<SourceTextView> m_textView; // may be deleted by a parent widget first
    QString m_baseline;
    bool m_baselineKept = true;
    quint64 m_loadedRevision = 0;
    bool m_isLoading = false;
    QTimer m_styleTimer;
    std::optional<TextRange> m_dirtyRange; // changed since the last restyle
    bool m_needsWholeStyle = true;
    // Front matter and fenced blocks as the last whole restyle found them, moved with the text.
    std::vector<SourceStyler::Section> m_multiline;

    // The last snapshot, while someone holds it, and the storage's character revision it was
    // taken at.
    std::weak_ptr<SourceSnapshot> m_shared;
    quint64 m_sharedRevision = 0;
    // The edits since the last takeDraftEdits, whether that call came after the last load, and
    // whether the log holds them all: one grown past kMaximumDraftEdits is dropped, and the draft
    // is then written whole.
    std::vector<SourceSnapshot::Edit> m_draftEdits;
    bool m_draftEditsFollow = false;
    bool m_draftEditsKnown = true;
    int m_generation = 0; // one more with each load: an older copy ahead is not taken in
};

} // namespace wendroft
