#pragma once

#include "Platform/Web/WebAssets.h"

#include <QHash>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

class QWebEngineUrlRequestJob;

namespace wendroft {

class WorkCancellation;

// Answers the program's web scheme: host "preview" (the render page, its scripts and the draw.io
// files it uses) and host "app" (the draw.io web application). Files are read and inflated on the
// serial queue "wendroft.drawing-assets"; answers are given on the main thread, and never to a
// load the web engine has given up. One handler per profile.
class DrawioSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawioSchemeHandler)

public:
    static constexpr QLatin1String kScheme { "wendroft-drawio" };

    // assets nullptr: the program's own web folder.
    explicit DrawioSchemeHandler(
        std::shared_ptr<const WebAssets> assets = nullptr, QObject* parent = nullptr);
    ~DrawioSchemeHandler() override;

    // Makes the scheme known to the web engine, once; call before the first web engine object
    // exists.
    static void registerScheme();

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    void stop(QObject* job);
    static void respond(QWebEngineUrlRequestJob* job, const AssetResponse& response);

    std::shared_ptr<const WebAssets> m_assets;
    QHash<QObject*, std::shared_ptr<WorkCancellation>> m_pending; // main thread only
};

} // namespace wendroft
