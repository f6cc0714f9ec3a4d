#pragma once
// Per-user protected storage for secrets (the line's password): the platform's
// credential store, never a plain file.
#include <QString>

#include <qcoro/qcorofwd.h>

struct SecretRead {
    enum class Status { Found, Missing, Unavailable };
    Status status = Status::Missing;
    QString value;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<SecretRead> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0; // false when not stored
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

// Windows Credential Manager / Secret Service through QtKeychain. A job that
// gets no answer within timeoutMs counts as unavailable, so a locked or absent
// keyring never holds the start-up.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service, int timeoutMs = 10'000);
    QCoro::Task<SecretRead> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString _service;
    int _timeoutMs;
};
