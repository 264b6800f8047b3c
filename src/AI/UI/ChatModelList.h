#pragma once

#include "AI/Core/AIModels.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace wendroft {

// The model list every chat panel of the process shows: the last non-empty list fetched and the
// base URL it came from, and at most one request under way for a base URL, whose end every panel
// hears of. Lists only free models, whatever the preference says. Main thread only.
class ChatModelList : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatModelList)

public:
    struct Cached
    {
        QString baseURL;
        QList<AIModelInfo> list;
    };

    static ChatModelList& shared();

    const std::optional<Cached>& cached() const { return m_cached; }
    // The cached list when it is for the base URL, else an empty one.
    QList<AIModelInfo> list(const QString& baseURL) const;
    // Starts a request for the base URL unless one for it is under way; `fetchEnded` follows.
    void fetch(const QString& baseURL, const QString& apiKey);

signals:
    // A request ended; with a list it is now the cached one.
    void fetchEnded(const QString& baseURL, bool gotList);

private:
    ChatModelList() = default;
    static QCoro::Task<> run(QPointer<ChatModelList> models, QString baseURL, QString apiKey);
    void finish(const QString& baseURL, QList<AIModelInfo> list);

    std::optional<Cached> m_cached;
    QList<QString> m_fetching; // base URLs with a request under way
};

} // namespace wendroft
