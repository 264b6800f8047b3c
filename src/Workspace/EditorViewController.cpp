#include "Workspace/EditorViewController.h"

#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "Markdown/HeadingAnchor.h"
#include "Platform/Text/TextView.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/StatusIconButton.h"

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace wendroft {

namespace {

// One character past the first line end at or after editEnd (a CR may pair with an LF), and no
// further than limit. The text is read in place: viewing it would move the gap that typing keeps
// at the caret to the end of what is viewed, and the next key would move it back.
int lineEndAfterEdit(const AttributedString& text, int editEnd, int limit)
{
    if (editEnd >= limit)
        return limit;
    int at = editEnd;
    std::optional<int> terminator;
    text.read({ editEnd, limit - editEnd }, [&](QStringView piece) {
        for (const QChar c : piece) {
            if (isParagraphTerminator(c)) {
                terminator = at;
                return false;
            }
            ++at;
        }
        return true;
    });
    return terminator ? std::min(limit, *terminator + 2) : limit;
}

} // namespace

EditorViewController::EditorViewController(QWidget* parent)
    : QWidget(parent)
    , m_editor(&EditorWidgets::makeView)
    , m_banner(new NoticeBanner)
    , m_statusBar(new StatusBarView)
{
    m_banner->setFixedHeight(0);
    m_statusBar->setFixedHeight(kStatusBarHeight);

    // Both editors fill the same cell; only the active one is visible.
    auto* editors = new QGridLayout;
    editors->setContentsMargins(0, 0, 0, 0);
    editors->addWidget(m_editor.textView(), 0, 0);
    editors->addWidget(m_source.scrollView(), 0, 0);
    m_source.scrollView()->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_banner);
    layout->addLayout(editors, 1);
    layout->addWidget(m_statusBar);

    connect(
        &m_editor, &EditorController::textChanged, this, &EditorViewController::richTextDidChange);
    connect(&m_editor, &EditorController::selectionChanged, this,
        &EditorViewController::richSelectionDidChange);
    connect(static_cast<MarkdownTextView*>(m_editor.textView()),
        &MarkdownTextView::openDocumentRequested, this,
        [this](const QString& path, const QString& fragment) {
            if (onOpenDocument)
                onOpenDocument(path, fragment);
        });
    static_cast<MarkdownTextView*>(m_editor.textView())->services.openDropped
        = [this](const QString& path) { return onOpenDropped && onOpenDropped(path); };
    m_source.onChange = [self = QPointer(this)] {
        if (self)
            self->sourceTextDidChange();
    };
    m_source.onSelectionChange = [self = QPointer(this)] {
        if (self && self->onSelectionChange)
            self->onSelectionChange();
    };

    connect(&m_source.textView()->textStorage(), &TextStorage::didProcessEditing, this,
        &EditorViewController::sourceStorageDidEdit);
    const AttributedString& rich = m_editor.storage().text();
    m_richCounts.edit(rich, 0, 0, rich.length());
    connect(&m_editor.storage(), &TextStorage::didProcessEditing, this,
        &EditorViewController::richStorageDidEdit);

    m_statusBar->onToggleSource = [this] { setSourceMode(!m_isSourceMode); };

    m_statisticsTimer.setSingleShot(true);
    m_statisticsTimer.setInterval(kStatisticsDelayMs);
    connect(&m_statisticsTimer, &QTimer::timeout, this, &EditorViewController::refreshStatistics);
}

EditorViewController::~EditorViewController() = default;

SerialQueue& EditorViewController::textAnalysisQueue()
{
    static SerialQueue queue(QStringLiteral("wendroft.text-analysis"));
    return queue;
}

int EditorViewController::revision() const
{
    return m_editor.revision() + m_revisionOffset + m_sourceEdits;
}

TextView* EditorViewController::activeTextView() const
{
    if (m_isSourceMode)
        return m_source.textView();
    return m_editor.textView();
}

void EditorViewController::scrollToAnchor(const QString& fragment)
{
    const QList<OutlineItem> headings = m_isSourceMode
        ? SourceEditor::outline(m_source.textView()->textStorage().string())
        : DocumentOutline::outline(m_editor.storage().text());
    const std::optional<qsizetype> found
        = HeadingAnchor::find(OutlineItem::titles(headings), fragment);
    if (!found)
        return;
    if (m_isSourceMode)
        m_source.scroll(headings[*found].location);
    else
        m_editor.scroll(headings[*found].location);
}

void EditorViewController::richTextDidChange()
{
    if (m_isSourceMode)
        return;
    scheduleStatistics();
    if (onTextChange)
        onTextChange();
}

void EditorViewController::richSelectionDidChange()
{
    if (!m_isSourceMode && onSelectionChange)
        onSelectionChange();
}

void EditorViewController::sourceTextDidChange()
{
    ++m_sourceEdits;
    scheduleStatistics();
    if (onTextChange)
        onTextChange();
}

void EditorViewController::sourceStorageDidEdit(const TextStorageEdit& edit)
{
    if (!edit.mask.testFlag(TextEditFlag::Characters))
        return;
    // Both read only near the edit: the counts the chunks it touched, the headings the lines from
    // the one before the edit's through the one at its end and a character more, within a bounded
    // stretch and a character more when those lines are longer. A view from the text's start
    // would join the text's chunks up to the caret, and looking for the end of the line at the
    // edit's end without a bound would walk the whole of a very long line.
    const AttributedString& text = m_source.textView()->textStorage().text();
    const int oldLength = edit.range.length - edit.changeInLength;
    m_sourceCounts.edit(text, edit.range.location, oldLength, edit.range.length);
    const int from = edit.range.location == 0
        ? 0
        : text.paragraphRange({ edit.range.location - 1, 0 }).location;
    const int limit = int(std::min<qint64>(
        text.length(), qint64(from) + SourceOutline::kLongestEdit + edit.range.length + 1));
    const int through = lineEndAfterEdit(text, edit.range.end(), limit);
    m_sourceOutline.edit(text.string(TextRange { from, through - from }), from, edit.range.location,
        oldLength, edit.range.length);
    ++m_sourceTextEdits;
}

void EditorViewController::richStorageDidEdit(const TextStorageEdit& edit)
{
    m_richCounts.edit(m_editor.storage().text(), edit.range.location,
        edit.range.length - edit.changeInLength, edit.range.length);
    // A restyle may make a block one the counts leave out, or no longer.
    if (!m_isSourceMode && !edit.mask.testFlag(TextEditFlag::Characters))
        scheduleStatistics();
}

void EditorViewController::showActiveEditor()
{
    QWidget* shown = m_isSourceMode ? m_source.scrollView() : m_editor.textView();
    QWidget* hidden
        = m_isSourceMode ? static_cast<QWidget*>(m_editor.textView()) : m_source.scrollView();
    shown->setVisible(true);
    // The focus goes straight to the editor shown: hiding the one that holds it would first pass
    // it along the focus chain, to whatever widget comes next.
    if (QWidget* focus = QApplication::focusWidget();
        focus && (focus == hidden || hidden->isAncestorOf(focus)))
        focusText();
    hidden->setVisible(false);
    m_statusBar->sourceButton()->setActive(m_isSourceMode);
}

void EditorViewController::load(const QString& markdown, const std::optional<QUrl>& baseURL,
    std::optional<MarkdownImporter::Result> prepared, StartMode start)
{
    ++m_modeChangeID;
    const int before = revision();
    if (start == StartMode::Source || m_isSourceMode) {
        // The rich editor stays blank until source mode is left: a large text is never imported.
        m_editor.load(QString(), baseURL);
        m_source.setText(markdown);
        m_richNeedsLoad = true;
        m_isSourceMode = true;
        showActiveEditor();
    } else {
        m_editor.load(markdown, baseURL, std::move(prepared));
        m_richNeedsLoad = false;
    }
    finishLoad(before);
}

void EditorViewController::loadEmpty(const std::optional<QUrl>& baseURL)
{
    ++m_modeChangeID;
    const int before = revision();
    m_editor.load(QString(), baseURL);
    if (m_isSourceMode)
        m_source.setText(QString());
    m_richNeedsLoad = false;
    finishLoad(before);
}

void EditorViewController::finishLoad(int before)
{
    m_revisionOffset = before + 1 - m_editor.revision();
    m_sourceEdits = 0;
    refreshStatistics();
}

void EditorViewController::reload(const QString& markdown, const std::optional<QUrl>& baseURL)
{
    const int caret = activeTextView()->selectedRange().location;
    const QPoint origin(activeTextView()->horizontalScrollBar()->value(),
        activeTextView()->verticalScrollBar()->value());
    load(markdown, baseURL, std::nullopt, StartMode::Rich);
    TextView* view = activeTextView();
    const int length = view->textStorage().length();
    // The rich text always ends in a paragraph break the caret cannot pass.
    const int limit = std::max(0, m_isSourceMode ? length : length - 1);
    view->setSelectedRange(TextRange { std::min(limit, caret), 0 });
    view->horizontalScrollBar()->setValue(origin.x());
    view->verticalScrollBar()->setValue(origin.y());
}

void EditorViewController::setOpening(bool opening)
{
    m_opening = opening;
    applyEditable();
    if (opening)
        showBanner(L(QStringLiteral("banner.opening")), {});
    else
        hideBanner();
}

void EditorViewController::applyEditable()
{
    const bool editable = !m_opening && !m_waitingToDraw;
    m_editor.textView()->setEditable(editable);
    m_source.textView()->setEditable(editable);
}

// A timer, unlike a queued call, lets input and other timers in first; the pane repaints whole
// when it is let go.
void EditorViewController::drawAfterIdle()
{
    if (!updatesEnabled())
        return;
    setUpdatesEnabled(false);
    m_waitingToDraw = true;
    applyEditable();
    auto* release = new QTimer(this);
    release->setSingleShot(true);
    connect(release, &QTimer::timeout, this, [this, release] {
        setUpdatesEnabled(true);
        repaint();
        m_waitingToDraw = false;
        applyEditable();
        release->deleteLater();
    });
    release->start(0);
}

// After a banner's button the keys go back to the text; a button's own sheet hands them back
// there when it closes.
void EditorViewController::showBanner(
    const QString& message, const QList<NoticeBanner::Action>& actions)
{
    QList<NoticeBanner::Action> returning;
    for (const NoticeBanner::Action& action : actions) {
        returning.append({ action.title, [self = QPointer(this), handler = action.handler] {
                              if (handler)
                                  handler();
                              if (self)
                                  self->focusText();
                          } });
    }
    m_banner->configure(message, returning);
    m_banner->setFixedHeight(kBannerHeight);
    m_banner->show();
}

void EditorViewController::hideBanner()
{
    // A hidden button would hand the focus to the next widget in the chain, anywhere in the window.
    if (QWidget* focus = window()->focusWidget(); focus && m_banner->isAncestorOf(focus))
        focusText();
    m_banner->setFixedHeight(0);
    m_banner->hide();
}

void EditorViewController::focusText()
{
    TextView* view = activeTextView();
    if (view->isVisible() && view->window() == window())
        view->setFocus(Qt::OtherFocusReason);
}

bool EditorViewController::isBannerShown() const
{
    return !m_banner->isHidden();
}

void EditorViewController::scheduleStatistics()
{
    m_statisticsTimer.start(m_statisticsPacing.delay(kStatisticsDelayMs));
}

void EditorViewController::refreshStatistics()
{
    m_statisticsTimer.stop();
    if (m_statisticsRun.deferWhileRunning())
        return;
    if (m_isSourceMode)
        countSourceStatistics();
    else
        countRichStatistics();
}

// Only the chunks edited since the last count are read: in place when they are few, else on a
// worker over a snapshot. A chunk edited while the worker counts is not taken from its result.
void EditorViewController::countSourceStatistics()
{
    if (m_sourceCounts.uncountedLength() <= kCountInPlaceLength) {
        const std::int64_t began = PacedDelay::threadNanoseconds();
        // Read each uncounted chunk alone: a read of the whole text would join the text's
        // chunks and close the gap that typing keeps open at the caret.
        const std::vector<ChunkedTextStatistics::Stretch> stretches = m_sourceCounts.uncounted();
        const AttributedString& text = m_source.textView()->textStorage().text();
        m_sourceCounts.adopt(ChunkedTextStatistics::count(stretches,
            [&](TextRange piece) { return DocumentOutline::pieceStatistics(text.string(piece)); }));
        m_statisticsPacing.ran(PacedDelay::threadNanoseconds() - began);
        if (const std::optional<TextStatistics> statistics = m_sourceCounts.statistics())
            showStatistics(*statistics);
        return;
    }
    m_statisticsRun.start();
    textAnalysisQueue().async([self = QPointer(this), snapshot = m_source.sharedSnapshot(),
                                  stretches = m_sourceCounts.uncounted()] {
        const std::int64_t began = PacedDelay::threadNanoseconds();
        std::vector<ChunkedTextStatistics::Counted> counted
            = ChunkedTextStatistics::count(stretches, [&](TextRange piece) {
                  return DocumentOutline::pieceStatistics(snapshot->read(piece));
              });
        runOnMain([self, counted = std::move(counted),
                      cost = PacedDelay::threadNanoseconds() - began]() mutable {
            if (self)
                self->adoptWorkerCounts(self->m_sourceCounts, std::move(counted), cost);
        });
    });
}

// A count made on the worker: its cost paces the next one, and the status bar shows it while its
// mode is still the one shown.
void EditorViewController::adoptWorkerCounts(ChunkedTextStatistics& counts,
    std::vector<ChunkedTextStatistics::Counted> counted, std::int64_t cost)
{
    m_statisticsPacing.ran(cost);
    const bool again = m_statisticsRun.finish();
    counts.adopt(std::move(counted));
    const std::optional<TextStatistics> statistics = counts.statistics();
    if (statistics && m_isSourceMode == (&counts == &m_sourceCounts))
        showStatistics(*statistics);
    if (again)
        refreshStatistics();
}

// As in source mode, only the chunks edited since the last count are read.
void EditorViewController::countRichStatistics()
{
    const AttributedString& text = m_editor.storage().text();
    if (m_richCounts.uncountedLength() <= kCountInPlaceLength) {
        const std::int64_t began = PacedDelay::threadNanoseconds();
        m_richCounts.adopt(ChunkedTextStatistics::count(m_richCounts.uncounted(),
            [&](TextRange piece) { return DocumentOutline::pieceStatistics(text, piece); }));
        m_statisticsPacing.ran(PacedDelay::threadNanoseconds() - began);
        if (const std::optional<TextStatistics> statistics = m_richCounts.statistics())
            showStatistics(*statistics);
        return;
    }
    m_statisticsRun.start();
    textAnalysisQueue().async([self = QPointer(this), snapshot = AttributedString(text),
                                  stretches = m_richCounts.uncounted()] {
        const std::int64_t began = PacedDelay::threadNanoseconds();
        std::vector<ChunkedTextStatistics::Counted> counted
            = ChunkedTextStatistics::count(stretches,
                [&](TextRange piece) { return DocumentOutline::pieceStatistics(snapshot, piece); });
        runOnMain([self, counted = std::move(counted),
                      cost = PacedDelay::threadNanoseconds() - began]() mutable {
            if (self)
                self->adoptWorkerCounts(self->m_richCounts, std::move(counted), cost);
        });
    });
}

void EditorViewController::showStatistics(TextStatistics statistics)
{
    m_statusBar->setStatistics(statistics.characters, statistics.words);
}

std::function<QString()> EditorViewController::markdownSnapshot()
{
    if (m_isSourceMode)
        return m_source.snapshot();
    return m_editor.markdownSnapshot();
}

std::function<TextPieces()> EditorViewController::markdownPieces()
{
    if (m_isSourceMode)
        return m_source.snapshotPieces();
    return m_editor.markdownPieces();
}

SourceOutline* EditorViewController::followedOutline()
{
    return m_isSourceMode && m_sourceOutline.isKnown() ? &m_sourceOutline : nullptr;
}

std::function<QList<OutlineItem>()> EditorViewController::outlineSnapshot()
{
    if (m_isSourceMode && m_sourceOutline.isKnown())
        return [items = m_sourceOutline.items()] { return items; };
    if (m_isSourceMode) {
        // The whole read is kept for the edits that follow, unless one came first.
        return [text = m_source.snapshot(), self = QPointer(this), edits = m_sourceTextEdits] {
            SourceOutline::Scan scan = SourceOutline::scan(text());
            QList<OutlineItem> items = scan.items;
            runOnMain([self, edits, scan = std::move(scan)]() mutable {
                if (self && self->m_sourceTextEdits == edits)
                    self->m_sourceOutline.adopt(std::move(scan));
            });
            return items;
        };
    }
    return [text = m_editor.storage().text()] { return DocumentOutline::outline(text); };
}

} // namespace wendroft
