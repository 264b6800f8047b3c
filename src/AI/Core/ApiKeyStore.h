#pragma once

#include "Platform/Keychain/KeychainItem.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace wendroft {

// The API key stored in one keychain item, as this process knows it. The keychain answers
// asynchronously: whoever needs the settings at once (the chat panel, the preferences) takes the
// key last read or stored, and a turn awaits a fresh read, so a locked or slow keychain holds up
// that turn alone and never the window. Main thread only.
class ApiKeyStore : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApiKeyStore)

public:
    explicit ApiKeyStore(KeychainItem item, QObject* parent = nullptr);
    // The store of the assistant's keychain item. It reads the item when first used and again
    // whenever the assistant's settings are announced as changed, and announces a key that it
    // finds changed (set in another program, say) the same way.
    static ApiKeyStore& shared();

    const KeychainItem& item() const { return m_item; }
    // The stored key as last read or stored; nothing when none is stored (an empty item counts as
    // none) or the keychain has not answered yet.
    const std::optional<QString>& key() const { return m_key; }
    bool hasAnswered() const { return m_answered; }

    // Asks the keychain for the key. A keychain that cannot answer reads as no stored key.
    QCoro::Task<std::optional<QString>> read();
    // Stores the key without surrounding white space and line breaks, or deletes the item when
    // nothing is left; false when the keychain refused.
    QCoro::Task<bool> store(QString key);

signals:
    // The known key is another than before.
    void changed();

private:
    void learn(std::optional<QString> key);

    KeychainItem m_item;
    std::optional<QString> m_key;
    bool m_answered = false;
    quint64 m_stores = 0; // a read that began before a store does not undo what it stored
};

} // namespace wendroft
