#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace wendroft {

class DocumentWindow;
class WindowRegistry;

// The quit walk: each window in turn saves, asks about or lets go of its documents; once every
// one agreed and none changed meanwhile, the session is recorded, the drafts are deleted and
// finished() comes once the draft queue is idle. A window that says no gives the walk up. Also the
// session recorded when the last window closes, and the relaunch a quit may end with. Main thread
// only.
class QuitFlow : public QObject
{
    Q_OBJECT

public:
    explicit QuitFlow(WindowRegistry& registry, QObject* parent = nullptr);

    bool isTerminating() const { return m_terminating; }
    // Starts the walk, unless one is under way.
    void begin();
    // SIGTERM and logout: the drafts of every changed document are written, no one is asked.
    void storeAllDrafts(std::function<void()> then = {});

    // At the end of the quit, the program starts again with these documents.
    void relaunchAfterwards(const QStringList& paths) { m_relaunchPaths = paths; }
    // Starts the relauncher when a relaunch was asked for; false when it could not start, which
    // the user is told of.
    bool startRelauncher();

signals:
    // The walk completed: the event loop may end.
    void finished();

private:
    void walk(int index);
    void finish();
    void cancel();
    void saveSession() const;
    // Closing the last window is how Linux users quit: the session is recorded while it is there.
    void lastWindowClosing();

    WindowRegistry& m_registry;
    std::optional<QStringList> m_relaunchPaths;
    bool m_terminating = false;
    bool m_sessionRecordedOnLastClose = false;
    int m_walkNumber = 0;
    QList<QPointer<DocumentWindow>> m_walkSnapshot;
};

} // namespace wendroft
