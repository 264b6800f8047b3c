/*
 * Stands in for the page, the page factory and the clock that diagram rendering depends on, so a
 * test decides when each answer comes and what it says. The page stores each request together with
 * its callback, and the test calls that callback later. The factory hands pages over to the code
 * under test but keeps weak pointers, through which the test reaches them. The clock collects
 * delayed work and runs it when the test fires that delay. A usual course is to prepare the
 * factory, make a page, let it become ready and then answer its calls.
 */
#pragma once

#include "Editor/Layout/RenderClock.h"
#include "Editor/Layout/RenderPage.h"
#include "Support/Localization.h"
#include "Support/WorkCancellation.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace wendroft::testing {

// A render page whose every answer the test gives by hand.
class FakeRenderPage final : public RenderPage
{
public:
    struct Call
    {
        QString body;
        QVariantMap arguments;
        std::function<void(ScriptResult)> done;
    };
    struct Capture
    {
        QRectF box;
        std::function<void(ImageResult)> done;
    };

    explicit FakeRenderPage(const QSizeF& size)
        : m_size(size)
    { }

    void load(const QUrl& url) override { loaded.push_back(url); }
    void evaluate(const QString& script, std::function<void(const QVariant&)> done) override
    {
        // The script result is adapted to the plain QVariant that this callback takes: a failed
        // result arrives as an invalid QVariant.
        probes.push_back({ script, {}, [done](ScriptResult r) { done(r ? *r : QVariant()); } });
    }
    void callAsync(const QString& body, const QVariantMap& arguments,
        std::function<void(ScriptResult)> done) override
    {
        calls.push_back({ body, arguments, std::move(done) });
    }
    void capture(const QRectF& box, std::function<void(ImageResult)> done) override
    {
        captures.push_back({ box, std::move(done) });
    }
    QSizeF size() const override { return m_size; }
    void resize(const QSizeF& size) override
    {
        m_size = size;
        // Records changes alone; the size given to the constructor is not in the list.
        sizes.push_back(size);
    }
    void stop() override { stopped = true; }

    // Finishes the load and answers the readiness probe.
    void becomeReady(bool ready = true)
    {
        emit loadFinished(true);
        probes.back().done(QVariant(ready));
    }
    void failLoad() { emit loadFinished(false); }
    void crash() { emit processEnded(); }

    std::vector<QUrl> loaded;
    std::vector<Call> probes;
    std::vector<Call> calls;
    std::vector<Capture> captures;
    std::vector<QSizeF> sizes;
    bool stopped = false;

private:
    QSizeF m_size;
};

class FakeRenderPageFactory final : public RenderPageFactory
{
public:
    // Counts each request and answers inside the call. Clearing rulesAvailable beforehand makes
    // the preparation fail with a localised message.
    void prepare(std::function<void(Readiness)> done) override
    {
        ++ruleRequests;
        if (rulesAvailable)
            done({});
        else
            done(std::unexpected(L(QStringLiteral("diagram.error.page"))));
    }
    std::unique_ptr<RenderPage> make(const QSizeF& size) override
    {
        // The caller owns the page. The QPointer kept here turns null when the page is destroyed.
        auto page = std::make_unique<FakeRenderPage>(size);
        pages.emplace_back(page.get());
        return page;
    }

    // Null before the first page is made, and also once the newest page has been destroyed.
    FakeRenderPage* latest() const { return pages.empty() ? nullptr : pages.back().data(); }

    bool rulesAvailable = true;
    int ruleRequests = 0;
    std::vector<QPointer<FakeRenderPage>> pages;
};

// Time moves only when the test fires what is due.
class FakeRenderClock final : public RenderClock
{
public:
    struct Item
    {
        int delayMs;
        std::function<void()> work;
        std::shared_ptr<WorkCancellation> token;
    };

    std::shared_ptr<WorkCancellation> schedule(int delayMs, std::function<void()> work) override
    {
        // The token is shared with the caller, so cancelling it later is seen by pending() and
        // fire(). Nothing runs from here, not even with a delay of 0.
        auto token = std::make_shared<WorkCancellation>();
        items.push_back({ delayMs, std::move(work), token });
        return token;
    }

    int pending(int delayMs) const
    {
        int count = 0;
        for (const Item& item : items)
            count += item.delayMs == delayMs && !item.token->isCancelled();
        return count;
    }

    // Runs every armed item with this delay, as if that much time had passed since each was set.
    void fire(int delayMs)
    {
        // Due items are moved out of the list before any runs. Work that schedules again then adds
        // to the list without disturbing this loop, and waits for another firing even with the
        // same delay.
        std::vector<Item> due;
        std::erase_if(items, [&](Item& item) {
            if (item.delayMs != delayMs)
                return false;
            due.push_back(std::move(item));
            return true;
        });
        for (const Item& item : due) {
            // Tested just before each run, so that one piece of work can cancel a later one in the
            // same firing.
            if (!item.token->isCancelled())
                item.work();
        }
    }

    std::vector<Item> items;
};

} // namespace wendroft::testing
