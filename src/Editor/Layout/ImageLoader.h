#pragma once

#include "Editor/Layout/ImageCache.h"
#include "Editor/Layout/ImageDownload.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wendroft {

class WorkCancellation;

// Loads the images documents show: local paths, "file:", "data:", "http:" and "https:"
// addresses. Decoded images are cached by size and count, equal requests share one load, at most
// three loads run at once, decoding happens off the main thread and downloads are capped in time
// and size. During a PDF export it holds the exported editor's images until the pages are drawn.
// Every failure answers no image. Main thread, but resolve().
class ImageLoader : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageLoader)

public:
    using Completion = std::function<void(SharedImage)>;

    static constexpr qint64 kCacheCostLimit = 48 * 1024 * 1024;
    static constexpr int kCacheCountLimit = 128;
    static constexpr int kMaxInFlight = 3;
    static constexpr qint64 kDownloadLimit = 16 * 1024 * 1024;
    static constexpr qint64 kSourceLimit = 32 * 1024 * 1024; // UTF-8 bytes of an address
    static constexpr qint64 kExportPinLimit = 96 * 1024 * 1024;
    // Images drawn most recently stay alive beside the cache, so that a screenful of large
    // images cannot evict one another on every redraw.
    static constexpr int kDrawnLimit = 32;

    explicit ImageLoader(ImageDownload::Timeouts timeouts = {}, QObject* parent = nullptr);
    ~ImageLoader() override;

    static ImageLoader& shared();

    // The loadable address of an image address as written, relative paths against the document
    // (baseURL) or its folder. Any thread.
    static std::optional<QUrl> resolve(const QString& source, const std::optional<QUrl>& baseURL);

    // Completion runs later on the main thread with the image or none; not at all when the token
    // was cancelled before the result arrived, except for an address that cannot load at all.
    void load(const QString& source, const std::optional<QUrl>& baseURL,
        std::shared_ptr<WorkCancellation> cancellation, Completion completion);

    // Keeps an image alive while it is on screen.
    void keepDrawn(const SharedImage& image);

    // Export pins, keyed by the exported editor: opened before it loads its document, closed when
    // the export ends however it ends. Within 96 MiB of cost; nothing is pinned for other owners.
    void openExportPin(const QObject* owner);
    void closeExportPin(const QObject* owner);
    void retainForExport(const SharedImage& image, const QObject* owner);
    qint64 pinnedBytes(const QObject* owner) const;

    int inFlight() const { return m_inFlight; }
    qsizetype queuedCount() const { return qsizetype(m_jobs.size()); }

private:
    struct Job
    {
        QString key;
        QUrl url;
    };
    struct Interest
    {
        std::shared_ptr<WorkCancellation> cancellation;
        Completion finish;
    };
    struct Pin
    {
        std::vector<SharedImage> images;
        qint64 bytes = 0;
    };

    static QString cacheKey(const QUrl& url, const QString& source);
    void pump();
    bool hasLiveInterest(const QString& key) const;
    void start(const Job& job);
    void decodeDownload(const QString& key, std::optional<QByteArray> data);
    void deliver(const QString& key, SharedImage image);

    ImageDownload::Timeouts m_timeouts;
    ImageCache m_cache;
    QThreadPool m_decodeQueue;
    QHash<QString, std::vector<Interest>> m_waiters;
    std::deque<Job> m_jobs;
    int m_inFlight = 0;
    QHash<const QObject*, Pin> m_pinnedForExport;
    std::deque<SharedImage> m_drawn; // most recent first
};

} // namespace wendroft
