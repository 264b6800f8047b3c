#pragma once

#include "Platform/Updater/SignedFeed.h"
#include "Platform/Updater/UpdateError.h"

#include <QCryptographicHash>
#include <QObject>
#include <QSaveFile>

#include <expected>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace wendroft {

// One download of a release into a folder. The file appears under its final name only when its
// size and SHA-256 digest are the ones the signed feed gave; otherwise nothing is left behind.
class UpdateDownload : public QObject
{
    Q_OBJECT

public:
    // Receives the path of the verified file, once.
    using Completion = std::function<void(std::expected<QString, UpdateError>)>;

    UpdateDownload(QNetworkAccessManager& network, const UpdateOffer& offer, const QString& folder,
        Completion completion, QObject* parent = nullptr);
    ~UpdateDownload() override;
    Q_DISABLE_COPY_MOVE(UpdateDownload)

    // The file name the release is kept under: the last segment of its address, never hidden.
    static QString fileName(const UpdateOffer& offer);

private:
    void receive();
    void finish();
    void complete(std::expected<QString, UpdateError> result);

    UpdateOffer m_offer;
    Completion m_completion;
    QSaveFile m_file;
    QCryptographicHash m_digest { QCryptographicHash::Sha256 };
    qint64 m_received = 0;
    bool m_tooLarge = false;
    QNetworkReply* m_reply = nullptr;
};

} // namespace wendroft
