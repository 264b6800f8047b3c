/*
 * Runs update checks over the network and turns their outcomes into signals. A check goes from the
 * request to readFeed, which ends in a failure, no update, an offer or a download started at once.
 * The busy state spans all of it, download included, and keeps a second check from starting. A
 * single-shot timer drives the automatic checks and is armed again after each one.
 */
#include "Platform/Updater/UpdateController.h"

#include "Platform/Updater/UpdateDownload.h"
#include "Support/UserDefaults.h"

#include <QNetworkReply>

namespace wendroft {
namespace {

constexpr int kTransferTimeoutMs = 30'000;

bool isWebAddress(const QUrl& url)
{
    return url.isValid()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        && !url.host().isEmpty();
}

} // namespace

UpdateController::UpdateController(
    Configuration configuration, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_defaults(defaults)
{
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, [this] {
        checkForUpdates(Origin::Automatic);
        // Runs even if the check was refused, for example because one was under way; the next try
        // then waits a full interval.
        schedule();
    });
    if (automaticallyChecks())
        m_schedule.start(kFirstCheckDelay);
}

UpdateController::~UpdateController()
{
    // Child objects are deleted only after the members are gone, but the download aborts a reply
    // that belongs to m_network, so it has to go first.
    delete m_download;
}

UpdateController::Configuration UpdateController::configuration(const UserDefaults& defaults)
{
    Configuration configuration;
    const QUrl feed(defaults.value(Settings::kUpdateFeed).trimmed(), QUrl::StrictMode);
    const auto key = QByteArray::fromBase64Encoding(
        defaults.value(Settings::kUpdatePublicKey).trimmed().toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    if (isWebAddress(feed) && key && (*key).size() == SignedFeed::kPublicKeyBytes) {
        configuration.feed = feed;
        configuration.publicKey = *key;
    }
    return configuration;
}

bool UpdateController::isConfigured() const
{
    return isWebAddress(m_configuration.feed)
        && m_configuration.publicKey.size() == SignedFeed::kPublicKeyBytes;
}

bool UpdateController::canCheck() const
{
    return isConfigured() && !m_busy;
}

bool UpdateController::automaticallyChecks() const
{
    return m_defaults.value(Settings::kAutomaticallyChecks);
}

bool UpdateController::automaticallyDownloads() const
{
    return m_defaults.value(Settings::kAutomaticallyDownloads);
}

void UpdateController::setAutomaticallyChecks(bool on)
{
    m_defaults.setValue(Settings::kAutomaticallyChecks, on);
    if (on)
        schedule();
    else
        m_schedule.stop();
}

void UpdateController::setAutomaticallyDownloads(bool on)
{
    m_defaults.setValue(Settings::kAutomaticallyDownloads, on);
}

void UpdateController::schedule()
{
    // An active timer is left alone, so switching checks on again does not postpone the next one.
    // From a stopped timer the wait is 24 hours, not the minute used at start.
    if (automaticallyChecks() && !m_schedule.isActive())
        m_schedule.start(kCheckInterval);
}

void UpdateController::setBusy(bool busy)
{
    // Compares canCheck, not m_busy: without a configured feed it stays false and nothing is
    // emitted.
    const bool could = canCheck();
    m_busy = busy;
    if (canCheck() != could)
        emit canCheckChanged(canCheck());
}

void UpdateController::checkForUpdates(Origin origin)
{
    if (!canCheck())
        return;
    setBusy(true);
    QNetworkRequest request(m_configuration.feed);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = m_network.get(request);
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this,
        [reply, tooLarge](qint64 received, qint64 total) {
            // The total is -1 while the length is unknown, so the bytes received are tested as
            // well. The flag is set before abort, which emits finished and so leads to readFeed.
            if (received > SignedFeed::kMaximumBytes || total > SignedFeed::kMaximumBytes) {
                *tooLarge = true;
                reply->abort();
            }
        });
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, origin, tooLarge] { readFeed(reply, origin, *tooLarge); });
}

void UpdateController::readFeed(QNetworkReply* reply, Origin origin, bool tooLarge)
{
    reply->deleteLater();
    if (tooLarge) {
        // Cleared before the signal, here and below, so that a slot can start a new check at once.
        setBusy(false);
        emit checkFailed({ UpdateError::Kind::MalformedFeed, {} }, origin);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        setBusy(false);
        emit checkFailed({ UpdateError::Kind::Unreachable, reply->errorString() }, origin);
        return;
    }
    const auto offer = SignedFeed::open(reply->readAll(), m_configuration.publicKey);
    if (!offer) {
        setBusy(false);
        emit checkFailed(offer.error(), origin);
        return;
    }
    if (!SignedFeed::isNewer(offer->version, m_configuration.runningVersion)) {
        setBusy(false);
        emit noUpdateFound(origin);
        return;
    }
    if (automaticallyDownloads() && !onlyNotifies()) {
        download(*offer); // still busy: the check goes on as a download
        return;
    }
    setBusy(false);
    emit updateFound(*offer, origin);
}

void UpdateController::download(const UpdateOffer& offer)
{
    // A busy state is no reason to refuse: readFeed calls this while its check still holds it.
    if (onlyNotifies() || m_download)
        return;
    setBusy(true);
    m_download = new UpdateDownload(
        m_network, offer, m_configuration.downloadFolder,
        [this, offer](std::expected<QString, UpdateError> result) {
            // This runs inside a call on the download itself, so deletion is deferred. The pointer
            // is cleared now so that a slot can start another download.
            m_download->deleteLater();
            m_download = nullptr;
            setBusy(false);
            if (result)
                emit downloaded(offer, *result);
            else
                emit downloadFailed(result.error());
        },
        this);
}

} // namespace wendroft
