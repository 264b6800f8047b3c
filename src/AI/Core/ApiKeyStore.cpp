/*
 * Keeps the last known API key in memory in step with the keychain item. Both read() and store()
 * wait for the keychain and then pass what they got to learn(), which sets the known key and emits
 * changed(). The count in m_stores settles which one wins when they overlap.
 */
#include "AI/Core/ApiKeyStore.h"

#include "AI/Core/AISettings.h"
#include "AI/Core/AISettingsNotifier.h"
#include "AI/Core/UnicodeText.h"

#include <QPointer>

namespace wendroft {

ApiKeyStore::ApiKeyStore(KeychainItem item, QObject* parent)
    : QObject(parent)
    , m_item(std::move(item))
{ }

ApiKeyStore& ApiKeyStore::shared()
{
    static ApiKeyStore* const store = [] {
        auto* made = new ApiKeyStore(AISettings::apiKeyItem(), &AISettingsNotifier::instance());
        AISettingsNotifier& notifier = AISettingsNotifier::instance();
        connect(&notifier, &AISettingsNotifier::aiSettingsChanged, made,
            [made] { (void)made->read(); });
        // This does not go round for ever: a read that finds the same key emits nothing.
        connect(made, &ApiKeyStore::changed, &notifier, &AISettingsNotifier::post);
        (void)made->read();
        return made;
    }();
    return *store;
}

QCoro::Task<std::optional<QString>> ApiKeyStore::read()
{
    const QPointer<ApiKeyStore> self(this);
    // Taken before the wait. If a read starts at 0 and store() raises the count to 1 meanwhile,
    // the late answer still goes to the caller but not to learn().
    const quint64 stores = m_stores;
    const auto answer = co_await m_item.read();
    std::optional<QString> key;
    if (answer && !answer->isEmpty())
        key = *answer;
    if (self && self->m_stores == stores)
        self->learn(key);
    co_return key;
}

QCoro::Task<bool> ApiKeyStore::store(QString key)
{
    const QPointer<ApiKeyStore> self(this);
    ++m_stores;
    const QString trimmed = UnicodeText::trimmedWhitespaceAndNewlines(key).toString();
    const bool stored = trimmed.isEmpty() ? (co_await m_item.remove()).has_value()
                                          : (co_await m_item.write(trimmed)).has_value();
    // A refused write or removal leaves the known key as it was.
    if (stored && self)
        self->learn(trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
    co_return stored;
}

void ApiKeyStore::learn(std::optional<QString> key)
{
    // Before the first answer no key is what everyone assumed.
    m_answered = true;
    if (key == m_key)
        return;
    m_key = std::move(key);
    emit changed();
}

} // namespace wendroft
