/*
 * Streams a release into a QSaveFile, which writes under a temporary name, and hashes the bytes as
 * they arrive. When the transfer ends, errors are judged first, then size and digest, and only
 * then does commit give the file its final name. The result leaves through a completion that is
 * called at most once.
 */
#include "Platform/Updater/UpdateDownload.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace wendroft {
namespace {

constexpr int kTransferTimeoutMs = 60'000;

} // namespace

UpdateDownload::UpdateDownload(QNetworkAccessManager& network, const UpdateOffer& offer,
    const QString& folder, Completion completion, QObject* parent)
    : QObject(parent)
    , m_offer(offer)
    , m_completion(std::move(completion))
    , m_file(QDir(folder).filePath(fileName(offer)))
{
    if (!QDir().mkpath(folder) || !m_file.open(QIODevice::WriteOnly)) {
        const QString detail = m_file.errorString();
        // Queued because the owner stores its pointer to this object only after the constructor
        // returns, and its completion uses that pointer.
        QMetaObject::invokeMethod(
            this,
            [this, detail] {
                complete(
                    std::unexpected(UpdateError { UpdateError::Kind::DownloadFailed, detail }));
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(offer.download);
    request.setTransferTimeout(kTransferTimeoutMs);
    m_reply = network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownload::receive);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownload::finish);
}

UpdateDownload::~UpdateDownload()
{
    if (m_reply) {
        // abort emits finished, which must not reach finish during destruction.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_file.cancelWriting();
}

QString UpdateDownload::fileName(const UpdateOffer& offer)
{
    const QString name = QFileInfo(offer.download.path()).fileName();
    // An address ending in a slash gives the versioned name, such as wendroft-1.2.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return QStringLiteral("wendroft-") + offer.version;
    return name;
}

void UpdateDownload::receive()
{
    const QByteArray bytes = m_reply->readAll();
    m_received += bytes.size();
    // More than the feed promised is not the release it signed.
    if (m_received > m_offer.size) {
        // With a size of 1000, chunks of 600 and 500 make 1100 and stop here, the second neither
        // hashed nor written.
        m_tooLarge = true;
        m_reply->abort();
        return;
    }
    m_digest.addData(bytes);
    m_file.write(bytes);
}

void UpdateDownload::finish()
{
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    // Aborting for size also leaves an error on the reply; testing the flag first makes that a
    // DigestMismatch.
    if (!m_tooLarge && reply->error() != QNetworkReply::NoError) {
        m_file.cancelWriting();
        complete(std::unexpected(
            UpdateError { UpdateError::Kind::DownloadFailed, reply->errorString() }));
        return;
    }
    if (m_tooLarge || m_received != m_offer.size || m_digest.result() != m_offer.sha256) {
        m_file.cancelWriting();
        complete(std::unexpected(UpdateError { UpdateError::Kind::DigestMismatch, {} }));
        return;
    }
    // QSaveFile remembers a failed write, so an error during receive surfaces here.
    if (!m_file.commit()) {
        complete(std::unexpected(
            UpdateError { UpdateError::Kind::DownloadFailed, m_file.errorString() }));
        return;
    }
    complete(m_file.fileName());
}

void UpdateDownload::complete(std::expected<QString, UpdateError> result)
{
    if (Completion completion = std::exchange(m_completion, {}))
        completion(std::move(result));
}

} // namespace wendroft
