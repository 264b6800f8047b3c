#pragma once

#include "Platform/Updater/UpdateController.h"

#include <QObject>

namespace wendroft {

class UserDefaults;

// The application's side of software updates: it starts the update service, mirrors the three
// states the preferences window and the menu show (whether a check can start, the two automatic
// switches), lets the preferences change the switches, and shows the user what the service finds.
// Created once, at start-up. Main thread only.
class Updater : public QObject
{
    Q_OBJECT

public:
    Updater(UpdateController::Configuration configuration, UserDefaults& defaults,
        QObject* parent = nullptr);
    ~Updater() override;
    Q_DISABLE_COPY_MOVE(Updater)

    // The feed and key of the settings, this program's version and how it was installed.
    static UpdateController::Configuration configuration(const UserDefaults& defaults);

    bool canCheck() const { return m_canCheck; }
    bool automaticallyChecks() const { return m_automaticallyChecks; }
    bool automaticallyDownloads() const { return m_automaticallyDownloads; }

    void setAutomaticallyChecks(bool on);
    void setAutomaticallyDownloads(bool on);
    // The user's own check: its outcome is always shown, also when nothing is new.
    void checkForUpdates();

signals:
    // One of the three states changed.
    void changed();

private:
    void readBack();
    void offer(const UpdateOffer& offer);
    void showDownloaded(const UpdateOffer& offer, const QString& path);
    void showFailure(const UpdateError& error);
    void showUpToDate();

    UpdateController m_controller;
    QString m_runningVersion;
    bool m_canCheck = false;
    bool m_automaticallyChecks = false;
    bool m_automaticallyDownloads = false;
};

} // namespace wendroft
