/*
 * Finds the web folder and turns addresses of the web scheme into file contents and content types.
 * body() picks the lookup by host: draw.io paths go to asset(), which asks the pack before the
 * loose folder, and the preview's own files go to read(). Loose files are reached through read(),
 * which keeps them inside a root, while pack assets are found by index key and never become a file
 * path. response() then joins the body, or its absence, with a content type.
 */
#include "Platform/Web/WebAssets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace wendroft {
namespace {

// The first candidate that is an existing folder wins, and an empty result makes hasFolder()
// false. The executable's folder is known only once an application object exists, so without one
// only the build's folder can be found.
QString locateWebFolder()
{
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString executableFolder = QCoreApplication::applicationDirPath();
        candidates << executableFolder + QStringLiteral("/web")
                   << executableFolder + QStringLiteral("/../share/wendroft/web");
    }
#ifdef WENDROFT_BUILD_WEB_DIR
    candidates << QStringLiteral(WENDROFT_BUILD_WEB_DIR);
#endif
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return {};
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file cannot be mapped, but it is still a success: the present, empty value becomes
    // status 200 in response(), not 404.
    if (file.size() == 0)
        return QByteArray();
    // Mapped and then copied once: the answer outlives this call.
    if (const uchar* mapped = file.map(0, file.size()))
        return QByteArray(reinterpret_cast<const char*>(mapped), file.size());
    QByteArray contents = file.readAll();
    // A short read counts as failure, so a script cut off halfway is not served as whole.
    if (contents.size() != file.size())
        return std::nullopt;
    return contents;
}

} // namespace

WebAssets::WebAssets(const QString& webFolder)
{
    if (webFolder.isEmpty() || !QFileInfo(webFolder).isDir())
        return;
    // Made absolute so that a later change of working directory does not move the folder.
    m_webFolder = QDir::cleanPath(QFileInfo(webFolder).absoluteFilePath());
    // If the pack does not load, m_pack stays null and asset() works from the loose folder alone.
    m_pack = AssetPack::load(m_webFolder + QStringLiteral("/drawio.assets"),
        m_webFolder + QStringLiteral("/drawio.index.json"));
}

const WebAssets& WebAssets::shared()
{
    // The first call settles the folder for the whole run, so it should come after the application
    // object exists. Initialization of a local static is thread-safe.
    static const WebAssets assets(locateWebFolder());
    return assets;
}

QUrl WebAssets::previewURL()
{
    return QUrl(QStringLiteral("wendroft-drawio://preview/render.html"));
}

std::optional<QByteArray> WebAssets::asset(const QString& path) const
{
    if (m_pack) {
        if (const AssetPack::Entry* entry = m_pack->entry(path))
            return m_pack->extract(*entry);
    }
    if (!hasFolder())
        return std::nullopt;
    return read(path, m_webFolder + QStringLiteral("/drawio"));
}

std::optional<QByteArray> WebAssets::body(const QUrl& url) const
{
    QString path = url.path();
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QString host = url.host();
    if (host == QLatin1String("app"))
        return asset(path.isEmpty() ? QStringLiteral("index.html") : path);
    if (host != QLatin1String("preview"))
        return std::nullopt;
    // Drops the 7 characters of the prefix: "drawio/js/a.js" is looked up as "js/a.js", the same
    // asset that host "app" serves under that path.
    if (path.startsWith(QLatin1String("drawio/")))
        return asset(path.mid(7));
    if (!hasFolder())
        return std::nullopt;
    if (path != QLatin1String("render.html") && path != QLatin1String("mermaid.min.js")
        && !path.startsWith(QLatin1String("katex/")))
        return std::nullopt;
    // Refused even when it would resolve inside the folder: these paths never need it.
    if (path.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QLatin1String("..")))
        return std::nullopt;
    return read(path, m_webFolder);
}

std::optional<QByteArray> WebAssets::read(const QString& path, const QString& root)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString candidate = QDir::cleanPath(cleanRoot + QLatin1Char('/') + path);
    // The path is compared after ".." is resolved: under root "/web", "../x" becomes "/x" and
    // fails. The slash in the prefix matters too, or "../web2/x" would pass as "/web2/x".
    if (!candidate.startsWith(cleanRoot + QLatin1Char('/')))
        return std::nullopt;
    if (!QFileInfo(candidate).isFile())
        return std::nullopt;
    return readFile(candidate);
}

QByteArray WebAssets::mimeType(const QUrl& url)
{
    // Only the last suffix counts, so "mermaid.min.js" gives "js". A path without a suffix is
    // typed as HTML, which suits the bare "app" address that body() answers with index.html.
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    static const QHash<QString, QByteArray> types = {
        { QStringLiteral("html"), "text/html; charset=utf-8" },
        { QStringLiteral("htm"), "text/html; charset=utf-8" },
        { QString(), "text/html; charset=utf-8" },
        { QStringLiteral("js"), "application/javascript; charset=utf-8" },
        { QStringLiteral("css"), "text/css; charset=utf-8" },
        { QStringLiteral("json"), "application/json; charset=utf-8" },
        { QStringLiteral("xml"), "text/xml; charset=utf-8" },
        { QStringLiteral("txt"), "text/plain; charset=utf-8" },
        { QStringLiteral("svg"), "image/svg+xml" },
        { QStringLiteral("png"), "image/png" },
        { QStringLiteral("gif"), "image/gif" },
        { QStringLiteral("jpg"), "image/jpeg" },
        { QStringLiteral("jpeg"), "image/jpeg" },
        { QStringLiteral("ico"), "image/x-icon" },
        { QStringLiteral("ttf"), "font/ttf" },
        { QStringLiteral("woff"), "font/woff" },
        { QStringLiteral("woff2"), "font/woff2" },
        { QStringLiteral("wasm"), "application/wasm" },
    };
    return types.value(extension, "application/octet-stream");
}

AssetResponse WebAssets::response(const QUrl& url, std::optional<QByteArray> body)
{
    AssetResponse response;
    // The type is set for a missing body too; the status then stays at its default of 404.
    response.contentType = mimeType(url);
    if (body) {
        response.status = 200;
        response.body = std::move(*body);
    }
    return response;
}

} // namespace wendroft
