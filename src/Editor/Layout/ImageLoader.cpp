/*
 * Brings images from source strings to the callers waiting for them. A request is resolved to a
 * URL and a key, then answered from the cache or added to the callers waiting on that key, with
 * one job for all of them. A limited number of jobs run at once: local and data URLs are decoded
 * on worker threads, web addresses are downloaded first, and both end in deliver, which answers
 * the callers and starts the next jobs. The shared state has no lock, so workers return results
 * through queued calls. Further lists hold drawn and exported images beyond the cache's limits.
 */
#include "Editor/Layout/ImageLoader.h"

#include "Editor/Layout/ImageDecoder.h"
#include "Support/NativePath.h"
#include "Support/WorkCancellation.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

#include <sys/stat.h>

namespace wendroft {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the reference date of modification times in keys.
constexpr double kReferenceDateOffset = 978'307'200;

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

bool hasURLScheme(const QString& text)
{
    // Eight characters cover the longest prefix and spare lowercasing a long data URL.
    const QString lower = text.left(8).toLower();
    return lower.startsWith(u"http://") || lower.startsWith(u"https://")
        || lower.startsWith(u"file://") || lower.startsWith(u"data:");
}

QString percentDecoded(const QString& path)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(path.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    // When the decoded bytes are not valid UTF-8 the path stays as written: "a%20b.png" becomes "a
    // b.png", but "%FF.png" is left alone.
    return utf8.hasError() ? path : decoded;
}

// Only "~" and "~/..." are expanded. A form such as "~name/a.png" gives none, and resolve then
// refuses the source.
std::optional<QString> expandedHome(const QString& path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(u"~/"))
        return QDir::homePath() + path.sliced(1);
    return std::nullopt;
}

bool isDataURL(const QUrl& url)
{
    return url.scheme().compare(u"data", Qt::CaseInsensitive) == 0;
}

// The file's modification time, size and identity, read together; all unknown when reading fails.
QString fileSignature(const QString& path)
{
    struct stat status = {};
    if (::stat(NativePath::encode(path).constData(), &status) != 0)
        return QStringLiteral("0|0|");
    const double modified = double(status.st_mtim.tv_sec) - kReferenceDateOffset
        + double(status.st_mtim.tv_nsec) / 1e9;
    return QStringLiteral("%1|%2|%3:%4")
        .arg(QString::number(modified, 'f', 9))
        .arg(qint64(status.st_size))
        .arg(quint64(status.st_dev))
        .arg(quint64(status.st_ino));
}

} // namespace

ImageLoader::ImageLoader(ImageDownload::Timeouts timeouts, QObject* parent)
    : QObject(parent)
    , m_timeouts(timeouts)
    , m_cache(kCacheCostLimit, kCacheCountLimit)
{
    m_decodeQueue.setObjectName(QStringLiteral("wendroft.image-decode"));
    // Downloads count as in flight too, so there are never more decoding jobs than threads.
    m_decodeQueue.setMaxThreadCount(kMaxInFlight);
}

ImageLoader::~ImageLoader()
{
    // Decoding jobs post their results to this object; none may outlive it.
    m_decodeQueue.waitForDone();
}

ImageLoader& ImageLoader::shared()
{
    // The application object owns the loader, and the pointer clears itself when the loader is
    // destroyed.
    static QPointer<ImageLoader> instance;
    if (!instance)
        instance = new ImageLoader({}, QCoreApplication::instance());
    return *instance;
}

std::optional<QUrl> ImageLoader::resolve(const QString& source, const std::optional<QUrl>& baseURL)
{
    const QString text = trimmedSpacesAndTabs(source);
    if (text.isEmpty())
        return std::nullopt;
    if (hasURLScheme(text)) {
        // Strict parsing rejects a malformed address instead of repairing it.
        const QUrl url(text, QUrl::StrictMode);
        return url.isValid() ? std::optional(url) : std::nullopt;
    }
    const QString path = percentDecoded(text);
    if (path.startsWith(u'/'))
        return QUrl::fromLocalFile(path);
    if (path.startsWith(u'~')) {
        const std::optional<QString> expanded = expandedHome(path);
        return expanded ? std::optional(QUrl::fromLocalFile(*expanded)) : std::nullopt;
    }
    if (!baseURL || !baseURL->isLocalFile())
        return std::nullopt;
    const QString base = baseURL->toLocalFile();
    // A base that names a document stands for its folder: with "/notes/a.md", the source
    // "img/b.png" gives "/notes/img/b.png" and "../c.png" gives "/c.png".
    const QString folder
        = base.endsWith(u'/') || QFileInfo(base).isDir() ? base : QFileInfo(base).path();
    return QUrl::fromLocalFile(QDir::cleanPath(folder + u'/' + path));
}

QString ImageLoader::cacheKey(const QUrl& url, const QString& source)
{
    // The hash keeps the key short however long the embedded data is.
    if (isDataURL(url))
        return QString::fromLatin1(
            QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString address = url.toString(QUrl::FullyEncoded);
    // A changed file gets a new key, so the old picture is no longer found and leaves the cache by
    // age.
    if (url.isLocalFile())
        return address + u'|' + fileSignature(url.toLocalFile());
    return address;
}

void ImageLoader::load(const QString& source, const std::optional<QUrl>& baseURL,
    std::shared_ptr<WorkCancellation> cancellation, Completion completion)
{
    // One UTF-16 unit takes at most 3 bytes in UTF-8, so the cheap first test spares most sources
    // the conversion.
    const std::optional<QUrl> url
        = source.size() * 3 > kSourceLimit && source.toUtf8().size() > kSourceLimit
        ? std::nullopt
        : resolve(source, baseURL);
    if (!url) {
        // Queued like the cached answer below, so a completion never runs inside load itself. This
        // failure is reported without asking the cancellation.
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion)] { completion(nullptr); },
            Qt::QueuedConnection);
        return;
    }
    const QString key = cacheKey(*url, source);
    if (SharedImage image = m_cache.value(key)) {
        QMetaObject::invokeMethod(
            this,
            [image = std::move(image), cancellation, completion = std::move(completion)] {
                if (!cancellation->isCancelled())
                    completion(image);
            },
            Qt::QueuedConnection);
        return;
    }
    const auto waiting = m_waiters.find(key);
    // An entry exists from the queueing of a job until its delivery, so a request for the same key
    // joins it and starts no second job.
    if (waiting != m_waiters.end()) {
        waiting->push_back({ std::move(cancellation), std::move(completion) });
    } else {
        m_jobs.push_back({ key, *url });
        m_waiters[key].push_back({ std::move(cancellation), std::move(completion) });
    }
    pump();
}

bool ImageLoader::hasLiveInterest(const QString& key) const
{
    const auto waiting = m_waiters.constFind(key);
    if (waiting == m_waiters.cend())
        return false;
    return std::ranges::any_of(
        *waiting, [](const Interest& interest) { return !interest.cancellation->isCancelled(); });
}

void ImageLoader::pump()
{
    while (m_inFlight < kMaxInFlight && !m_jobs.empty()) {
        // Copied, because pop_front destroys the original.
        const Job job = m_jobs.front();
        m_jobs.pop_front();
        // Interest is checked just before starting, so images scrolled past or otherwise cancelled
        // while queued cost no work. Removing the entry lets a later request queue a new job.
        if (!hasLiveInterest(job.key)) {
            m_waiters.remove(job.key);
            continue;
        }
        // Only deliver gives the slot back, so every path out of start must reach it exactly once;
        // otherwise the slot stays taken.
        ++m_inFlight;
        start(job);
    }
}

void ImageLoader::start(const Job& job)
{
    if (job.url.isLocalFile() || isDataURL(job.url)) {
        // The job is captured by value, since the reference points to a local of pump.
        m_decodeQueue.start([this, job] {
            SharedImage image = ImageDecoder::decodeLocal(job.url);
            QMetaObject::invokeMethod(
                this, [this, key = job.key, image = std::move(image)] { deliver(key, image); },
                Qt::QueuedConnection);
        });
        return;
    }
    // With this loader as parent, the callback does not run once the loader is gone.
    ImageDownload::start(job.url, kDownloadLimit, m_timeouts, this,
        [this, key = job.key](
            std::optional<QByteArray> data) { decodeDownload(key, std::move(data)); });
}

void ImageLoader::decodeDownload(const QString& key, std::optional<QByteArray> data)
{
    if (!data) {
        deliver(key, nullptr);
        return;
    }
    m_decodeQueue.start([this, key, data = std::move(*data)] {
        SharedImage image = ImageDecoder::decode(data);
        QMetaObject::invokeMethod(
            this, [this, key, image = std::move(image)] { deliver(key, image); },
            Qt::QueuedConnection);
    });
}

void ImageLoader::deliver(const QString& key, SharedImage image)
{
    // A failure is not cached: a later request tries again.
    if (image)
        m_cache.insert(key, image, ImageDecoder::cost(image.get()));
    // Taken out before the callbacks run: a completion may call load for the same key, which must
    // not alter the list being walked.
    const std::vector<Interest> interests = m_waiters.take(key);
    // Released before the callbacks, so a load made by one of them can already use the slot.
    --m_inFlight;
    for (const Interest& interest : interests) {
        if (!interest.cancellation->isCancelled())
            interest.finish(image);
    }
    pump();
}

void ImageLoader::keepDrawn(const SharedImage& image)
{
    if (!image)
        return;
    // Images are compared by pointer. A repeated drawing moves its image to the front, and the one
    // not drawn for longest drops out at the limit.
    const auto found = std::ranges::find(m_drawn, image);
    if (found != m_drawn.end())
        m_drawn.erase(found);
    m_drawn.push_front(image);
    if (m_drawn.size() > kDrawnLimit)
        m_drawn.pop_back();
}

void ImageLoader::openExportPin(const QObject* owner)
{
    // Opening again for the same owner replaces the earlier pin with an empty one.
    m_pinnedForExport.insert(owner, Pin());
}

void ImageLoader::closeExportPin(const QObject* owner)
{
    m_pinnedForExport.remove(owner);
}

void ImageLoader::retainForExport(const SharedImage& image, const QObject* owner)
{
    const auto pin = m_pinnedForExport.find(owner);
    // Nothing is retained for an owner whose pin is not open.
    if (!image || !owner || pin == m_pinnedForExport.end())
        return;
    if (std::ranges::find(pin->images, image) != pin->images.end())
        return;
    const qint64 cost = ImageDecoder::cost(image.get());
    // An image that would exceed the limit is left out, but a smaller one after it may still fit.
    if (pin->bytes + cost > kExportPinLimit)
        return;
    pin->images.push_back(image);
    pin->bytes += cost;
}

qint64 ImageLoader::pinnedBytes(const QObject* owner) const
{
    return m_pinnedForExport.value(owner).bytes;
}

} // namespace wendroft
