#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

namespace wendroft {

class LanguagePicker;
class QuitFlow;
class WindowRegistry;

// The start of a run: on the first one the language picker, then the paths handed over at launch,
// the saved session, the welcome page or an empty document, then the drafts a crash left. A
// launch handed over before the start waits for it. Main thread only.
class StartUp : public QObject
{
    Q_OBJECT

public:
    StartUp(WindowRegistry& registry, QuitFlow& quit, QObject* parent = nullptr);

    // Starts now, or once the first run's language is chosen.
    void begin(const QStringList& launchPaths);
    // A later launch of the program: opens its paths, or raises a window (a new one when none).
    void handleLaunch(const QStringList& paths);
    // Starts with the paths handed over so far: the relaunch into another language could not start.
    void startAfterAll();

    bool isStarted() const { return m_started; }
    // The first-run language picker while it is shown.
    LanguagePicker* languagePicker() const { return m_languagePicker; }

signals:
    // Before the first window opens.
    void started();
    // The user quit from the language picker, or chose a language the program restarts in.
    void quitRequested();

private:
    void languageChosen(const QString& code);
    void start(const QStringList& launchPaths);
    // Opens paths handed over by a launch; those that could not be opened are named in one alert.
    // Answers the last path that opened.
    std::optional<QString> openLaunchPaths(const QStringList& paths);
    void openInitialWindows();
    bool restoreSession();
    void recoverDrafts(const std::optional<QString>& launched);

    WindowRegistry& m_registry;
    QuitFlow& m_quit;
    LanguagePicker* m_languagePicker = nullptr; // a child of this
    // Handed over before the start, for the start or the relaunch.
    QStringList m_pendingPaths;
    bool m_started = false;
};

} // namespace wendroft
