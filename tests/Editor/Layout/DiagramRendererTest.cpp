/*
 * Plays the web page and the clock by hand, so that the renderer's queue, retries, time-outs,
 * limits and cache can be checked with no browser and no real waiting. A test asks for a render,
 * makes the fake page ready, answers its script call and then its capture; the call exists once
 * the page is ready, the capture once the script has answered with a usable box. Outputs gather in
 * the fixture's list, owner notices in a recording owner. Cached answers to render() and refusals
 * are posted, so a test must flush events before looking for them.
 */
#include "Editor/Layout/DiagramRenderer.h"

#include "Appearance/Palette.h"
#include "FakeRenderPage.h"
#include "Support/Drain.h"
#include "Support/Localization.h"
#include "Support/QtPrinters.h"

#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using testing::FakeRenderClock;
using testing::FakeRenderPage;
using testing::FakeRenderPageFactory;
using Request = DiagramRenderer::Request;
using Output = DiagramRenderer::Output;
using Priority = DiagramRenderer::Priority;

// An owner is told which request has finished, not what came out of it, so this keeps the requests
// in the order they were reported; the output itself is read from the renderer's cache.
class RecordingOwner final : public DiagramRenderOwner
{
public:
    void diagramDidRender(const DiagramRenderRequest& request) override { told.push_back(request); }
    std::vector<Request> told;
};

Request mermaid(const QString& source)
{
    return Request(DiagramRenderer::Kind::mermaid(), source, false, 0);
}

QVariantMap box(double x, double y, double width, double height)
{
    return { { QStringLiteral("x"), x }, { QStringLiteral("y"), y },
        { QStringLiteral("width"), width }, { QStringLiteral("height"), height } };
}

// Four bytes a pixel, which the cache test's sums depend on: 2048 by 1000 makes 8,192,000 bytes.
// QImage leaves a new image's memory unset, so the fill gives it known contents.
QImage pixels(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

class DiagramRendererTest : public ::testing::Test
{
protected:
    DiagramRendererTest()
    {
        auto pages = std::make_unique<FakeRenderPageFactory>();
        auto clock = std::make_unique<FakeRenderClock>();
        // The raw pointers have to be taken before the moves, which leave both unique_ptrs empty.
        // The renderer owns the two fakes from then on, so these pointers do not keep them alive.
        m_pages = pages.get();
        m_clock = clock.get();
        m_renderer = std::make_unique<DiagramRenderer>(std::move(pages), std::move(clock));
    }

    // Looked up afresh at every use, because a retry, a time-out or an aborted render puts a new
    // page in place of the old one. A test that needs the replaced page must hold its own pointer
    // to it.
    FakeRenderPage* page() const { return m_pages->latest(); }

    // Asks with a waiter that records what it receives.
    void ask(const Request& request, Priority priority = Priority::Urgent,
        DiagramRenderOwner* owner = nullptr)
    {
        m_renderer->render(request, priority, owner, QUuid::createUuid(),
            [this, request](const Output& output) { m_delivered.emplace_back(request, output); });
    }

    // Answers the running attempt's script with a box, then its capture with an image.
    void complete(const QVariantMap& result = box(0, 0, 40, 20), const QImage& image = pixels(4, 2))
    {
        // Held in a variable so that script and capture are answered on the same page. A failed
        // assertion here leaves only this helper; the test that called it carries on.
        FakeRenderPage* p = page();
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(p->calls.empty());
        // One request runs at a time, so the last call belongs to it. The renderer asks for the
        // capture before done() returns, which is why the next line can look for it with no event
        // loop.
        p->calls.back().done(QVariant(result));
        ASSERT_FALSE(p->captures.empty());
        // When this returns, the render is finished and the next queued request, if there is one,
        // has already put its own call on the page.
        p->captures.back().done(image);
    }

    std::optional<Output> deliveredFor(const Request& request) const
    {
        for (const auto& [r, output] : m_delivered) {
            if (r == request)
                return output;
        }
        return std::nullopt;
    }

    FakeRenderPageFactory* m_pages = nullptr;
    FakeRenderClock* m_clock = nullptr;
    std::unique_ptr<DiagramRenderer> m_renderer;
    std::vector<std::pair<Request, Output>> m_delivered;
};

TEST_F(DiagramRendererTest, MathRenderIsCapturedWithItsMarginAndCached)
{
    RecordingOwner owner;
    const Request request(DiagramRenderer::Kind::math(false), QStringLiteral("x^2"), true, 16);
    ask(request, Priority::Urgent, &owner);
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->loaded.at(0), QUrl(QStringLiteral("wendroft-drawio://preview/render.html")));
    page()->becomeReady();

    ASSERT_EQ(page()->calls.size(), 1u);
    const FakeRenderPage::Call& call = page()->calls[0];
    EXPECT_EQ(call.body,
        QStringLiteral("return await window.renderMath(source, display, color, fontSize);"));
    EXPECT_EQ(call.arguments.value(QStringLiteral("display")), QVariant(false));
    // The request carries no colour of its own, so the palette's text colour stands in, in its
    // dark form because the request is dark.
    EXPECT_EQ(call.arguments.value(QStringLiteral("color")).toString(),
        DiagramRenderer::cssColor(*Palette::textPrimary(), true));
    EXPECT_EQ(call.arguments.value(QStringLiteral("fontSize")), QVariant(16.0));

    // A formula's box grows by one point on each side before the capture: 30 by 12 at (10, 20)
    // becomes 32 by 14 at (9, 19). The baseline is measured from the top, so the extra point above
    // moves it from 9 to 10.
    QVariantMap result = box(10, 20, 30, 12);
    result.insert(QStringLiteral("baseline"), 9);
    result.insert(QStringLiteral("html"), QStringLiteral("<span>x</span>"));
    page()->calls[0].done(QVariant(result));
    ASSERT_EQ(page()->captures.size(), 1u);
    EXPECT_EQ(page()->captures[0].box, QRectF(9, 19, 32, 14));
    page()->captures[0].done(pixels(64, 28));

    const auto output = m_renderer->cached(request);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->isSuccess());
    EXPECT_EQ(output->size, QSizeF(32, 14));
    EXPECT_EQ(output->baseline, 10);
    EXPECT_EQ(output->markup, QStringLiteral("<span>x</span>"));
    ASSERT_EQ(owner.told.size(), 1u);
    EXPECT_EQ(owner.told[0], request);
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].second.size, QSizeF(32, 14));
    EXPECT_FALSE(m_renderer->current());
}

TEST_F(DiagramRendererTest, EachKindCallsItsOwnPageFunction)
{
    struct Case
    {
        const char* name;
        Request request;
        const char* body;
        // The Mermaid request asks for 21 and its script still gets 16, while the other two pass
        // 21 through. Draw.io gets the argument too, although its function takes just the source
        // and the dark flag.
        QVariant fontSize;
        bool hasDisplay;
    };
    const Case cases[] = {
        { "Mermaid",
            Request(DiagramRenderer::Kind::mermaid(), QStringLiteral("graph TD"), false, 21),
            "return await window.renderMermaid(source, dark, color, fontSize);", QVariant(16),
            false },
        { "Drawio",
            Request(DiagramRenderer::Kind::drawio(), QStringLiteral("<mxfile/>"), false, 21),
            "return await window.renderDrawio(source, dark);", QVariant(21.0), false },
        { "DisplayMath",
            Request(DiagramRenderer::Kind::math(true), QStringLiteral("x"), false, 21,
                QStringLiteral("rgba(1,2,3,1.000)")),
            "return await window.renderMath(source, display, color, fontSize);", QVariant(21.0),
            true },
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ask(c.request);
        // The page is made by the first ask and must be made ready once. Later asks find it idle
        // and put their call on it straight away.
        if (first)
            page()->becomeReady();
        first = false;
        const FakeRenderPage::Call& call = page()->calls.back();
        EXPECT_EQ(call.body, QString::fromUtf8(c.body));
        EXPECT_EQ(call.arguments.value(QStringLiteral("fontSize")), c.fontSize);
        EXPECT_EQ(call.arguments.contains(QStringLiteral("display")), c.hasDisplay);
        EXPECT_EQ(call.arguments.value(QStringLiteral("source")).toString(), c.request.source);
        if (c.request.color) {
            EXPECT_EQ(call.arguments.value(QStringLiteral("color")).toString(), *c.request.color);
        }
        complete();
    }
    EXPECT_EQ(m_pages->pages.size(), 1u); // one page for every request
}

TEST_F(DiagramRendererTest, CachedRequestAnswersOnALaterTurnAndLeavesTheOwnerAlone)
{
    const Request request = mermaid(QStringLiteral("a"));
    ask(request);
    page()->becomeReady();
    complete();
    m_delivered.clear();

    RecordingOwner owner;
    ask(request, Priority::Urgent, &owner);
    // The output is already in the cache, yet the waiter is not called from inside render(): the
    // answer is posted and arrives with the next flush.
    EXPECT_TRUE(m_delivered.empty());
    ASSERT_TRUE(test::flushPostedEvents());
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_TRUE(m_delivered[0].second.isSuccess());
    EXPECT_TRUE(owner.told.empty());
    EXPECT_EQ(page()->calls.size(), 1u);
}

TEST_F(DiagramRendererTest, MoreUrgentAskingMovesAQueuedRequestUp)
{
    const Request running = mermaid(QStringLiteral("running"));
    const Request a = mermaid(QStringLiteral("a"));
    const Request b = mermaid(QStringLiteral("b"));
    const Request c = mermaid(QStringLiteral("c"));
    // Nothing is running yet, so this one starts at once despite its lower priority and stays
    // first. The rest wait in the queues, because the page is not ready and the running request
    // cannot finish.
    ask(running, Priority::Normal);
    ask(a, Priority::Urgent);
    ask(b, Priority::Normal);
    ask(c, Priority::Normal);
    ask(c, Priority::Urgent); // to the end of the urgent queue, after a
    ask(b, Priority::Background); // stays where it is
    page()->becomeReady();

    std::vector<QString> order;
    // Six asks make four renders, since asking again for a queued request adds no entry. The
    // source has to be read before complete(), which starts the next request and so changes
    // calls.back().
    for (int i = 0; i < 4; ++i) {
        order.push_back(page()->calls.back().arguments.value(QStringLiteral("source")).toString());
        complete();
    }
    EXPECT_EQ(order,
        (std::vector<QString> { QStringLiteral("running"), QStringLiteral("a"), QStringLiteral("c"),
            QStringLiteral("b") }));
}

TEST_F(DiagramRendererTest, RunningRequestAskedMoreUrgentlyIsRetriedAtTheFrontOfThatQueue)
{
    const Request running = mermaid(QStringLiteral("running"));
    const Request urgent = mermaid(QStringLiteral("urgent"));
    ask(running, Priority::Normal);
    ask(urgent, Priority::Urgent);
    ask(running, Priority::Urgent); // not queued a second time
    EXPECT_EQ(m_renderer->queuedCount(), 1);

    page()->becomeReady(false); // the first page fails its probe: retried on a new page
    ASSERT_EQ(m_pages->pages.size(), 2u);
    // The retry took up the priority of the later ask and went ahead of the other urgent request.
    // At its first, normal priority it would have had to let that one run before it.
    EXPECT_EQ(m_renderer->current(), running);
    EXPECT_EQ(m_renderer->queuedCount(), 1);
}

TEST_F(DiagramRendererTest, PageThatNeverBecomesReadyIsRetriedOnceThenFailsAndStaysFailed)
{
    const Request request = mermaid(QStringLiteral("a"));
    ask(request);
    // First of two different failures: here the page's probe fails, later the load itself does.
    // Both draw on the same single retry, so the second ends the render.
    page()->becomeReady(false);
    ASSERT_EQ(m_pages->pages.size(), 2u);
    EXPECT_TRUE(m_delivered.empty());
    EXPECT_EQ(m_renderer->current(), request);

    page()->failLoad();
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].second.error, L(QStringLiteral("diagram.error.page")));
    EXPECT_EQ(m_pages->pages.size(), 2u);
    // The failure is kept in the cache like a result, so asking for the same request again does
    // not start another page.
    const auto cached = m_renderer->cached(request);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->error, L(QStringLiteral("diagram.error.page")));
    EXPECT_TRUE(cached->image.isNull());
    EXPECT_EQ(cached->size, QSizeF());
}

TEST_F(DiagramRendererTest, NoOfflineRulesMeansNoPage)
{
    m_pages->rulesAvailable = false;
    const Request request = mermaid(QStringLiteral("a"));
    ask(request);
    EXPECT_EQ(m_pages->ruleRequests, 2); // the retry asks again
    EXPECT_TRUE(m_pages->pages.empty());
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].second.error, L(QStringLiteral("diagram.error.page")));
}

TEST_F(DiagramRendererTest, CrashedPageIsRetriedOnceThenReportsTheCrash)
{
    const Request request = mermaid(QStringLiteral("a"));
    ask(request);
    page()->becomeReady();
    page()->crash();
    ASSERT_EQ(m_pages->pages.size(), 2u);
    page()->becomeReady();
    page()->crash();
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].second.error, L(QStringLiteral("diagram.error.crashed")));
}

TEST_F(DiagramRendererTest, FullQueueRefusesWithoutCachingTheRefusal)
{
    RecordingOwner owner;
    const Request running = mermaid(QStringLiteral("running"));
    ask(running);
    for (int i = 0; i < DiagramRenderer::kMaxQueued; ++i)
        ask(mermaid(QStringLiteral("q%1").arg(i)), Priority::Normal);
    EXPECT_EQ(m_renderer->queuedCount(), DiagramRenderer::kMaxQueued);

    const Request extra = mermaid(QStringLiteral("extra"));
    ask(extra, Priority::Urgent, &owner);
    EXPECT_TRUE(m_delivered.empty()); // answered on a later turn
    ASSERT_TRUE(test::flushPostedEvents());
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].second.error, L(QStringLiteral("diagram.error.queue")));
    // A cached refusal would answer later asks too, and the request could then not be rendered
    // once there is room.
    EXPECT_EQ(m_renderer->cached(extra), std::nullopt);
    EXPECT_TRUE(owner.told.empty());
    EXPECT_EQ(m_renderer->current(), running);

    // Once there is room, the same request is queued like any other.
    page()->becomeReady();
    // Finishing the running request starts q0, which leaves one place free. The ask below takes
    // it, and the count is back at kMaxQueued.
    complete();
    ask(extra, Priority::Urgent, &owner);
    EXPECT_EQ(m_renderer->queuedCount(), DiagramRenderer::kMaxQueued);
    complete(); // q0 is running; extra is first in the urgent queue
    EXPECT_EQ(m_renderer->current(), extra);
    complete();
    ASSERT_EQ(owner.told.size(), 1u);
    EXPECT_TRUE(m_renderer->cached(extra)->isSuccess());
}

TEST_F(DiagramRendererTest, CancellingTheLastObserverAbortsAndIgnoresLateAnswers)
{
    RecordingOwner first;
    RecordingOwner second;
    const Request shared = mermaid(QStringLiteral("shared"));
    const Request next = mermaid(QStringLiteral("next"));
    m_renderer->render(shared, Priority::Urgent, &first, QUuid::createUuid(), nullptr);
    m_renderer->render(shared, Priority::Urgent, &second, QUuid::createUuid(), nullptr);
    m_renderer->render(next, Priority::Normal, &second, QUuid::createUuid(), nullptr);
    FakeRenderPage* firstPage = page();
    firstPage->becomeReady();

    m_renderer->cancel(&first, { shared });
    EXPECT_EQ(m_renderer->current(), shared); // the second editor still wants it
    m_renderer->cancel(&second, { shared });
    // With no one left, the page is stopped rather than left to finish, and a new one is made for
    // the next request. The second owner's wish for that request stands, as its cancel named just
    // the shared one.
    EXPECT_TRUE(firstPage->stopped);
    ASSERT_EQ(m_pages->pages.size(), 2u);
    EXPECT_EQ(m_renderer->current(), next);

    firstPage->calls[0].done(QVariant(box(0, 0, 10, 10))); // the abandoned script answers late
    EXPECT_TRUE(firstPage->captures.empty());
    EXPECT_EQ(m_renderer->cached(shared), std::nullopt);
    EXPECT_TRUE(first.told.empty());
    EXPECT_TRUE(second.told.empty());
    EXPECT_EQ(m_renderer->current(), next);

    page()->becomeReady();
    complete();
    EXPECT_EQ(second.told, std::vector<Request> { next });
}

TEST_F(DiagramRendererTest, CancellingAQueuedRequestDropsIt)
{
    RecordingOwner owner;
    const Request running = mermaid(QStringLiteral("running"));
    const Request queued = mermaid(QStringLiteral("queued"));
    ask(running);
    m_renderer->render(queued, Priority::Normal, &owner, QUuid::createUuid(), nullptr);
    EXPECT_EQ(m_renderer->queuedCount(), 1);
    m_renderer->cancel(&owner, { queued });
    EXPECT_EQ(m_renderer->queuedCount(), 0);
}

TEST_F(DiagramRendererTest, EachPhaseTimesOutAndTheFailureIsCached)
{
    const Request loading = mermaid(QStringLiteral("loading"));
    const Request scripting = mermaid(QStringLiteral("scripting"));
    ask(loading);
    ask(scripting);
    FakeRenderPage* first = page();
    // Unlike a crash or a failed load, a time-out is not tried again: the first one already
    // delivers the error.
    m_clock->fire(DiagramRenderer::kPhaseTimeoutMs); // the page never loaded
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].second.error, L(QStringLiteral("diagram.error.timeout")));
    EXPECT_TRUE(first->stopped);

    ASSERT_EQ(m_pages->pages.size(), 2u);
    page()->becomeReady();
    ASSERT_EQ(page()->calls.size(), 1u);
    EXPECT_EQ(m_clock->pending(DiagramRenderer::kPhaseTimeoutMs), 1); // phase 1's was replaced
    m_clock->fire(DiagramRenderer::kPhaseTimeoutMs);
    ASSERT_EQ(m_delivered.size(), 2u);
    EXPECT_EQ(m_delivered[1].second.error, L(QStringLiteral("diagram.error.timeout")));
    EXPECT_EQ(m_renderer->cached(scripting)->error, L(QStringLiteral("diagram.error.timeout")));
}

TEST_F(DiagramRendererTest, ScriptAnswersThatAreNotBoxesEndTheRender)
{
    struct Case
    {
        const char* name;
        RenderPage::ScriptResult answer;
        QString error;
    };
    QVariantMap pageError = box(0, 0, 50, 50);
    pageError.insert(QStringLiteral("error"), QStringLiteral("Parse error on line 1"));
    QVariantMap noError = box(0, 0, 50, 50);
    noError.insert(QStringLiteral("error"), 3); // not a message: a box like any other
    const Case cases[] = {
        { "PageError", QVariant(pageError), QStringLiteral("Parse error on line 1") },
        { "Thrown", std::unexpected(QStringLiteral("ReferenceError: x")),
            QStringLiteral("ReferenceError: x") },
        { "Number", QVariant(3), L(QStringLiteral("diagram.error.noResult")) },
        { "Nothing", QVariant(), L(QStringLiteral("diagram.error.noResult")) },
    };
    // Gets the page ready once. A script error or an unusable answer does not cost the page, so
    // the cases below can answer their call right after asking.
    ask(mermaid(QStringLiteral("first")));
    page()->becomeReady();
    complete();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_delivered.clear();
        ask(mermaid(QString::fromUtf8(c.name)));
        page()->calls.back().done(c.answer);
        ASSERT_EQ(m_delivered.size(), 1u);
        EXPECT_EQ(m_delivered[0].second.error, c.error);
        EXPECT_TRUE(m_delivered[0].second.image.isNull());
    }
    m_delivered.clear();
    ask(mermaid(QStringLiteral("noError")));
    const size_t captures = page()->captures.size();
    page()->calls.back().done(QVariant(noError));
    EXPECT_EQ(page()->captures.size(), captures + 1);
}

TEST_F(DiagramRendererTest, BoxesOutsideTheLimitsFailAndLargeOnesGrowThePageForOneCapture)
{
    struct Case
    {
        const char* name;
        DiagramRenderer::Kind kind;
        QVariantMap result;
        // A formula of no width passes where a flowchart of no width fails, because the formula's
        // margin still leaves 2 by 12 points to capture. A width sent as text, with x and y
        // missing, counts as a bad size, not as no result.
        bool accepted;
        QSizeF grownTo; // empty: the page keeps its size
    };
    // The limits at work: 4000 by 4000 is 16,000,000 square points and passes, 4000 by 4001 is
    // 16,004,000 and fails. A right edge at 11000 + 1000 = 12000 fails, one at 11999.5 passes. A
    // page that must grow gets 16 points beyond the box, rounded up: 4000 gives 4016, and 11999.5
    // gives 12016. A box 10 high leaves the height at 1600, so growing in one direction does not
    // shrink the other.
    const Case cases[] = {
        { "MermaidZeroWidth", DiagramRenderer::Kind::mermaid(), box(0, 0, 0, 10), false, {} },
        { "MathZeroWidth", DiagramRenderer::Kind::math(false), box(5, 5, 0, 10), true, {} },
        { "AreaAtLimit", DiagramRenderer::Kind::drawio(), box(0, 0, 4000, 4000), true,
            { 4016, 4016 } },
        { "AreaOverLimit", DiagramRenderer::Kind::drawio(), box(0, 0, 4000, 4001), false, {} },
        { "RightEdgeAtLimit", DiagramRenderer::Kind::drawio(), box(11000, 0, 1000, 10), false, {} },
        { "RightEdgeInside", DiagramRenderer::Kind::drawio(), box(10999.5, 0, 1000, 10), true,
            { 12016, 1600 } },
        { "NegativeWidth", DiagramRenderer::Kind::drawio(), box(100, 0, -50, 10), true, {} },
        { "NotANumber", DiagramRenderer::Kind::drawio(),
            { { QStringLiteral("width"), QStringLiteral("40") }, { QStringLiteral("height"), 10 } },
            false, {} },
    };
    ask(mermaid(QStringLiteral("first")));
    page()->becomeReady();
    complete();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_delivered.clear();
        // Cleared so that at(0) is this case's growth and not the return to normal size after an
        // earlier one.
        page()->sizes.clear();
        ask(Request(c.kind, QString::fromUtf8(c.name), false, 16));
        const size_t captures = page()->captures.size();
        page()->calls.back().done(QVariant(c.result));
        if (!c.accepted) {
            EXPECT_EQ(page()->captures.size(), captures);
            ASSERT_EQ(m_delivered.size(), 1u);
            EXPECT_EQ(m_delivered[0].second.error, L(QStringLiteral("diagram.error.size")));
            continue;
        }
        ASSERT_EQ(page()->captures.size(), captures + 1);
        if (c.grownTo.isEmpty())
            EXPECT_TRUE(page()->sizes.empty());
        else
            EXPECT_EQ(page()->sizes.at(0), c.grownTo);
        page()->captures.back().done(pixels(2, 2));
        // Growth lasts for one capture. A page left large would let one big drawing change the
        // size the next one is laid out in.
        EXPECT_EQ(page()->size(), DiagramRenderer::kPageSize);
        ASSERT_EQ(m_delivered.size(), 1u);
        EXPECT_TRUE(m_delivered[0].second.isSuccess());
    }
}

TEST_F(DiagramRendererTest, CaptureFailuresEndTheRender)
{
    ask(mermaid(QStringLiteral("unreadable")));
    page()->becomeReady();
    page()->calls.back().done(QVariant(box(0, 0, 10, 10)));
    page()->captures.back().done(QImage());
    ask(mermaid(QStringLiteral("thrown")));
    page()->calls.back().done(QVariant(box(0, 0, 10, 10)));
    page()->captures.back().done(std::unexpected(QStringLiteral("canvas is tainted")));
    ASSERT_EQ(m_delivered.size(), 2u);
    EXPECT_EQ(m_delivered[0].second.error, L(QStringLiteral("diagram.error.image")));
    EXPECT_EQ(m_delivered[1].second.error, QStringLiteral("canvas is tainted"));
}

TEST_F(DiagramRendererTest, IdlePageIsTornDownAndTheNextRequestMakesANewOne)
{
    ask(mermaid(QStringLiteral("a")));
    page()->becomeReady();
    EXPECT_EQ(m_clock->pending(DiagramRenderer::kIdleTimeoutMs), 0);
    complete();
    EXPECT_EQ(m_clock->pending(DiagramRenderer::kIdleTimeoutMs), 1);
    EXPECT_TRUE(m_renderer->hasPage());

    m_clock->fire(DiagramRenderer::kIdleTimeoutMs);
    EXPECT_FALSE(m_renderer->hasPage());
    ask(mermaid(QStringLiteral("b")));
    EXPECT_EQ(m_pages->pages.size(), 2u);

    // A request that arrives before the tear-down keeps the page.
    page()->becomeReady();
    complete();
    ask(mermaid(QStringLiteral("c")));
    EXPECT_EQ(m_clock->pending(DiagramRenderer::kIdleTimeoutMs), 0);
    // Nothing is pending under this time, so firing it does nothing. If the ask had not called the
    // timer off, the page would be lost here.
    m_clock->fire(DiagramRenderer::kIdleTimeoutMs);
    EXPECT_TRUE(m_renderer->hasPage());
}

TEST_F(DiagramRendererTest, ShutDownDropsThePageAtOnceAndMakesNoOther)
{
    ask(mermaid(QStringLiteral("a")));
    page()->becomeReady();
    complete();
    ask(mermaid(QStringLiteral("b")));

    // The application quits: no event loop is left to delete the page later.
    m_renderer->shutDown();
    // Null right after the call, with no events flushed, shows that the page was deleted inside
    // it. The factory's list still counts that page, so the size of one below means that no second
    // was made.
    EXPECT_EQ(page(), nullptr);
    EXPECT_FALSE(m_renderer->hasPage());
    EXPECT_EQ(m_clock->pending(DiagramRenderer::kIdleTimeoutMs), 0);
    ask(mermaid(QStringLiteral("c")));
    EXPECT_EQ(m_pages->pages.size(), 1u);
    EXPECT_TRUE(m_renderer->cached(mermaid(QStringLiteral("a"))).has_value());
}

TEST_F(DiagramRendererTest, CacheIsChargedAtLeastOneKibibytePerEntry)
{
    ask(mermaid(QString(100, QLatin1Char('a'))));
    page()->becomeReady();
    // With no image, the charge is the source's length or 1024, whichever is more: 100 letters
    // cost 1024, 2000 letters cost 2000, and the total is 3024.
    page()->calls.back().done(QVariant(3)); // a failure: no image bytes
    EXPECT_EQ(m_renderer->cacheBytes(), 1024);
    ask(mermaid(QString(2000, QLatin1Char('b'))));
    page()->calls.back().done(QVariant(3));
    EXPECT_EQ(m_renderer->cacheBytes(), 1024 + 2000);
}

TEST_F(DiagramRendererTest, CacheEvictsOldestFirstButNeverTheNewest)
{
    const QImage image = pixels(2048, 1000); // 8,192,000 bytes
    std::vector<Request> requests;
    for (int i = 0; i < 5; ++i)
        requests.push_back(mermaid(QStringLiteral("r%1").arg(i)));
    ask(requests[0]);
    page()->becomeReady();
    complete(box(0, 0, 10, 10), image);
    for (int i = 1; i < 5; ++i) {
        ask(requests[i]);
        // Four images make 32,768,000 bytes, which leaves 786,432 of the 33,554,432 for the
        // sources. The fifth brings the images to 40,960,000, and dropping the oldest is enough to
        // get back under.
        complete(box(0, 0, 10, 10), image);
    }
    // Four entries fit under 32 MiB with their sources; the fifth pushes the first out.
    EXPECT_EQ(m_renderer->cached(requests[0]), std::nullopt);
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(m_renderer->cached(requests[i])) << i;
    EXPECT_LE(m_renderer->cacheBytes(), DiagramRenderer::kCacheLimit);

    const Request huge = mermaid(QStringLiteral("huge"));
    ask(huge);
    // 4096 times 2049 times 4 is 33,570,816 bytes, 16,384 over the limit. The older entries go,
    // but the newest is kept even so, which means that the cache can stand above its limit while
    // it holds one such entry.
    complete(box(0, 0, 10, 10), pixels(4096, 2049)); // over 32 MiB on its own
    EXPECT_TRUE(m_renderer->cached(huge));
    for (const Request& request : requests)
        EXPECT_EQ(m_renderer->cached(request), std::nullopt);
}

TEST_F(DiagramRendererTest, CancelledResultDeliversCancellationOnceAndLeavesTheQueue)
{
    const Request running = mermaid(QStringLiteral("running"));
    const Request exported = mermaid(QStringLiteral("exported"));
    ask(running);
    std::vector<Output> outputs;
    auto pending = m_renderer->result(exported, [&](const Output& o) { outputs.push_back(o); });
    EXPECT_EQ(m_renderer->queuedCount(), 1);
    // The second call must not deliver again, and the flush gives a stray second answer the chance
    // to show up. With its only waiter gone the request leaves the queue, and the cancellation is
    // not cached as a failure.
    pending->cancel();
    pending->cancel();
    ASSERT_TRUE(test::flushPostedEvents());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].error, L(QStringLiteral("export.cancelled")));
    EXPECT_EQ(m_renderer->queuedCount(), 0);
    EXPECT_EQ(m_renderer->cached(exported), std::nullopt);

    // Cancelling after the output arrived changes nothing.
    outputs.clear();
    auto delivered = m_renderer->result(running, [&](const Output& o) { outputs.push_back(o); });
    page()->becomeReady();
    complete();
    ASSERT_EQ(outputs.size(), 1u);
    delivered->cancel();
    ASSERT_TRUE(test::flushPostedEvents());
    EXPECT_EQ(outputs.size(), 1u);
    EXPECT_TRUE(outputs[0].isSuccess());

    // A cached request is answered at once.
    outputs.clear();
    // Unlike render(), which posts a cached answer, result() calls its waiter before it returns.
    m_renderer->result(running, [&](const Output& o) { outputs.push_back(o); });
    EXPECT_EQ(outputs.size(), 1u);
}

TEST(DiagramRendererColor, FormatsComponentsAndKeysByValue)
{
    const auto red = DynamicColor::make(QColor(255, 0, 0), QColor(0, 0, 255), 0);
    EXPECT_EQ(DiagramRenderer::cssColor(*red, false), QStringLiteral("rgba(255,0,0,1.000)"));
    EXPECT_EQ(DiagramRenderer::cssColor(*red, true), QStringLiteral("rgba(0,0,255,1.000)"));
    QColor half;
    // Components are rounded, not cut: 0.5 of 255 is 127.5 and gives 128, 0.25 gives 63.75 and so
    // 64. Alpha stays a fraction with three decimals.
    half.setRgbF(0.5f, 0.25f, 1.0f, 0.5f);
    const auto halfColor = DynamicColor::make(half, half, 0);
    EXPECT_EQ(
        DiagramRenderer::cssColor(*halfColor, false), QStringLiteral("rgba(128,64,255,0.500)"));

    // A colour made where an earlier one stood gets its own text, not the earlier one's.
    for (int i = 0; i < 100; ++i) {
        // Each colour is freed at the end of its turn, so the next may get the same address. A
        // text remembered by address alone would then repeat the earlier number.
        const auto colour = DynamicColor::make(QColor(i, 0, 0), QColor(i, 0, 0), 0);
        EXPECT_EQ(
            DiagramRenderer::cssColor(*colour, false), QStringLiteral("rgba(%1,0,0,1.000)").arg(i));
    }
}

TEST(DiagramRenderRequest, IdentityFollowsEveryField)
{
    using Kind = DiagramRenderer::Kind;
    const Request base(Kind::mermaid(), QStringLiteral("x"), false, 16);
    struct Case
    {
        const char* name;
        Request other;
        bool equal;
    };
    const Case cases[] = {
        { "Same", Request(Kind::mermaid(), QStringLiteral("x"), false, 16), true },
        { "FontSize", Request(Kind::mermaid(), QStringLiteral("x"), false, 17), false },
        { "Dark", Request(Kind::mermaid(), QStringLiteral("x"), true, 16), false },
        { "Kind", Request(Kind::drawio(), QStringLiteral("x"), false, 16), false },
        { "Color",
            Request(Kind::mermaid(), QStringLiteral("x"), false, 16,
                QStringLiteral("rgba(0,0,0,1.000)")),
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base == c.other, c.equal);
        // Equal requests must have equal hashes to be found in a hash table. Unequal ones may
        // collide, so nothing is said about theirs.
        if (c.equal) {
            EXPECT_EQ(qHash(base), qHash(c.other));
        }
    }
    EXPECT_NE(Request(Kind::math(true), QStringLiteral("x"), false, 16),
        Request(Kind::math(false), QStringLiteral("x"), false, 16));

    // 0.0 and -0.0 compare equal but differ in their bits, so a hash taken from the raw bits would
    // split two equal requests.
    const Request zero(Kind::math(false), QStringLiteral("x"), false, 0.0);
    const Request negativeZero(Kind::math(false), QStringLiteral("x"), false, -0.0);
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(qHash(zero), qHash(negativeZero));

    // The same letter as one code point and as e with a combining accent. QString's own == tells
    // them apart, so the request needs a comparison and a hash that treat both spellings alike.
    const Request precomposed(Kind::math(false), QStringLiteral("\u00e9"), false, 16);
    const Request combining(Kind::math(false), QStringLiteral("e\u0301"), false, 16);
    EXPECT_EQ(precomposed, combining);
    EXPECT_EQ(qHash(precomposed), qHash(combining));

    for (int raw : { 0, 1, 2 })
        EXPECT_EQ(diagramRenderPriority(raw), static_cast<Priority>(raw));
    for (int raw : { -1, 3 })
        EXPECT_EQ(diagramRenderPriority(raw), std::nullopt);
}

} // namespace
} // namespace wendroft
