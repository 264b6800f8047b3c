#pragma once

#include "Editor/Layout/RenderPage.h"
#include "Editor/Layout/RenderPageProcess.h"

#include <QHash>
#include <QPointer>

namespace wendroft {

struct RenderPageMessage;

// A render page that lives in the render helper: calls go there as messages and their answers
// come back to the completions given here. A page whose helper could not start, or has ended,
// answers a load with its process's end.
class ProcessRenderPage final : public RenderPage
{
    Q_OBJECT

public:
    ProcessRenderPage(RenderPageProcess* helper, const QSizeF& size);
    ~ProcessRenderPage() override;

    void load(const QUrl& url) override;
    void evaluate(const QString& script, std::function<void(const QVariant&)> done) override;
    void callAsync(const QString& body, const QVariantMap& arguments,
        std::function<void(ScriptResult)> done) override;
    void capture(const QRectF& box, std::function<void(ImageResult)> done) override;
    QSizeF size() const override { return m_size; }
    void resize(const QSizeF& size) override;
    void stop() override;

    // From the helper.
    void receive(const RenderPageMessage& message);
    void helperEnded();

private:
    void send(RenderPageMessage message);
    quint32 nextCall() { return ++m_lastCall; }

    QPointer<RenderPageProcess> m_helper;
    quint32 m_id = 0;
    quint32 m_lastCall = 0;
    QHash<quint32, std::function<void(const QVariant&)>> m_evaluations;
    QHash<quint32, std::function<void(ScriptResult)>> m_calls;
    QHash<quint32, std::function<void(ImageResult)>> m_captures;
    QSizeF m_size;
    bool m_stopped = false;
};

// Pages in the render helper. The helper keeps its pages offline with the program's rules.
class ProcessRenderPageFactory final : public RenderPageFactory
{
public:
    // Where the helper may be, in order.
    explicit ProcessRenderPageFactory(QStringList places = RenderPageProcess::places());

    void prepare(std::function<void(Readiness)> done) override;
    std::unique_ptr<RenderPage> make(const QSizeF& size) override;

private:
    QStringList m_places;
};

} // namespace wendroft
