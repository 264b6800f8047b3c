#pragma once

#include "Editor/Layout/RenderPage.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QWebEngineProfile;

namespace wendroft {

class DrawioSchemeHandler;
class OfflineRules;

// The render page in the web engine: an off-the-record profile guarded by the offline rules, the
// program's scheme and a page that is never shown. Awaited scripts report back through a console
// line naming their call, after which their value is read in a second, plain script.
class WebRenderPage final : public RenderPage
{
    Q_OBJECT

public:
    static constexpr qreal kCaptureScale = 2; // device pixels per point in captured images
    static constexpr qreal kMaxCapturePixels = 16'000'000; // larger boxes are captured less sharply

    WebRenderPage(OfflineRules* rules, const QSizeF& size);
    ~WebRenderPage() override;

    void load(const QUrl& url) override;
    void evaluate(const QString& script, std::function<void(const QVariant&)> done) override;
    void callAsync(const QString& body, const QVariantMap& arguments,
        std::function<void(ScriptResult)> done) override;
    void capture(const QRectF& box, std::function<void(ImageResult)> done) override;
    QSizeF size() const override { return m_size; }
    void resize(const QSizeF& size) override;
    void stop() override;

private:
    class Engine;
    void settled(int call);
    // The web engine goes with the application, after its post routines added before this
    // one: pages still alive then let go of their engine pages first.
    static void releaseLivePages();
    void releaseEngine();

    std::unique_ptr<DrawioSchemeHandler> m_handler;
    std::unique_ptr<QWebEngineProfile> m_profile; // goes after the page, before the handler
    std::unique_ptr<Engine> m_engine;
    QHash<int, std::function<void(ScriptResult)>> m_calls;
    int m_lastCall = 0;
    QSizeF m_size;
    bool m_closing = false;
    bool m_stopped = false;
};

class WebRenderPageFactory final : public RenderPageFactory
{
public:
    void prepare(std::function<void(Readiness)> done) override;
    std::unique_ptr<RenderPage> make(const QSizeF& size) override;

private:
    // Shared with preparations that may end after the factory.
    std::shared_ptr<QPointer<OfflineRules>> m_rules = std::make_shared<QPointer<OfflineRules>>();
};

} // namespace wendroft
