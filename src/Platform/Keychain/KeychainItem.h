#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <expected>

namespace wendroft {

enum class KeychainError { NotFound, AccessDenied, NoBackend, Failed };

// One secret text in the desktop's credential store (the Secret Service), named by a service and an
// account. Secrets are never written anywhere else: when no store is reachable the calls fail.
// Every call answers asynchronously on the main thread and never waits in a nested event loop, so a
// store that is locked (asking the user to unlock it) or slow leaves the program answering.
class KeychainItem
{
public:
    KeychainItem(QString service, QString account);

    const QString& service() const { return m_service; }
    const QString& account() const { return m_account; }

    [[nodiscard]] QCoro::Task<std::expected<QString, KeychainError>> read() const;
    // Replaces the item's text, creating the item when there is none.
    [[nodiscard]] QCoro::Task<std::expected<void, KeychainError>> write(QString text) const;
    // Removing an item that does not exist succeeds.
    [[nodiscard]] QCoro::Task<std::expected<void, KeychainError>> remove() const;

private:
    QString m_service;
    QString m_account;
};

} // namespace wendroft
