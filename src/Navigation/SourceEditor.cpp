#include "Navigation/SourceEditor.h"

#include "Navigation/SourceOutline.h"
#include "Navigation/SourceTextView.h"
#include "Platform/Text/AttributedStringBuilder.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Widgets/FindBar.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"

#include <QScrollBar>

#include <cmath>

namespace wendroft {

namespace {

// How far below the top of the view scroll(location) puts the line.
constexpr qreal kScrollMargin = 80;
// Layouts of the lines above the target at most, each making their estimated heights exact.
constexpr int kScrollLayoutRounds = 4;
// How often and how long a loaded text still shared with its first readers is asked to narrow.
constexpr int kNarrowingRetryMs = 50;
constexpr int kNarrowingAttempts = 100;

} // namespace

SourceEditor::SourceEditor(QObject* parent)
    : QObject(parent)
    , m_undo(m_storage)
{
    m_layoutManager.setTextContainer(&m_container);
    m_layoutManager.setTextStorage(&m_storage);
    m_undo.setLevelsOfUndo(kUndoLevels);
    m_textView = new SourceTextView(m_storage, m_layoutManager, m_container);
    m_textView->undoRecording().setManager(&m_undo);
    m_textView->setAccessibleName(L(QStringLiteral("source.accessibility")));
    new FindBar(*m_textView);
    m_textView->updateInsets();

    m_styleTimer.setSingleShot(true);
    m_styleTimer.setInterval(kRestyleDelay);
    connect(&m_styleTimer, &QTimer::timeout, this, &SourceEditor::styleTimerFired);
    connect(m_textView, &TextView::textChanged, this, &SourceEditor::textDidChange);
    connect(m_textView, &TextView::selectionChanged, this, &SourceEditor::selectionDidChange);
    connect(&m_storage, &TextStorage::didProcessEditing, this, &SourceEditor::trackEdit);
}

SourceEditor::~SourceEditor()
{
    delete m_textView;
    m_layoutManager.setTextStorage(nullptr);
}

QAbstractScrollArea* SourceEditor::scrollView() const
{
    return m_textView;
}

void SourceEditor::setText(const QString& text)
{
    m_isLoading = true;
    m_undo.removeAllActions();
    m_baselineKept = text.size() <= kMaximumCopyAhead;
    m_baseline = m_baselineKept ? text : QString();
    const Attributes base = SourceStyler::baseAttributes(SourceTextView::fontSize());
    // The storage shares the loaded text until the first edit instead of copying it at once.
    AttributedStringBuilder shared;
    shared.append(text, base);
    m_storage.setAttributedString(shared.finished());
    if (text.size() > SourceStyler::kMaxStyledLength) {
        m_textView->typing().set(base);
        m_needsWholeStyle = false;
        m_dirtyRange.reset();
        m_multiline.clear();
    } else {
        m_needsWholeStyle = true;
        restyleNow();
    }
    m_shared.reset();
    m_draftEdits.clear();
    m_draftEditsFollow = false;
    m_draftEditsKnown = true;
    ++m_generation;
    copyLoadedText(text);
    m_textView->setSelection(TextSelection::caret(0));
    m_isLoading = false;
    m_loadedRevision = m_storage.characterRevision();
    m_textView->updateInsets();
    if (!m_baselineKept)
        narrowLoadedText(0, 0);
}

bool SourceEditor::isLoadedText(const QString& text) const
{
    if (m_baselineKept)
        return text == m_baseline;
    return m_storage.characterRevision() == m_loadedRevision && text == m_storage.string();
}

// Once the loader and the first readers of the text (statistics, outline) have let go of it, the
// storage is its only holder and may keep it in half the memory: it is asked again a while until
// then, and narrows a step per turn of the event loop. Once edited, the text stays as it is.
void SourceEditor::narrowLoadedText(int delay, int attempt)
{
    QTimer::singleShot(delay, this, [this, attempt, generation = m_generation] {
        if (m_generation != generation || m_storage.characterRevision() != m_loadedRevision)
            return;
        switch (m_storage.narrowCharacters()) {
        case GapText::Narrowing::Continuing:
            narrowLoadedText(0, attempt);
            break;
        case GapText::Narrowing::Shared:
            if (attempt < kNarrowingAttempts)
                narrowLoadedText(kNarrowingRetryMs, attempt + 1);
            break;
        case GapText::Narrowing::Narrowed:
        case GapText::Narrowing::Unsuitable:
            break;
        }
    });
}

std::function<QString()> SourceEditor::snapshot()
{
    return [snapshot = sharedSnapshot()] { return snapshot->read(); };
}

std::shared_ptr<SourceSnapshot> SourceEditor::sharedSnapshot()
{
    std::shared_ptr<SourceSnapshot> snapshot = m_shared.lock();
    if (!snapshot || m_sharedRevision != m_storage.characterRevision()) {
        snapshot = std::make_shared<SourceSnapshot>(m_storage.text().characters());
        m_shared = snapshot;
        m_sharedRevision = m_storage.characterRevision();
    }
    return snapshot;
}

std::function<TextPieces()> SourceEditor::snapshotPieces()
{
    return [snapshot = sharedSnapshot()] { return snapshot->pieces(); };
}

std::optional<SourceEditor::DraftEdits> SourceEditor::takeDraftEdits()
{
    DraftEdits taken { std::exchange(m_draftEdits, {}), !std::exchange(m_draftEditsFollow, true) };
    if (!std::exchange(m_draftEditsKnown, true))
        return std::nullopt;
    return taken;
}

QList<OutlineItem> SourceEditor::outline(const QString& markdown)
{
    return SourceOutline::scan(markdown).items;
}

SerialQueue& SourceEditor::copyQueue()
{
    static SerialQueue queue(QStringLiteral("wendroft.source-copy"));
    return queue;
}

// The storage shares the loaded text with the baseline and the snapshots, so the first edit would
// copy all of it into fresh memory, a stall on the keystroke. A worker makes that copy instead; it
// is taken in unless the text was edited or loaded again meanwhile.
void SourceEditor::copyLoadedText(const QString& text)
{
    if (text.size() < kMinimumCopyAhead || text.size() > kMaximumCopyAhead)
        return;
    copyQueue().async([text, generation = m_generation, revision = m_storage.characterRevision(),
                          self = QPointer(this)] {
        runOnMain(
            [self, generation, revision, own = TextStorage::privateCharacters(text)]() mutable {
                if (self && self->m_generation == generation
                    && self->m_storage.characterRevision() == revision)
                    self->m_storage.adoptCharacters(std::move(own));
            });
    });
}

void SourceEditor::scroll(int location)
{
    const int length = m_storage.length();
    location = std::clamp(location, 0, length);
    m_textView->setSelection(TextSelection::caret(location));
    if (length == 0)
        return;
    // Only the lines the view will show above the target are laid out, until the target's top
    // stays put: what lies further up keeps its estimated heights, so a jump near the end of a
    // long text neither lays out nor holds every line before it.
    const int target = std::min(location, length - 1);
    qreal top = m_layoutManager.lineFragmentRect(target).top();
    for (int round = 0; round < kScrollLayoutRounds; ++round) {
        m_layoutManager.ensureLayout(
            QRectF(0, top - kScrollMargin, m_container.width(), kScrollMargin));
        const qreal again = m_layoutManager.lineFragmentRect(target).top();
        if (again == top)
            break;
        top = again;
    }
    top += m_textView->textContainerOrigin().y();
    m_textView->verticalScrollBar()->setValue(
        int(std::round(std::max<qreal>(0, top - kScrollMargin))));
    m_textView->setFocus();
}

void SourceEditor::textDidChange()
{
    if (m_isLoading)
        return;
    scheduleRestyle();
    if (onChange)
        onChange();
}

void SourceEditor::selectionDidChange()
{
    if (!m_isLoading && onSelectionChange)
        onSelectionChange();
}

void SourceEditor::scheduleRestyle()
{
    m_styleTimer.start();
}

// A composition is never restyled half-way: the restyle waits until it ends.
void SourceEditor::styleTimerFired()
{
    if (m_textView->composition().isActive())
        m_styleTimer.start();
    else
        restyleNow();
}

void SourceEditor::restyleNow()
{
    m_styleTimer.stop();
    const qreal size = SourceTextView::fontSize();
    if (m_needsWholeStyle
        || (m_dirtyRange && SourceStyler::hasMultilineMarker(m_storage, *m_dirtyRange))) {
        m_multiline = SourceStyler::apply(m_storage, size);
    } else if (m_dirtyRange && m_storage.length() > 0
        && m_storage.length() <= SourceStyler::kMaxStyledLength) {
        restyleLines(*m_dirtyRange, size);
    }
    m_needsWholeStyle = false;
    m_dirtyRange.reset();
    m_textView->typing().set(SourceStyler::baseAttributes(size));
}

// The dirty lines, widened by every recorded block they meet, are reset and styled again; the
// blocks found on the way are not kept (only a whole restyle records them).
void SourceEditor::restyleLines(TextRange dirty, qreal size)
{
    const int length = m_storage.length();
    TextRange scope = m_storage.text().paragraphRange(dirty.clamped(length));
    for (const SourceStyler::Section& section : m_multiline) {
        if (section.range.intersects(scope))
            scope = scope.united(section.range).clamped(length);
    }
    m_storage.beginEditing();
    m_storage.setAttributes(SourceStyler::baseAttributes(size), scope);
    SourceStyler::style(m_storage, size, scope);
    m_storage.endEditing();
}

// Keeps the dirty range and the recorded blocks in step with an edit of characters, and asks
// for a whole restyle when the edit may move where a block ends or crosses the size limit.
void SourceEditor::trackEdit(const TextStorageEdit& edit)
{
    if (!edit.mask.testFlag(TextEditFlag::Characters))
        return;
    logEdit(edit);
    const int length = m_storage.length();
    const int location = edit.range.location;
    const int delta = edit.changeInLength;
    const int newEnd = edit.range.end();
    const int oldEnd = newEnd - delta;
    if (!m_dirtyRange) {
        m_dirtyRange = edit.range;
    } else {
        int end = m_dirtyRange->end();
        if (end >= oldEnd)
            end += delta;
        const int start = std::clamp(std::min(m_dirtyRange->location, location), 0, length);
        end = std::clamp(std::max(end, newEnd), 0, length);
        m_dirtyRange = TextRange { start, std::max(0, end - start) };
    }
    const int oldLength = length - delta;
    if ((oldLength > SourceStyler::kMaxStyledLength) != (length > SourceStyler::kMaxStyledLength))
        m_needsWholeStyle = true;
    if (!m_needsWholeStyle)
        trackSections(location, oldEnd, delta);
}

// The new characters are copied out (never shared), in proportion to the edit.
void SourceEditor::logEdit(const TextStorageEdit& edit)
{
    if (m_isLoading)
        return;
    SourceSnapshot::Edit logged { edit.range.location, edit.range.length - edit.changeInLength,
        m_storage.text().string(edit.range).toString() };
    SourceSnapshot::note(m_draftEdits, std::move(logged));
    if (m_draftEdits.size() > kMaximumDraftEdits) {
        m_draftEdits.clear();
        m_draftEditsKnown = false;
    }
}

void SourceEditor::trackSections(int location, int oldEnd, int delta)
{
    for (SourceStyler::Section& section : m_multiline) {
        if (section.range.end() < location)
            continue;
        if (oldEnd < section.opening.location) {
            section.range.location += delta;
            section.opening.location += delta;
            if (section.closing)
                section.closing->location += delta;
        } else if (location < section.opening.end()) {
            m_needsWholeStyle = true; // the opening line changed
            return;
        } else if (!section.closing) {
            section.range.length += delta;
        } else if (oldEnd >= section.closing->location) {
            m_needsWholeStyle = true; // the closing line changed
            return;
        } else {
            section.range.length += delta;
            section.closing->location += delta;
        }
    }
}

} // namespace wendroft
