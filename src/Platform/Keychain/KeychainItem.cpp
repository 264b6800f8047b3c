#include "Platform/Keychain/KeychainItem.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace wendroft {
namespace {

KeychainError toKeychainError(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::EntryNotFound:
        return KeychainError::NotFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return KeychainError::AccessDenied;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return KeychainError::NoBackend;
    default:
        return KeychainError::Failed;
    }
}

// The store's jobs answer asynchronously; callers expect an answer at once, so wait in a local
// loop that leaves user input queued until the store has answered.
std::expected<void, KeychainError> runToCompletion(QKeychain::Job& job, const QString& account)
{
    job.setAutoDelete(false);
    // Never fall back to keeping the secret in a plain settings file.
    job.setInsecureFallback(false);
    job.setKey(account);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (job.error() != QKeychain::NoError)
        return std::unexpected(toKeychainError(job.error()));
    return {};
}

} // namespace

KeychainItem::KeychainItem(QString service, QString account)
    : m_service(std::move(service))
    , m_account(std::move(account))
{ }

std::expected<QString, KeychainError> KeychainItem::read() const
{
    QKeychain::ReadPasswordJob job(m_service);
    if (auto done = runToCompletion(job, m_account); !done)
        return std::unexpected(done.error());
    return job.textData();
}

std::expected<void, KeychainError> KeychainItem::write(const QString& text) const
{
    QKeychain::WritePasswordJob job(m_service);
    job.setTextData(text);
    return runToCompletion(job, m_account);
}

std::expected<void, KeychainError> KeychainItem::remove() const
{
    QKeychain::DeletePasswordJob job(m_service);
    auto done = runToCompletion(job, m_account);
    if (!done && done.error() == KeychainError::NotFound)
        return {};
    return done;
}

} // namespace wendroft
