#pragma once

#include <QObject>

namespace wendroft {

// The application-wide announcement that the assistant's settings changed: whoever saves them
// posts it, and every chat panel reloads its settings and model list. Main thread only.
class AISettingsNotifier : public QObject
{
    Q_OBJECT
public:
    static AISettingsNotifier& instance();
    void post() { emit aiSettingsChanged(); }

signals:
    void aiSettingsChanged();

private:
    AISettingsNotifier() = default;
};

} // namespace wendroft
