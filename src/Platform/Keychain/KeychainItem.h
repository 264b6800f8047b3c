#pragma once

#include <QString>

#include <expected>

namespace wendroft {

enum class KeychainError { NotFound, AccessDenied, NoBackend, Failed };

// One secret text in the desktop's credential store (the Secret Service), named by a service and an
// account. Secrets are never written anywhere else: when no store is reachable the calls fail.
// Calls block until the store answers and must be made on the main thread.
class KeychainItem
{
public:
    KeychainItem(QString service, QString account);

    const QString& service() const { return m_service; }
    const QString& account() const { return m_account; }

    [[nodiscard]] std::expected<QString, KeychainError> read() const;
    // Replaces the item's text, creating the item when there is none.
    [[nodiscard]] std::expected<void, KeychainError> write(const QString& text) const;
    // Removing an item that does not exist succeeds.
    [[nodiscard]] std::expected<void, KeychainError> remove() const;

private:
    QString m_service;
    QString m_account;
};

} // namespace wendroft
