#pragma once

#include "Editor/Layout/DiagramRenderOwner.h"
#include "Editor/Layout/RenderPage.h"
#include "Editor/Theme/DiagramRenderRequest.h"
#include "Platform/Text/DynamicColor.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wendroft {

class RenderClock;
class WorkCancellation;

// Turns render requests into outputs through one hidden web page, one request at a time: three
// priority queues bounded together, owners (editors, held weakly) and one-shot waiters, a cache
// bounded by bytes and evicted oldest first, a time-out per phase, one retry when the page fails,
// and the page torn down after 30 idle seconds. Main thread only.
class DiagramRenderer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DiagramRenderer)

public:
    using Kind = DiagramRenderKind;
    using Request = DiagramRenderRequest;
    using Priority = DiagramRenderPriority;
    using Output = DiagramRenderOutput;
    using Completion = std::function<void(const Output&)>;

    static constexpr int kMaxQueued = 512;
    static constexpr qint64 kCacheLimit = 32 * 1024 * 1024;
    static constexpr qint64 kMinimumCharge = 1024;
    static constexpr int kPhaseTimeoutMs = 20'000;
    static constexpr int kIdleTimeoutMs = 30'000;
    static constexpr QSizeF kPageSize { 2400, 1600 };

    // Pages in the render helper and real timers.
    DiagramRenderer();
    DiagramRenderer(std::unique_ptr<RenderPageFactory> pages, std::unique_ptr<RenderClock> clock);
    ~DiagramRenderer() override;

    static DiagramRenderer& shared();

    // Drops the page at once and renders nothing more: the web engine is about to go.
    void shutDown();

    std::optional<Output> cached(const Request& request) const;
    void render(const Request& request, Priority priority, DiagramRenderOwner* owner,
        const QUuid& waiterID, Completion completion);
    void cancel(DiagramRenderOwner* owner, const QList<Request>& requests);

    // A render awaited by export code; see result().
    class PendingResult
    {
    public:
        // Any thread. Delivers the "export.cancelled" output unless the output came first.
        void cancel();

    private:
        friend class DiagramRenderer;
        QPointer<DiagramRenderer> m_renderer;
        std::optional<Request> m_request;
        QUuid m_waiterID;
    };
    // Answers from the cache at once, else renders at urgent priority; the completion runs exactly
    // once on the main thread, with the output or with the cancellation's failure.
    std::shared_ptr<PendingResult> result(const Request& request, Completion completion);

    // CSS text of a colour as it looks in the dark or light appearance: "rgba(r,g,b,a)".
    static QString cssColor(const DynamicColor& color, bool dark);

    // For tests: what the page holds and how much the cache is charged.
    bool hasPage() const { return m_page != nullptr; }
    qint64 cacheBytes() const { return m_cacheBytes; }
    qsizetype queuedCount() const { return m_queued.size(); }
    std::optional<Request> current() const { return m_current; }

private:
    struct Cached
    {
        Output output;
        qint64 bytes = 0;
    };

    void cacheOutput(const Output& output, const Request& request, qint64 bytes);
    void pump();
    void finish(const Request& request, const Output& output, qint64 bytes);
    void failWithKey(const Request& request, const char* key);
    void retryOrFail(const Request& request, const QString& message);
    void removeUnobserved(const Request& request);
    void resetPage();
    bool isAttempt(int generation) const { return m_running && m_generation == generation; }
    void cancelTimeout();

    // The page side.
    using PageWaiter = std::function<void(const RenderPageFactory::Readiness&)>;
    void ensurePage(PageWaiter completion);
    void flushPageWaiters(const RenderPageFactory::Readiness& readiness);
    void createPage();
    void pageLoadFinished(RenderPage* page, bool ok);
    void pageProcessEnded(RenderPage* page);
    void execute(const Request& request, int generation);
    void capture(const Request& request, const QVariantMap& result, int generation);

    std::unique_ptr<RenderPageFactory> m_pages;
    std::unique_ptr<RenderClock> m_clock;

    QHash<Request, Cached> m_cache;
    qint64 m_cacheBytes = 0;
    std::deque<Request> m_order;
    QHash<Request, QHash<QUuid, Completion>> m_waiters;
    QHash<Request, QHash<DiagramRenderOwner*, QPointer<DiagramRenderOwner>>> m_subscribers;
    std::shared_ptr<WorkCancellation> m_idleTimeout;
    std::array<std::deque<Request>, 3> m_queues;
    QHash<Request, int> m_queued;
    bool m_running = false;
    Priority m_currentPriority = Priority::Normal;
    std::optional<Request> m_current;
    int m_generation = 0;
    QSet<Request> m_retried;
    std::unique_ptr<RenderPage, void (*)(RenderPage*)> m_page;
    bool m_creatingPage = false;
    bool m_pageReady = false;
    bool m_shutDown = false;
    std::vector<PageWaiter> m_pageWaiters;
    std::shared_ptr<WorkCancellation> m_timeout;
};

} // namespace wendroft
