/*
 * Fills the outline panel by one of two routes. If the pane follows its headings edit by edit,
 * they are passed on at once on the calling thread; otherwise a snapshot is evaluated on a serial
 * queue and the result is posted back to the main thread. That result is used only if the pane,
 * its revision and its mode are still the ones it was made for and the outline is shown. The cost
 * of both routes feeds the pacing of refreshes after typing.
 */
#include "Workspace/OutlineRefresher.h"

#include "Navigation/OutlineViewController.h"
#include "Navigation/SourceOutline.h"
#include "Platform/Text/TextView.h"
#include "Support/Dispatch.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WindowHost.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace wendroft {
namespace {

SerialQueue& outlineQueue()
{
    static SerialQueue queue(QStringLiteral("wendroft.outline"));
    return queue;
}

} // namespace

OutlineRefresher::OutlineRefresher(
    WindowHost& host, OutlineViewController& outline, std::function<bool()> shown)
    : m_host(host)
    , m_outline(outline)
    , m_shown(std::move(shown))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kTypingPauseMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(); });
}

int OutlineRefresher::caretLocation() const
{
    return m_host.current().editorVC().activeTextView()->selectedRange().location;
}

void OutlineRefresher::selectionDidChange()
{
    if (m_shown())
        m_outline.highlight(caretLocation());
}

void OutlineRefresher::scheduleRefresh()
{
    // Starting a running timer restarts it, so the refresh waits for a pause in typing.
    if (m_shown())
        m_timer.start(m_pacing.delay(kTypingPauseMs));
}

void OutlineRefresher::refresh()
{
    m_timer.stop();
    if (!m_shown())
        return;
    if (m_run.deferWhileRunning())
        return;
    if (SourceOutline* followed = m_host.current().editorVC().followedOutline()) {
        handOver(m_host.current().editorVC(), *followed);
        return;
    }
    // Pane, revision and mode identify the state the snapshot belongs to; they are compared when
    // the result arrives.
    QPointer<EditorViewController> pane = &m_host.current().editorVC();
    const int revision = pane->revision();
    const bool sourceMode = pane->isSourceMode();
    std::function<QList<OutlineItem>()> snapshot = pane->outlineSnapshot();
    m_run.start();
    outlineQueue().async(
        [self = QPointer(this), pane, revision, sourceMode, snapshot = std::move(snapshot)] {
            const std::int64_t began = PacedDelay::threadNanoseconds();
            QList<OutlineItem> items = snapshot();
            // The cost in the capture is computed on the queue's thread before the call is posted,
            // so waiting for the main thread does not count.
            QMetaObject::invokeMethod(
                qApp,
                [self, pane, revision, sourceMode, items = std::move(items),
                    cost = PacedDelay::threadNanoseconds() - began] {
                    if (!self)
                        return;
                    self->m_pacing.ran(cost);
                    // Finishing comes before the staleness test, as a discarded result must end
                    // the run too.
                    const bool again = self->m_run.finish();
                    if (pane && pane == self->m_host.current().residentEditor.get()
                        && pane->revision() == revision && pane->isSourceMode() == sourceMode
                        && self->m_shown()) {
                        // The panel now holds a list from the background, so the next followed
                        // headings must be handed over in full.
                        self->m_handedOverPane = nullptr;
                        self->m_outline.update(items);
                        self->m_outline.highlight(self->caretLocation());
                    }
                    if (again)
                        self->refresh();
                },
                Qt::QueuedConnection);
        });
}

void OutlineRefresher::handOver(EditorViewController& pane, SourceOutline& headings)
{
    const std::int64_t began = PacedDelay::threadNanoseconds();
    // A change fits only the list it was made from: the same pane, at the generation noted at the
    // last hand-over.
    if (m_handedOverPane == &pane && m_handedOverGeneration == headings.generation()) {
        m_outline.apply(headings.takeChange());
    } else {
        // The full list already contains the pending change; left in place, it would be applied a
        // second time.
        headings.takeChange();
        m_outline.update(headings.items());
    }
    m_handedOverPane = &pane;
    m_handedOverGeneration = headings.generation();
    m_pacing.ran(PacedDelay::threadNanoseconds() - began);
    m_outline.highlight(caretLocation());
}

} // namespace wendroft
