/*
 * Answers secret requests from an in-memory map and brings a fake line up and down around a test.
 * While `available` is false, the three secret calls report failure and leave the map alone. The
 * fixture starts the server before it looks for a certificate to trust, and opens the preferences
 * last.
 */
#include "test_support.h"

QCoro::Task<SecretRead> MemorySecretStore::read(QString key)
{
    if (!available)
        co_return SecretRead{SecretRead::Status::Unavailable, {}};
    if (!values.contains(key))
        co_return SecretRead{SecretRead::Status::Missing, {}};
    co_return SecretRead{SecretRead::Status::Found, values.value(key)};
}

QCoro::Task<bool> MemorySecretStore::write(QString key, QString value)
{
    if (!available)
        co_return false;
    values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemorySecretStore::remove(QString key)
{
    if (!available)
        co_return false;
    // An absent key also gives true.
    values.remove(key);
    co_return true;
}

LineFixture::LineFixture(fakeline::Options options) : server(std::move(options))
{
    // qFatal ends the process, so no test runs on a half-built fixture.
    if (!server.start(0))
        qFatal("fakeline could not start");
    if (!server.certificatePath().empty() &&
        !http.trustCertificateFile(QString::fromStdString(server.certificatePath())))
        qFatal("the fake line's certificate could not be read");
    prefs = std::make_unique<Prefs>(dir.filePath(QStringLiteral("prefs.ini")));
}

LineFixture::~LineFixture()
{
    http.clearConnectionCache();
    server.stop();
}
