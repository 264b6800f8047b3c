/*
 * Drives one hidden web engine page for each render page, and prepares the engine before the first
 * is made. Plain scripts hand their value straight back. Awaited ones are wrapped so that their
 * outcome is stored in the page and announced on the console, which leads to a second script that
 * fetches it; captures are built on these. The engine page, its profile and the scheme handler
 * must go in that order, and a static set of live pages lets this happen at application exit too.
 * A page can be made only after a preparation has succeeded.
 */
#include "RenderHost/WebRenderPage.h"

#include "Platform/Web/DrawioSchemeHandler.h"
#include "Platform/Web/OfflineGuard.h"
#include "Platform/Web/WebAssets.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"
#include "Support/LowPriorityCall.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <cmath>
#include <utility>

namespace wendroft {
namespace {

// Starts the console line that announces a finished call, followed by its number:
// "wendroft-settled:12" means call 12.
constexpr QLatin1String kSettledPrefix { "wendroft-settled:" };

// Pages that may still hold an engine page; the constructor adds to it, the destructor takes away.
QSet<WebRenderPage*>& livePages()
{
    static QSet<WebRenderPage*> pages;
    return pages;
}

SerialQueue& preparingQueue()
{
    static SerialQueue queue(QStringLiteral("wendroft.render-page"));
    return queue;
}

// The web engine starts with the first profile of the process and keeps running when that
// profile goes, so the page made afterwards costs only itself.
void startEngine()
{
    static bool started = false;
    // Only the first call finds false here and goes on to make a profile.
    if (std::exchange(started, true))
        return;
    QWebEngineProfile starter;
}

} // namespace

class WebRenderPage::Engine final : public QWebEnginePage
{
public:
    Engine(QWebEngineProfile* profile, WebRenderPage* owner)
        : QWebEnginePage(profile)
        , m_owner(owner)
    { }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        // A link followed inside a diagram goes nowhere.
        return OfflineRules::allows(url);
    }

    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        // Everything else that scripts print is dropped.
        if (!message.startsWith(kSettledPrefix))
            return;
        bool ok = false;
        const int call = message.mid(kSettledPrefix.size()).toInt(&ok);
        if (ok)
            m_owner->settled(call);
    }

private:
    WebRenderPage* m_owner;
};

WebRenderPage::WebRenderPage(OfflineRules* rules, const QSizeF& size)
    : m_handler(std::make_unique<DrawioSchemeHandler>())
    , m_profile(rules->makeProfile(nullptr))
    , m_size(size)
{
    m_profile->installUrlSchemeHandler(
        QByteArray(DrawioSchemeHandler::kScheme.data()), m_handler.get());
    m_engine = std::make_unique<Engine>(m_profile.get(), this);
    m_engine->setBackgroundColor(Qt::transparent);
    // The size is written into the document's own styles, and a load brings a new document, so it
    // is set again before anyone hears that the load is done.
    connect(m_engine.get(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok)
            resize(m_size);
        emit loadFinished(ok);
    });
    connect(m_engine.get(), &QWebEnginePage::renderProcessTerminated, this,
        [this] { emit processEnded(); });
    // The engine registered its own ending when the profile above started it.
    static const bool released = (qAddPostRoutine(&WebRenderPage::releaseLivePages), true);
    Q_UNUSED(released);
    livePages().insert(this);
}

WebRenderPage::~WebRenderPage()
{
    livePages().remove(this);
    releaseEngine();
}

void WebRenderPage::releaseLivePages()
{
    // The set is emptied first. A page destroyed later runs releaseEngine() again, which then
    // finds nothing left to release.
    for (WebRenderPage* page : std::exchange(livePages(), {}))
        page->releaseEngine();
}

void WebRenderPage::releaseEngine()
{
    // Set before the page goes: the engine may run waiting script callbacks while it is being
    // destroyed, and evaluate() then drops them. Calls still open in m_calls are forgotten without
    // an answer.
    m_closing = true;
    m_calls.clear();
    m_engine.reset(); // a page goes before its profile
    m_profile.reset();
}

void WebRenderPage::load(const QUrl& url)
{
    // Starting a load takes a while of its own: a turn apart from making the page.
    afterPendingEvents(this, [this, url] {
        // stop() or the release at exit may have come in the turn between.
        if (!m_stopped && m_engine)
            m_engine->load(url);
    });
}

// The callback is skipped once the page is closing or gone, so one that captures the page itself,
// as in settled(), does not outlive it.
void WebRenderPage::evaluate(const QString& script, std::function<void(const QVariant&)> done)
{
    if (!m_engine)
        return;
    QPointer<WebRenderPage> self(this);
    m_engine->runJavaScript(script, [self, done = std::move(done)](const QVariant& value) {
        if (self && !self->m_closing)
            done(value);
    });
}

// Runs body as an async function whose parameters are the keys of arguments. The keys and the body
// enter the script as they are, so each key must be a valid JavaScript name. For {x: 3, y: 4} the
// script reads async ({x,y}) => { body }, called with {"x":3,"y":4}. The engine's own callback
// does not wait for a promise, hence the way round through the console.
void WebRenderPage::callAsync(
    const QString& body, const QVariantMap& arguments, std::function<void(ScriptResult)> done)
{
    if (!m_engine)
        return;
    const int call = ++m_lastCall;
    // Stored before the script runs, so that settled() finds it whenever the console line comes.
    m_calls.insert(call, std::move(done));
    const QString json = QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(arguments)).toJson(QJsonDocument::Compact));
    const QString id = QString::number(call);
    const QString script
        = QStringLiteral("(() => {\n"
                         "  const settle = (outcome) => {\n"
                         "    window.__wendroftResults = window.__wendroftResults || {};\n"
                         "    window.__wendroftResults[")
        + id
        + QStringLiteral("] = outcome;\n"
                         "    console.log('")
        + kSettledPrefix + id
        + QStringLiteral("');\n"
                         "  };\n"
                         "  (async ({")
        + arguments.keys().join(QLatin1Char(',')) + QStringLiteral("}) => {\n") + body
        + QStringLiteral("\n  })(") + json
        + QStringLiteral(
            ").then(\n"
            "    (value) => settle({value: value}),\n"
            "    (error) => settle({error: String((error && error.message) || error)}));\n"
            "})();");
    m_engine->runJavaScript(script);
}

void WebRenderPage::settled(int call)
{
    // A number without a waiting callback is ignored, such as one printed a second time after its
    // answer was given.
    if (!m_calls.contains(call))
        return;
    // Both %1 get the same number. The result is deleted as it is read, so results do not pile up
    // in the page.
    const QString take = QStringLiteral(
        "(() => { const r = window.__wendroftResults[%1]; delete window.__wendroftResults[%1]; "
        "return r; })()")
                             .arg(call);
    evaluate(take, [this, call](const QVariant& outcome) {
        // Taken out before it is called, so it runs at most once, even if two readings of the same
        // call are under way.
        const auto done = m_calls.take(call);
        if (!done)
            return;
        // A script that returns nothing leaves an invalid value, which still counts as success;
        // only the error key means failure.
        const QVariantMap map = outcome.toMap();
        if (map.contains(QStringLiteral("error")))
            done(std::unexpected(map.value(QStringLiteral("error")).toString()));
        else
            done(map.value(QStringLiteral("value")));
    });
}

void WebRenderPage::capture(const QRectF& box, std::function<void(ImageResult)> done)
{
    const qreal area = box.width() * box.height();
    // Full sharpness holds up to 4,000,000 square points. A box of 1000 by 1000 gives 4, held to
    // 2; one of 4000 by 2000 gives about 1.41, so close to 16 million pixels. The scale does not
    // go below 1, so a box of 8000 by 4000 is still captured at 32 million.
    const qreal scale = area > 0
        ? std::clamp(std::sqrt(kMaxCapturePixels / area), 1.0, kCaptureScale)
        : kCaptureScale;
    const QVariantMap arguments { { QStringLiteral("x"), box.x() },
        { QStringLiteral("y"), box.y() }, { QStringLiteral("width"), box.width() },
        { QStringLiteral("height"), box.height() }, { QStringLiteral("scale"), scale } };
    callAsync(QStringLiteral("return await window.capturePNG(x, y, width, height, scale);"),
        arguments, [scale, done = std::move(done)](ScriptResult result) {
            if (!result) {
                done(std::unexpected(result.error()));
                return;
            }
            // An answer that is not PNG data gives a null image.
            const QString url = result->toString();
            const QLatin1String prefix("data:image/png;base64,");
            QImage image;
            if (url.startsWith(prefix))
                image.loadFromData(
                    QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "PNG");
            // Makes the image measure the box's size in points again, whatever the scale was.
            image.setDevicePixelRatio(scale);
            done(image);
        });
}

void WebRenderPage::resize(const QSizeF& size)
{
    // A page without a view has no viewport of its own; its root element stands in for one.
    m_size = size;
    if (!m_engine)
        return;
    m_engine->runJavaScript(QStringLiteral("document.documentElement.style.width = '%1px';"
                                           "document.documentElement.style.height = '%2px';")
                                .arg(size.width())
                                .arg(size.height()));
}

void WebRenderPage::stop()
{
    // Nothing sets this back, so a stopped page does not load again. Disconnecting before the Stop
    // action keeps the broken-off load from being reported as finished.
    m_stopped = true;
    if (!m_engine)
        return;
    m_engine->disconnect(this);
    m_engine->triggerAction(QWebEnginePage::Stop);
}

void WebRenderPageFactory::prepare(std::function<void(Readiness)> done)
{
    // A first page is costly in three parts, each given a turn of its own behind any paint that
    // waits, so that the window answers between them: the web assets are read off the main
    // thread, then the engine starts, then the page is made.
    const auto failed = [] { return std::unexpected(L(QStringLiteral("diagram.error.page"))); };
    OfflineGuard::list([kept = m_rules, failed, done = std::move(done)](OfflineRules* rules) {
        // Without rules no page may be made, so the preparation ends here as failed.
        if (!rules) {
            done(failed());
            return;
        }
        // The rules may go while the steps wait for their turns; the QPointer then turns null, and
        // it is checked again after each wait.
        preparingQueue().async([kept, failed, rules = QPointer(rules), done]() mutable {
            WebAssets::shared();
            afterPendingEvents(QCoreApplication::instance(),
                [kept, failed, rules = std::move(rules), done = std::move(done)] {
                    if (!rules) {
                        done(failed());
                        return;
                    }
                    startEngine();
                    afterPendingEvents(QCoreApplication::instance(), [kept, failed, rules, done] {
                        *kept = rules;
                        done(rules ? Readiness() : failed());
                    });
                });
        });
    });
}

std::unique_ptr<RenderPage> WebRenderPageFactory::make(const QSizeF& size)
{
    // Needs a prepare() that reported success: until then the stored pointer is null, and the
    // page's constructor uses it at once.
    return std::make_unique<WebRenderPage>(m_rules->data(), size);
}

} // namespace wendroft
