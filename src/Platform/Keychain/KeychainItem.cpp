/*
 * Wraps QtKeychain jobs in coroutines that read, write or delete one stored text. Each
 * KeychainItem operation builds a job with makeJob(), awaits run() on it and gets either success
 * or a KeychainError. The job handle stays in the operation's own frame, so the job is still there
 * when its result is taken.
 */
#include "Platform/Keychain/KeychainItem.h"

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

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

// A job is deleted once control is back in the event loop, never inside its own signal.
struct LaterDeleter
{
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename Job> using JobHandle = std::unique_ptr<Job, LaterDeleter>;

template <typename Job> JobHandle<Job> makeJob(const QString& service, const QString& account)
{
    JobHandle<Job> job(new Job(service));
    // The handle owns the job; with auto-delete left on, the job would also delete itself after
    // finishing, while the handle still points to it.
    job->setAutoDelete(false);
    // Never fall back to keeping the secret in a plain settings file.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

QCoro::Task<std::expected<void, KeychainError>> run(QKeychain::Job& job)
{
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&finished] { finished = true; });
    job.start();
    // start() may finish the job before it returns, and awaiting a signal that has already gone
    // would never resume; the flag catches that case.
    if (!finished)
        co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError)
        co_return std::unexpected(toKeychainError(job.error()));
    co_return std::expected<void, KeychainError>();
}

} // namespace

KeychainItem::KeychainItem(QString service, QString account)
    : m_service(std::move(service))
    , m_account(std::move(account))
{ }

QCoro::Task<std::expected<QString, KeychainError>> KeychainItem::read() const
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, m_account);
    if (auto done = co_await run(*job); !done)
        co_return std::unexpected(done.error());
    co_return job->textData();
}

QCoro::Task<std::expected<void, KeychainError>> KeychainItem::write(QString text) const
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(m_service, m_account);
    job->setTextData(text);
    co_return co_await run(*job);
}

QCoro::Task<std::expected<void, KeychainError>> KeychainItem::remove() const
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, m_account);
    auto done = co_await run(*job);
    // An item that is already gone is what the caller wanted, so NotFound becomes success; other
    // errors are passed on.
    if (!done && done.error() == KeychainError::NotFound)
        co_return std::expected<void, KeychainError>();
    co_return done;
}

} // namespace wendroft
