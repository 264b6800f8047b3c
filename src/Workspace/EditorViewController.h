#pragma once

#include "BlockModel/OutlineItem.h"
#include "Editor/ChunkedTextStatistics.h"
#include "Editor/EditorController.h"
#include "Markdown/MarkdownImporter.h"
#include "Navigation/SourceEditor.h"
#include "Navigation/SourceOutline.h"
#include "Support/CoalescedRun.h"
#include "Support/PacedDelay.h"
#include "Workspace/Loading.h"
#include "Workspace/NoticeBanner.h"

#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace wendroft {

class SerialQueue;
class StatusBarView;
class TextView;

// The editor pane of one document tab: the rich editor and the Markdown source editor in the same
// place (only the active one shows), the notice banner above them and the status bar below. It
// keeps the document revision that dirty state, drafts and saves compare against: every edit adds
// one, every load leaves it exactly one above its value before. Main thread only, except the
// counting and the snapshot closures.
class EditorViewController : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorViewController)

public:
    static constexpr int kBannerHeight = 38;
    static constexpr int kStatusBarHeight = 26;
    static constexpr int kStatisticsDelayMs = 400; // after the last change
    // Text left to count after an edit up to this length is counted at once, on the main thread:
    // cheaper than a snapshot of the whole text for a worker.
    static constexpr qsizetype kCountInPlaceLength = 256 * 1024;

    explicit EditorViewController(QWidget* parent = nullptr);
    ~EditorViewController() override;

    EditorController& editor() { return m_editor; }
    SourceEditor& source() { return m_source; }
    StatusBarView* statusBar() const { return m_statusBar; }
    NoticeBanner* banner() const { return m_banner; }

    bool isSourceMode() const { return m_isSourceMode; }
    // The rich editor holds only a blank document, to be built from the source text.
    bool richNeedsLoad() const { return m_richNeedsLoad; }
    int modeChangeID() const { return m_modeChangeID; }
    int revision() const;
    // The source view in source mode, else the rich one.
    TextView* activeTextView() const;

    // Installs a document: prepared is an import made elsewhere. A controller already in source
    // mode stays there. Calls none of the callbacks.
    void load(const QString& markdown, const std::optional<QUrl>& baseURL,
        std::optional<MarkdownImporter::Result> prepared, StartMode start);
    void loadEmpty(const std::optional<QUrl>& baseURL);
    // New text for the same document, keeping the caret (clamped) and the scroll position.
    void reload(const QString& markdown, const std::optional<QUrl>& baseURL);

    // Asks for source mode (true) or rich mode (false). The conversion runs off the main thread
    // and is dropped when another switch, a load or an edit comes first. The revision is kept.
    void setSourceMode(bool on);

    // While a file opens both editors are read-only and the banner says so.
    void setOpening(bool opening);
    // The pane shows what it showed until the loop has been idle once, and takes no key before it
    // has drawn what comes next: the first layout and paint of a loaded document are each slow,
    // and input that came meanwhile goes between the two rather than waiting for both, while the
    // screen still shows the pane as it was.
    void drawAfterIdle();
    void showBanner(const QString& message, const QList<NoticeBanner::Action>& actions);
    void hideBanner();
    bool isBannerShown() const;
    // Gives the keyboard to the active editor's text while this pane is on screen.
    void focusText();

    // Counts characters and words off the main thread for the status bar; a count whose text
    // changed meanwhile is dropped, and one asked for while another runs follows it.
    void refreshStatistics();

    // Scrolls to the first heading whose anchor is the fragment; nothing when none has it.
    void scrollToAnchor(const QString& fragment);

    // Closures over a copy of the active editor's text, safe to run on any thread.
    std::function<QString()> markdownSnapshot();
    // The same text in pieces: the rich editor's Markdown block by block, with no whole copy.
    std::function<TextPieces()> markdownPieces();
    std::function<QList<OutlineItem>()> outlineSnapshot();
    // The source text's headings, while source mode follows them edit by edit; else null.
    SourceOutline* followedOutline();

    // A change of text size or column width skipped this pane: restyle when it is shown next.
    bool themeIsStale = false;

    std::function<void()> onTextChange;
    std::function<void()> onSelectionChange;
    std::function<void()> onModeChange;
    // A followed link names a Markdown file, with the heading anchor to show (may be empty).
    std::function<void(const QString& path, const QString& fragment)> onOpenDocument;
    // Markdown files or folders dropped on the rich text: true when any of them opened.
    std::function<bool(const QString& path)> onOpenDropped;

    // "wendroft.editor-mode": the text each mode switch prepares for the other editor.
    static SerialQueue& modeQueue();

private:
    static SerialQueue& textAnalysisQueue();

    void richTextDidChange();
    void richSelectionDidChange();
    void sourceTextDidChange();
    void showActiveEditor();
    // Both editors take keys unless a file is opening or the pane waits to draw it.
    void applyEditable();
    void scheduleStatistics();
    void countSourceStatistics();
    void countRichStatistics();
    void adoptWorkerCounts(ChunkedTextStatistics& counts,
        std::vector<ChunkedTextStatistics::Counted> counted, std::int64_t cost);
    void showStatistics(TextStatistics statistics);
    void sourceStorageDidEdit(const TextStorageEdit& edit);
    void richStorageDidEdit(const TextStorageEdit& edit);
    void finishLoad(int before);
    void enterSourceMode(const QString& markdown);
    void exitSourceMode(const QString& markdown, std::optional<MarkdownImporter::Result> prepared);
    void modeDidChange();

    EditorController m_editor;
    SourceEditor m_source;
    NoticeBanner* m_banner = nullptr;
    StatusBarView* m_statusBar = nullptr;

    bool m_isSourceMode = false;
    bool m_opening = false;
    bool m_waitingToDraw = false;
    int m_revisionOffset = 0;
    int m_sourceEdits = 0; // source changes since the source editor last got its text
    bool m_richNeedsLoad = false;
    int m_modeChangeID = 0;
    QTimer m_statisticsTimer;
    CoalescedRun m_statisticsRun;
    // Both follow every edit of the source text.
    ChunkedTextStatistics m_sourceCounts;
    SourceOutline m_sourceOutline;
    // Follows every edit of the rich text, of its characters or its blocks.
    ChunkedTextStatistics m_richCounts;
    qint64 m_sourceTextEdits = 0; // a whole outline read before the last of them is not kept
    // Counting a long document waits for a longer pause: at most a twentieth of a core.
    PacedDelay m_statisticsPacing { 20, 10'000 };
};

} // namespace wendroft
