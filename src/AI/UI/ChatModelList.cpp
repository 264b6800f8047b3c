/*
 * Carries a request from fetch through the coroutine run to finish, which stores a non-empty list
 * and emits fetchEnded either way. A failed request counts as an empty list and leaves the cache
 * as it was.
 */
#include "AI/UI/ChatModelList.h"

namespace wendroft {

ChatModelList& ChatModelList::shared()
{
    static ChatModelList* models = new ChatModelList;
    return *models;
}

QList<AIModelInfo> ChatModelList::list(const QString& baseURL) const
{
    if (m_cached && m_cached->baseURL == baseURL)
        return m_cached->list;
    return {};
}

void ChatModelList::fetch(const QString& baseURL, const QString& apiKey)
{
    if (m_fetching.contains(baseURL))
        return;
    m_fetching.append(baseURL);
    run(QPointer<ChatModelList>(this), baseURL, apiKey);
}

// Parameters are copies because the caller's strings may be gone after the wait, and the QPointer
// tells whether the list still exists.
QCoro::Task<> ChatModelList::run(QPointer<ChatModelList> models, QString baseURL, QString apiKey)
{
    auto fetched = co_await AIModels::fetch(baseURL, apiKey, AIModels::ModelFilter::FreeOnly);
    if (models)
        models->finish(baseURL, fetched ? *fetched : QList<AIModelInfo>());
}

void ChatModelList::finish(const QString& baseURL, QList<AIModelInfo> list)
{
    // Removed before the signal, so that a slot can request the same URL again.
    m_fetching.removeOne(baseURL);
    const bool gotList = !list.isEmpty();
    if (gotList)
        m_cached = Cached { baseURL, std::move(list) };
    emit fetchEnded(baseURL, gotList);
}

} // namespace wendroft
