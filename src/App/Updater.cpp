/*
 * Connects the update controller to the user: its signals become message boxes, and the user's
 * choices go back to it as calls. A check started here is marked Origin::User, and that mark comes
 * back with the result to decide whether a failure or an empty result is shown. The three mirrored
 * states are refreshed in readBack(), the one place that emits changed(). The boxes are opened
 * without blocking, so an answer arrives later through a signal.
 */
#include "App/Updater.h"

#include "Support/Localization.h"
#include "Support/UserDefaults.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace wendroft {
namespace {

using Origin = UpdateController::Origin;

// The system's package manager owns /usr; a copy anywhere else updates itself.
bool installedByPackageManager(const QString& executable)
{
    // The trailing slashes make these whole folder names: /usr/bin/app counts as packaged, while
    // /usr/local/bin/app and /opt/app do not.
    return executable.startsWith(QLatin1String("/usr/"))
        && !executable.startsWith(QLatin1String("/usr/local/"));
}

// The box deletes itself when closed, so callers add their buttons, call open() and must not keep
// or delete the pointer. With no active window it has no parent.
QMessageBox* message(QMessageBox::Icon icon, const QString& text, const QString& informative)
{
    auto* box = new QMessageBox(icon, L(QStringLiteral("app.name")), text, QMessageBox::NoButton,
        QApplication::activeWindow());
    box->setObjectName(QStringLiteral("updateMessage"));
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

QString describe(const UpdateError& error)
{
    // There is no default case, so a compiler can warn when a new kind lacks its text. The empty
    // string below is reached only by a value outside the listed kinds.
    switch (error.kind) {
    case UpdateError::Kind::Unreachable:
        return L(QStringLiteral("updates.error.unreachable"), false, error.detail);
    case UpdateError::Kind::MalformedFeed:
        return L(QStringLiteral("updates.error.malformed"));
    case UpdateError::Kind::BadSignature:
        return L(QStringLiteral("updates.error.signature"));
    case UpdateError::Kind::DownloadFailed:
        return L(QStringLiteral("updates.error.download"), false, error.detail);
    case UpdateError::Kind::DigestMismatch:
        return L(QStringLiteral("updates.error.digest"));
    }
    return {};
}

} // namespace

Updater::Updater(
    UpdateController::Configuration configuration, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_controller(configuration, defaults)
    , m_runningVersion(configuration.runningVersion)
{
    // Fills the mirrored states before the constructor returns, so the getters are right from the
    // start. Nobody can be connected to changed() yet, so this first emit goes unheard.
    readBack();
    connect(&m_controller, &UpdateController::canCheckChanged, this, &Updater::readBack);
    connect(&m_controller, &UpdateController::updateFound, this, &Updater::offer);
    connect(&m_controller, &UpdateController::downloaded, this, &Updater::showDownloaded);
    connect(&m_controller, &UpdateController::downloadFailed, this, &Updater::showFailure);
    // Background checks that fail or find nothing stay quiet; the user's own are answered.
    connect(&m_controller, &UpdateController::checkFailed, this,
        [this](const UpdateError& error, Origin origin) {
            if (origin == Origin::User)
                showFailure(error);
        });
    connect(&m_controller, &UpdateController::noUpdateFound, this, [this](Origin origin) {
        if (origin == Origin::User)
            showUpToDate();
    });
}

Updater::~Updater() = default;

UpdateController::Configuration Updater::configuration(const UserDefaults& defaults)
{
    // The settings supply the base, and the three fields below are then replaced with facts about
    // the running program. The application object must exist and have its version set before this
    // is called.
    UpdateController::Configuration configuration = UpdateController::configuration(defaults);
    configuration.runningVersion = QCoreApplication::applicationVersion();
    configuration.installedByPackageManager
        = installedByPackageManager(QCoreApplication::applicationFilePath());
    configuration.downloadFolder
        = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return configuration;
}

void Updater::readBack()
{
    const bool canCheck = m_controller.canCheck();
    const bool checks = m_controller.automaticallyChecks();
    const bool downloads = m_controller.automaticallyDownloads();
    if (canCheck == m_canCheck && checks == m_automaticallyChecks
        && downloads == m_automaticallyDownloads)
        return;
    // Stored before the signal goes out, so a slot that reads the getters sees the new values.
    m_canCheck = canCheck;
    m_automaticallyChecks = checks;
    m_automaticallyDownloads = downloads;
    emit changed();
}

void Updater::setAutomaticallyChecks(bool on)
{
    m_controller.setAutomaticallyChecks(on);
    // Read back by hand, as canCheckChanged is the only state signal connected here. If the
    // controller has already caused a read, this one finds no difference and emits nothing.
    readBack();
}

void Updater::setAutomaticallyDownloads(bool on)
{
    m_controller.setAutomaticallyDownloads(on);
    readBack();
}

void Updater::checkForUpdates()
{
    m_controller.checkForUpdates(Origin::User);
}

void Updater::offer(const UpdateOffer& release)
{
    const QString text = L(QStringLiteral("updates.available"), false, release.version);
    // In this mode the box only informs: it has no download button, so nothing here leads to
    // download().
    if (m_controller.onlyNotifies()) {
        QMessageBox* box = message(QMessageBox::Information, text,
            L(QStringLiteral("updates.available.package"), false, m_runningVersion));
        box->addButton(QMessageBox::Ok);
        box->open();
        return;
    }
    QMessageBox* box = message(QMessageBox::Information, text,
        L(QStringLiteral("updates.available.message"), false, m_runningVersion));
    QPushButton* download
        = box->addButton(L(QStringLiteral("updates.download")), QMessageBox::AcceptRole);
    box->addButton(L(QStringLiteral("updates.later")), QMessageBox::RejectRole);
    box->setDefaultButton(download);
    // open() returns at once, so the lambda keeps its own copy of the release for when the box is
    // answered. Closing the box by other means than the download button starts nothing.
    connect(box, &QMessageBox::finished, this, [this, box, download, release] {
        if (box->clickedButton() == download)
            m_controller.download(release);
    });
    box->open();
}

void Updater::showDownloaded(const UpdateOffer& release, const QString& path)
{
    QMessageBox* box = message(QMessageBox::Information,
        L(QStringLiteral("updates.downloaded"), false, release.version),
        L(QStringLiteral("updates.downloaded.where"), false, path));
    box->addButton(QMessageBox::Ok);
    box->open();
}

void Updater::showFailure(const UpdateError& error)
{
    // Chooses the heading only: these two kinds arise once a download was under way, the other
    // three get the general heading. The detailed text comes from describe().
    const bool downloading = error.kind == UpdateError::Kind::DownloadFailed
        || error.kind == UpdateError::Kind::DigestMismatch;
    QMessageBox* box = message(QMessageBox::Warning,
        L(downloading ? QStringLiteral("updates.downloadFailed")
                      : QStringLiteral("updates.failed")),
        describe(error));
    box->addButton(QMessageBox::Ok);
    box->open();
}

void Updater::showUpToDate()
{
    QMessageBox* box = message(QMessageBox::Information,
        L(QStringLiteral("updates.upToDate"), false, m_runningVersion), QString());
    box->addButton(QMessageBox::Ok);
    box->open();
}

} // namespace wendroft
