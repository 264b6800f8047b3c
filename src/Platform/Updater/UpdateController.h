#pragma once

#include "Platform/Updater/SignedFeed.h"
#include "Platform/Updater/UpdateError.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QNetworkReply;

namespace wendroft {

class UpdateDownload;
class UserDefaults;

// Our own software-update service: it reads a signed feed, offers a release only when the feed's
// signature verifies with the configured public key, and downloads it when asked or on its own.
// Without a feed address and key it cannot check at all. A copy installed by the system's package
// manager is only told of new releases. Main thread only.
class UpdateController : public QObject
{
    Q_OBJECT

public:
    enum class Origin { User, Automatic };

    struct Configuration
    {
        QUrl feed; // http or https; none: no checks
        QByteArray publicKey; // raw Ed25519 key, 32 bytes
        QString runningVersion;
        bool installedByPackageManager = false;
        QString downloadFolder;
    };

    static constexpr std::chrono::minutes kFirstCheckDelay { 1 };
    static constexpr std::chrono::hours kCheckInterval { 24 };

    UpdateController(
        Configuration configuration, UserDefaults& defaults, QObject* parent = nullptr);
    ~UpdateController() override;
    Q_DISABLE_COPY_MOVE(UpdateController)

    // The feed and key as the settings hold them; missing or unusable ones stay empty.
    static Configuration configuration(const UserDefaults& defaults);

    // Configured, and neither a check nor a download is under way.
    bool canCheck() const;
    bool automaticallyChecks() const;
    bool automaticallyDownloads() const;
    void setAutomaticallyChecks(bool on);
    void setAutomaticallyDownloads(bool on);
    bool onlyNotifies() const { return m_configuration.installedByPackageManager; }

    // Does nothing while no check can start.
    void checkForUpdates(Origin origin);
    // Fetches an offered release into the download folder.
    void download(const UpdateOffer& offer);

signals:
    void canCheckChanged(bool canCheck);
    // A newer release that is not being downloaded on its own.
    void updateFound(const wendroft::UpdateOffer& offer, wendroft::UpdateController::Origin origin);
    void noUpdateFound(wendroft::UpdateController::Origin origin);
    void checkFailed(const wendroft::UpdateError& error, wendroft::UpdateController::Origin origin);
    void downloaded(const wendroft::UpdateOffer& offer, const QString& path);
    void downloadFailed(const wendroft::UpdateError& error);

private:
    bool isConfigured() const;
    void setBusy(bool busy);
    void readFeed(QNetworkReply* reply, Origin origin, bool tooLarge);
    void schedule();

    Configuration m_configuration;
    UserDefaults& m_defaults;
    QNetworkAccessManager m_network;
    QTimer m_schedule;
    QPointer<UpdateDownload> m_download;
    bool m_busy = false;
};

} // namespace wendroft
