/*
 * Renders diagrams one at a time on a reusable page and caches the output of finished requests,
 * failures included. render() answers from the cache or records who is interested and queues the
 * request by priority; pump() starts the next one under a timeout, and finish() stores the output,
 * tells owners and then waiters, and pumps again. Each attempt has a generation number, by which
 * late callbacks of an abandoned attempt are recognised and ignored. Requests nobody waits for any
 * longer are dropped from the queue or stopped while running.
 */
#include "Editor/Layout/DiagramRenderer.h"

#include "Editor/Layout/ProcessRenderPage.h"
#include "Editor/Layout/RenderClock.h"
#include "Editor/Layout/RenderPage.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"
#include "Support/WorkCancellation.h"

#include <QCoreApplication>

namespace wendroft {
namespace {

void deletePageLater(RenderPage* page)
{
    // Pages are dropped from inside their own signals and script callbacks.
    if (page)
        page->deleteLater();
}

} // namespace

DiagramRenderer::DiagramRenderer()
    : DiagramRenderer(
        std::make_unique<ProcessRenderPageFactory>(), std::make_unique<TimerRenderClock>())
{ }

DiagramRenderer::DiagramRenderer(
    std::unique_ptr<RenderPageFactory> pages, std::unique_ptr<RenderClock> clock)
    : m_pages(std::move(pages))
    , m_clock(std::move(clock))
    , m_page(nullptr, &deletePageLater)
{ }

DiagramRenderer::~DiagramRenderer()
{
    shutDown();
}

// Can run twice, at aboutToQuit and again from the destructor: each step accepts state that is
// already cleared. The flag keeps pump() from starting anything afterwards.
void DiagramRenderer::shutDown()
{
    m_shutDown = true;
    cancelTimeout();
    if (m_idleTimeout) {
        m_idleTimeout->cancel();
        m_idleTimeout.reset();
    }
    m_pageWaiters.clear();
    if (m_page) {
        // Not from inside one of the page's own callbacks here, so it can go at once.
        m_page->disconnect(this);
        m_page->stop();
        // release() takes the page away from its deleteLater deleter, which would leave the
        // deletion to an event loop that may no longer run.
        delete m_page.release();
    }
    m_pageReady = false;
}

DiagramRenderer& DiagramRenderer::shared()
{
    // The QPointer becomes null when the application deletes its child, so a later call creates a
    // new renderer instead of returning a dangling one.
    static QPointer<DiagramRenderer> instance;
    if (!instance) {
        instance = new DiagramRenderer;
        instance->setParent(QCoreApplication::instance());
        // The web engine shuts down with the event loop, before the application's children go.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, instance,
            &DiagramRenderer::shutDown);
    }
    return *instance;
}

std::optional<DiagramRenderer::Output> DiagramRenderer::cached(const Request& request) const
{
    const auto it = m_cache.constFind(request);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return it->output;
}

void DiagramRenderer::render(const Request& request, Priority priority, DiagramRenderOwner* owner,
    const QUuid& waiterID, Completion completion)
{
    // On a cache hit just the completion is answered; the owner gets no diagramDidRender().
    if (const auto output = cached(request)) {
        if (completion)
            runOnMain(
                [completion = std::move(completion), output = *output] { completion(output); });
        return;
    }
    // Interest is recorded before looking at the queues, so a request that is already running or
    // queued gains a listener instead of being rendered twice.
    if (owner)
        m_subscribers[request].insert(owner, QPointer<DiagramRenderOwner>(owner));
    if (completion)
        m_waiters[request].insert(waiterID, std::move(completion));

    // A lower value is more urgent, since pump() scans the queues from index 0.
    const int wanted = static_cast<int>(priority);
    if (m_current == request) {
        // Decides only where the request goes back if its attempt is retried.
        if (wanted < static_cast<int>(m_currentPriority))
            m_currentPriority = priority;
        return;
    }
    if (const auto queued = m_queued.constFind(request); queued != m_queued.constEnd()) {
        const int from = *queued;
        // A queued request can move up but not down: queued at 1 and wanted at 0, it goes to the
        // back of queue 0, while the reverse changes nothing.
        if (wanted < from) {
            std::erase(m_queues[from], request);
            m_queues[wanted].push_back(request);
            m_queued[request] = wanted;
            pump();
        }
        return;
    }
    // The limit counts waiting requests over all priorities; the running one has already left
    // m_queued.
    if (m_queued.size() < kMaxQueued) {
        m_queues[wanted].push_back(request);
        m_queued.insert(request, wanted);
        pump();
        return;
    }

    // Too much waiting already. This is back-pressure, not a verdict on the request: nothing is
    // cached and the owner is not told, so the next time its diagram is drawn it asks again.
    const Output failure = Output::failure(L(QStringLiteral("diagram.error.queue")));
    const QHash<QUuid, Completion> waiters = m_waiters.take(request);
    m_subscribers.remove(request);
    for (const Completion& waiter : waiters)
        runOnMain([waiter, failure] { waiter(failure); });
}

// Withdraws one owner's interest. A request that another owner or a waiter still wants carries on.
void DiagramRenderer::cancel(DiagramRenderOwner* owner, const QList<Request>& requests)
{
    for (const Request& request : requests) {
        const auto subscribers = m_subscribers.find(request);
        if (subscribers != m_subscribers.end()) {
            subscribers->remove(owner);
            if (subscribers->isEmpty())
                m_subscribers.erase(subscribers);
        }
        removeUnobserved(request);
    }
}

void DiagramRenderer::PendingResult::cancel()
{
    // The captures are copies, so the handle itself may be gone by the time this runs. A handle
    // answered from the cache has no request set, and cancelling it does nothing.
    runOnMain([renderer = m_renderer, request = m_request, waiterID = m_waiterID] {
        if (!renderer || !request)
            return;
        const auto waiters = renderer->m_waiters.find(*request);
        if (waiters == renderer->m_waiters.end())
            return; // the output was delivered first
        // take() gives an empty completion when the ID is no longer there, so a second cancel ends
        // here. Removing the waiter before calling it also keeps finish() from answering it again.
        const Completion waiter = waiters->take(waiterID);
        if (!waiter)
            return;
        // removeUnobserved() looks just for the key, so an empty entry left behind would count as
        // interest and keep the request alive.
        if (waiters->isEmpty())
            renderer->m_waiters.erase(waiters);
        renderer->removeUnobserved(*request);
        waiter(Output::failure(L(QStringLiteral("export.cancelled"))));
    });
}

// A cached output reaches the completion before this returns, so the completion must not rely on
// the caller already holding the handle. Otherwise the request is queued as urgent under a new
// waiter ID, which cancel() uses to find it.
std::shared_ptr<DiagramRenderer::PendingResult> DiagramRenderer::result(
    const Request& request, Completion completion)
{
    auto pending = std::make_shared<PendingResult>();
    if (const auto output = cached(request)) {
        completion(*output);
        return pending;
    }
    pending->m_renderer = this;
    pending->m_request = request;
    pending->m_waiterID = QUuid::createUuid();
    render(request, Priority::Urgent, nullptr, pending->m_waiterID, std::move(completion));
    return pending;
}

void DiagramRenderer::cacheOutput(const Output& output, const Request& request, qint64 bytes)
{
    qint64 charge = bytes + request.source.toUtf8().size();
    if (output.markup)
        charge += output.markup->toUtf8().size();
    // The minimum makes small entries, such as failures with no bytes, count towards the limit
    // too.
    charge = std::max(charge, kMinimumCharge);
    m_cache.insert(request, Cached { output, charge });
    m_cacheBytes += charge;
    // Entries leave in the order they were stored, however recently they were read. With a limit
    // of 100, charges of 60, 30 and 40 add up to 130, so the first goes and 70 remain.
    m_order.push_back(request);
    // The newest entry always stays, however large.
    while (m_cacheBytes > kCacheLimit && m_order.size() >= 2) {
        const Request oldest = m_order.front();
        m_order.pop_front();
        if (const auto it = m_cache.find(oldest); it != m_cache.end()) {
            m_cacheBytes -= it->bytes;
            m_cache.erase(it);
        }
    }
}

void DiagramRenderer::pump()
{
    // One attempt runs at a time; whatever ends it clears m_running and pumps again.
    if (m_running || m_shutDown)
        return;
    for (int index = 0; index < static_cast<int>(m_queues.size()); ++index) {
        if (m_queues[index].empty())
            continue;
        // Otherwise the idle timer could take the page away in the middle of the new attempt.
        if (m_idleTimeout) {
            m_idleTimeout->cancel();
            m_idleTimeout.reset();
        }
        m_running = true;
        m_currentPriority = static_cast<Priority>(index);
        const Request request = m_queues[index].front();
        m_queues[index].pop_front();
        m_queued.remove(request);
        m_current = request;
        const int generation = ++m_generation;

        QPointer<DiagramRenderer> self(this);
        cancelTimeout();
        // Set before the page is asked for, so a page that does not become ready also ends the
        // attempt. A timeout fails the request at once, without the retry a page failure gets.
        m_timeout = m_clock->schedule(kPhaseTimeoutMs, [self, generation, request] {
            if (!self || !self->isAttempt(generation))
                return;
            self->m_pageWaiters.clear();
            self->resetPage();
            self->failWithKey(request, "diagram.error.timeout");
        });
        ensurePage([self, generation, request](const RenderPageFactory::Readiness& readiness) {
            if (!self || !self->isAttempt(generation))
                return;
            if (readiness && self->m_page)
                self->execute(request, generation);
            else
                self->retryOrFail(request,
                    readiness ? L(QStringLiteral("diagram.error.page")) : readiness.error());
        });
        return;
    }
    // Reached when the queues are empty: the page is kept for a while in case another request
    // follows, then dropped. Clearing the handle in the callback lets a later idle period set a
    // new timer.
    if (m_page && !m_idleTimeout) {
        QPointer<DiagramRenderer> self(this);
        m_idleTimeout = m_clock->schedule(kIdleTimeoutMs, [self] {
            if (!self)
                return;
            self->m_idleTimeout.reset();
            self->resetPage();
        });
    }
}

void DiagramRenderer::finish(const Request& request, const Output& output, qint64 bytes)
{
    cancelTimeout();
    m_retried.remove(request);
    // Stored before anyone is told, so an owner that redraws in its callback finds the output in
    // the cache.
    cacheOutput(output, request, bytes);
    m_running = false;
    m_current.reset();
    // Both lists are taken out and the running state is cleared before the callbacks, which may
    // therefore call render() or cancel() again. If one of them starts the next attempt, the
    // pump() at the end returns without effect.
    const QHash<QUuid, Completion> waiters = m_waiters.take(request);
    const auto subscribers = m_subscribers.take(request);
    for (const QPointer<DiagramRenderOwner>& editor : subscribers) {
        // An earlier callback may have destroyed this owner.
        if (editor)
            editor->diagramDidRender(request);
    }
    for (const Completion& waiter : waiters)
        waiter(output);
    pump();
}

void DiagramRenderer::failWithKey(const Request& request, const char* key)
{
    finish(request, Output::failure(L(QString::fromLatin1(key))), 0);
}

// Gives a request one more attempt: the first failure marks it in m_retried and puts it back, the
// second finishes it with the message. finish() removes the mark.
void DiagramRenderer::retryOrFail(const Request& request, const QString& message)
{
    if (m_retried.contains(request)) {
        finish(request, Output::failure(message), 0);
        return;
    }
    m_retried.insert(request);
    cancelTimeout();
    resetPage(); // the next attempt starts on a new page
    m_running = false;
    m_current.reset();
    const int index = static_cast<int>(m_currentPriority);
    // At the front it runs before others of its priority, though a more urgent queue is still
    // served first.
    m_queues[index].push_front(request);
    m_queued.insert(request, index);
    pump();
}

// Callers must already have erased emptied subscriber and waiter entries. Nobody is left to tell,
// so a queued request just disappears, while a running one is stopped and the next is started.
void DiagramRenderer::removeUnobserved(const Request& request)
{
    if (m_subscribers.contains(request) || m_waiters.contains(request))
        return;
    if (const auto queued = m_queued.find(request); queued != m_queued.end()) {
        std::erase(m_queues[*queued], request);
        m_queued.erase(queued);
        return;
    }
    if (m_current != request)
        return;
    // Abandoned: not cached, and every callback of the attempt is now stale.
    cancelTimeout();
    m_retried.remove(request);
    ++m_generation;
    m_running = false;
    m_current.reset();
    m_pageWaiters.clear();
    resetPage(); // the page may still be busy with the abandoned script
    pump();
}

void DiagramRenderer::resetPage()
{
    if (m_page) {
        // Disconnected first, so that nothing stop() emits comes back into the renderer.
        m_page->disconnect(this);
        m_page->stop();
        m_page.reset();
    }
    m_pageReady = false;
}

void DiagramRenderer::cancelTimeout()
{
    if (m_timeout) {
        m_timeout->cancel();
        m_timeout.reset();
    }
}

} // namespace wendroft
