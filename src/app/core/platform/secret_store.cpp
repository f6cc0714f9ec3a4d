/*
 * Reads, writes and removes secrets as coroutines over QtKeychain jobs. Each method creates a job,
 * waits for it in runJob() and, if it answered, takes ownership and turns its error into a result.
 */
#include "core/platform/secret_store.h"

#include "core/log.h"

#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qt6keychain/keychain.h>

#include <chrono>

namespace {

// Runs a keychain job to its end or to the deadline. A job that never answers
// (a prompt nobody sees, a hung service) is left to delete itself.
QCoro::Task<bool> runJob(QKeychain::Job* job, int timeoutMs)
{
    // The job must outlive its finished signal, because the callers read its error and text after
    // this coroutine returns.
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain-text copy on disk
    job->start();
    const auto done = co_await qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(timeoutMs));
    if (!done) {
        // Later deletion, since the job is still emitting the signal when this runs. After a false
        // result the caller must not touch the job.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        co_return false;
    }
    co_return true;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : _service(std::move(service)), _timeoutMs(timeoutMs)
{}

QCoro::Task<SecretRead> KeychainSecretStore::read(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    if (!co_await runJob(job, _timeoutMs)) {
        logLine("secreto", QStringLiteral("sin respuesta del almacén protegido"));
        co_return SecretRead{SecretRead::Status::Unavailable, {}};
    }
    // Owned only from here: an owner made before the wait would delete a job still running when
    // the deadline passes.
    std::unique_ptr<QKeychain::Job> owner(job);
    if (job->error() == QKeychain::NoError)
        co_return SecretRead{SecretRead::Status::Found, job->textData()};
    if (job->error() == QKeychain::EntryNotFound)
        co_return SecretRead{SecretRead::Status::Missing, {}};
    // Other errors are not reported as Missing, so a refused or failed read is not mistaken for a
    // secret that was never saved.
    logLine("secreto", job->errorString());
    co_return SecretRead{SecretRead::Status::Unavailable, {}};
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    // False here means no answer in time; the job is not cancelled and may still store the value
    // later.
    if (!co_await runJob(job, _timeoutMs))
        co_return false;
    std::unique_ptr<QKeychain::Job> owner(job);
    if (job->error() != QKeychain::NoError)
        logLine("secreto", job->errorString());
    co_return job->error() == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    if (!co_await runJob(job, _timeoutMs))
        co_return false;
    std::unique_ptr<QKeychain::Job> owner(job);
    // An entry that was not there counts as removed, so removing the same key twice succeeds both
    // times.
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}
