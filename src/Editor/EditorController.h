#pragma once

#include "BlockModel/OutlineItem.h"
#include "Editor/Layout/DiagramRenderOwner.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "Editor/Theme/BlockStyler.h"
#include "Editor/Theme/DiagramRenderRequest.h"
#include "Markdown/BaselineCapture.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"
#include "Markdown/SourceMeta.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"
#include "Platform/Text/UndoManager.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

namespace wendroft {

class DiagramMark;
class AttachmentOwner;
class DiagramRenderer;
class EditorAttachmentOwner;
class MarkdownSnapshot;
class RenderClock;
class SnapshotHistory;
class SerialQueue;
class TextAttachment;
class WorkCancellation;

// What applyMarkdown did: the document's Markdown afterwards (before, when nothing changed).
struct MarkdownApplyResult
{
    QString markdown;
    bool changed = false;
    friend bool operator==(const MarkdownApplyResult&, const MarkdownApplyResult&) = default;
};

// Characters and words as the status bar shows them.
struct TextStatistics
{
    int characters = 0;
    int words = 0;
    friend bool operator==(const TextStatistics&, const TextStatistics&) = default;
};

// The editing engine of one document in rich mode: owns its text stack, loads Markdown into it,
// follows every edit to know which imported blocks it touched (so that a save writes every other
// block byte for byte) and what to restyle, and hands out Markdown snapshots that render off the
// main thread at most once per revision. Main thread only, except the baseline capture and the
// snapshot closures.
class EditorController : public DiagramRenderOwner
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorController)

public:
    static constexpr int kUndoLevels = 500;
    static constexpr int kRenderFlushDelayMs = 250; // after the last styling pass
    static constexpr int kArrivalCoalesceMs = 30; // renders and images applied together
    static constexpr int kWidthSettleMs = 80; // after the last column-width change
    static constexpr int kHighlightMs = 1200; // of a block applyMarkdown replaced
    static constexpr int kMaxHighlightLength = 6000;
    static constexpr qreal kScrollTopMargin = 80; // a scrolled-to line stands this far down
    // A long document is styled at once only as far as a first screen reaches; the rest follows
    // in steps from the event loop. An editor that renders off screen styles all at once.
    static constexpr int kStyledBeforeShowing = 16 * 1024;
    static constexpr int kStylingStep = 32 * 1024;

    // A remembered view position: the line of location stands offset points below the top.
    struct ScrollAnchor
    {
        int location = 0;
        qreal offset = 0;
    };

    // Makes the editing view over the controller's storage, layout manager and container.
    using TextViewFactory = std::function<TextView*(EditorController& controller)>;

    // The shared renderer and real timers; without a factory the view is a plain TextView.
    explicit EditorController(QObject* parent = nullptr);
    explicit EditorController(TextViewFactory makeView, QObject* parent = nullptr);
    EditorController(DiagramRenderer& renderer, RenderClock& clock, QObject* parent = nullptr);
    EditorController(TextViewFactory makeView, DiagramRenderer& renderer, RenderClock& clock,
        QObject* parent = nullptr);
    ~EditorController() override;

    TextStorage& storage() { return m_storage; }
    EditorLayoutManager& layoutManager() { return m_layoutManager; }
    TextContainer& container() { return m_container; }
    // The view scrolls itself: it is also what the host puts on screen.
    TextView* textView() const { return m_textView; }
    UndoManager& undo() { return m_undo; }
    BlockStyler& styler() { return m_styler; }
    // What the attachment cells laid out in this editor's view report to.
    AttachmentOwner& attachmentOwner() const;

    // Installs a Markdown text as a new document: no undo history, revision 0, the caret at the
    // start. prepared: an import already made of markdown for baseURL, elsewhere.
    void load(const QString& markdown, const std::optional<QUrl>& baseURL = std::nullopt,
        std::optional<MarkdownImporter::Result> prepared = std::nullopt);
    // The document's Markdown at this revision, rendered when the closure first runs (on any
    // thread, any number of times); an unedited document answers the loaded text.
    std::function<QString()> markdownSnapshot();
    int revision() const { return m_revision; }
    const SourceMeta& meta() const { return m_meta; }
    // The origins of the imported blocks edits touched since the load.
    const std::unordered_set<const BlockOrigin*>& changedOrigins() const
    {
        return m_changedOrigins;
    }
    // The blocks exports compare against: the load's capture (waited for) and the blocks
    // applyMarkdown brought in since.
    const Baseline& baseline() const;

    // Restyles what was edited since the last restyle, the neighbouring paragraphs with
    // Neighbors::Included; the view leaves them out for a quiet single-paragraph keystroke.
    void restylePending(BlockStyler::Neighbors neighbors);
    void reloadTheme();
    void appearanceDidChange();

    const std::optional<QUrl>& baseURL() const { return m_baseURL; }
    void setBaseURL(const std::optional<QUrl>& url);
    // Runs fn with the document's folder; an untitled document first asks requestSaveLocation,
    // and nothing runs when the user gives it no file.
    void withDocumentDirectory(const std::function<void(const QString& folder)>& fn);
    std::function<void(std::function<void(bool saved)>)> requestSaveLocation;

    // Forced appearance (the PDF export sets light), diagram focus and off-screen rendering; set
    // before the first load.
    std::optional<bool> darkOverride;
    bool tracksDiagramFocus = true;
    bool rendersOffscreen = false;

    // Rendering of diagrams, formulas and images.
    void renderDiagram(const DiagramRenderRequest& request, DiagramRenderPriority priority);
    void diagramDidRender(const DiagramRenderRequest& request) override;
    void imageDidLoad(const TextAttachment* attachment);
    void setRenderingActive(bool active);
    bool isRenderingActive() const { return m_renderingActive; }
    void flushLoadedImages();
    void flushRenderedDiagrams();
    void relayoutDiagrams();
    void containerWidthDidChange();
    const QSet<DiagramRenderRequest>& outstandingDiagrams() const { return m_outstandingDiagrams; }

    std::optional<ScrollAnchor> scrollAnchor();
    std::optional<ScrollAnchor> caretAnchor();
    void restoreScroll(const std::optional<ScrollAnchor>& anchor);

    // The assistant's view of the document as Markdown lines.
    MarkdownApplyResult applyMarkdown(const QString& markdown);
    std::optional<std::pair<int, int>> markdownLines(TextRange range);
    std::optional<int> location(int markdownLine);

    // Pure: they read only their argument, so they may run on any thread over a copy.
    static QList<OutlineItem> outline(const AttributedString& text);
    static TextStatistics statistics(const QString& markdown);
    static TextStatistics statistics(const AttributedString& text);

    // Puts the caret at location (clamped), its line kScrollTopMargin below the top, and focuses
    // the view.
    void scroll(int location);

    // The whole drawing block at location (clamped into the text).
    std::optional<TextRange> drawioRange(int location) const;

signals:
    void textChanged();
    void selectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditorController(const TextViewFactory& makeView, DiagramRenderer& renderer,
        std::unique_ptr<RenderClock> ownClock, RenderClock* clock, QObject* parent);
    static SerialQueue& baselineQueue();

    // Loading, tracking and restyling (EditorController.cpp).
    void configureTextView();
    void captureBaselineInBackground(const AttributedString& text);
    static void applyTrailingParagraphRule(AttributedString& text);
    static bool needsTrailingParagraph(const AttributedString& text);
    void ensureTrailingParagraph();
    void prepareStyler();
    bool isDark() const;
    void trackEdit(const TextStorageEdit& edit);
    void restyle(const QList<TextRange>& ranges, BlockStyler::Neighbors neighbors);
    void styleRemainderSoon();
    void styleRemainderStep(quint64 load);
    void textDidChange();
    void textViewDidChangeSelection();

    // Rendering (EditorControllerRendering.cpp).
    void scheduleDiagramRenders();
    void flushPendingRenders();
    void request(const DiagramRenderRequest& request, DiagramRenderPriority priority);
    void cancelOutstanding();
    void relayoutAttachments(QList<TextRange> ranges);
    void relayoutInlineMath(const QSet<DiagramRenderRequest>& requests);
    QList<TextRange> diagramRanges(const std::function<bool(const DiagramMark&)>& predicate) const;
    std::optional<int> focusedDiagram() const;
    void updateDiagramFocus();
    void revealFocusedPreview();
    qreal visibleTop() const;
    qreal lineTop(int location);

    // Applying Markdown (EditorControllerMarkdown.cpp).
    MarkdownExporter::Blocks blockList();
    bool replaceStorage(TextRange range, const AttributedString& text);
    // Inside an undo group: the old meta comes back when the group is undone.
    void replaceMeta(SourceMeta meta);
    void reveal(TextRange range);

    DiagramRenderer& m_renderer;
    std::unique_ptr<RenderClock> m_ownClock; // the real timers, unless a clock was given
    RenderClock& m_clock;

    TextStorage m_storage;
    EditorLayoutManager m_layoutManager;
    TextContainer m_container;
    UndoManager m_undo;
    QPointer<TextView> m_textView; // may be deleted by a parent widget first
    BlockStyler m_styler;
    MarkdownExporter m_exporter;
    EditorAttachmentOwner* m_attachmentOwner; // a child

    std::optional<QUrl> m_baseURL;
    SourceMeta m_meta { QStringLiteral("\n"), -1 };
    int m_revision = 0;
    std::optional<BaselineCapture> m_loadBaseline;
    // Set once applyMarkdown adds blocks; then it holds the load's blocks too.
    std::shared_ptr<const Baseline> m_extendedBaseline;
    std::optional<QString> m_loadedText;
    std::optional<int> m_snapshotRevision;
    std::shared_ptr<MarkdownSnapshot> m_snapshot;
    std::shared_ptr<SnapshotHistory> m_history; // shared with the snapshots' renderings
    std::unordered_set<const BlockOrigin*> m_changedOrigins;
    bool m_isLoading = false;
    bool m_isRestyling = false;
    int m_unstyledFrom = 0; // the text from here on awaits its first styling
    bool m_isStylingRemainder = false;
    quint64 m_loads = 0;
    std::optional<TextRange> m_dirtyRange; // edited since the last restyle
    bool m_drawioWasSelected = false;

    bool m_renderingActive = true;
    QSet<DiagramRenderRequest> m_outstandingDiagrams;
    QSet<DiagramRenderRequest> m_blockDiagramRequests; // of Mermaid, draw.io and display math
    QSet<DiagramRenderRequest> m_renderedDiagrams; // finished, waiting for the flush
    bool m_diagramFlushScheduled = false;
    QSet<const TextAttachment*> m_loadedImages;
    bool m_imageFlushScheduled = false;
    std::shared_ptr<WorkCancellation> m_renderTimer;
    std::shared_ptr<WorkCancellation> m_widthTimer;
};

} // namespace wendroft
