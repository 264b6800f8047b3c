#pragma once

#include "Platform/Web/AssetPack.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace wendroft {

// What the program's web scheme answers with: status 200 with a body (possibly empty) or 404.
struct AssetResponse
{
    int status = 404;
    QByteArray contentType;
    QByteArray body;
};

// The program's web folder (render page, Mermaid, KaTeX, the draw.io pack) and the lookups the
// web scheme and HTML export make in it. Immutable after construction; safe from any thread.
class WebAssets
{
public:
    // webFolder empty: no folder, every lookup fails.
    explicit WebAssets(const QString& webFolder);

    // The installed folder "web" beside the executable (or under share/wendroft), else the one the
    // build produced. Made once, on first use.
    static const WebAssets& shared();
    // The render page, as the program's web scheme serves it.
    static QUrl previewURL();

    bool hasFolder() const { return !m_webFolder.isEmpty(); }
    const QString& folder() const { return m_webFolder; }
    bool hasPack() const { return m_pack != nullptr; }

    // An asset of the draw.io application by its path: from the pack when its index names the
    // path (then the pack alone decides), else from the loose folder "drawio/".
    std::optional<QByteArray> asset(const QString& path) const;
    // The body for an address of the scheme; std::nullopt for anything it does not serve.
    std::optional<QByteArray> body(const QUrl& url) const;

    // A file's contents only when the path stays inside root once "." and ".." are resolved.
    static std::optional<QByteArray> read(const QString& path, const QString& root);
    static QByteArray mimeType(const QUrl& url);
    static AssetResponse response(const QUrl& url, std::optional<QByteArray> body);

private:
    QString m_webFolder; // absolute and clean, or empty
    std::unique_ptr<AssetPack> m_pack;
};

} // namespace wendroft
