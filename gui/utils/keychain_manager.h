#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

namespace Utils
{
    // The credential store as the keychain manager sees it: blocking operations returning the
    // manager's result codes (0 ok, 1 not found, 2 couldn't delete, 3 denied by user, 4 denied,
    // 5 no backend, 6 not implemented, 7 other).
    class KeychainBackend
    {
    public:
        virtual ~KeychainBackend() = default;
        virtual int read(const QString& key, QByteArray& out) = 0;
        virtual int write(const QString& key, const QByteArray& bytes) = 0;
        virtual int remove(const QString& key) = 0;
    };

    // The manager's result code for a QtKeychain error value.
    int keychainResultCode(int qtKeychainError);

    // QtKeychain (Secret Service on this platform); never falls back to plain files.
    std::unique_ptr<KeychainBackend> makeQtKeychainBackend();
}

// The GUI's single door to the system credential store.
class KeychainManager : public QObject
{
    Q_OBJECT

public:
    static KeychainManager& instance();

    int readSync(const QString& key, QByteArray& out);
    int writeSync(const QString& key, const QByteArray& bytes);
    int removeSync(const QString& key);

    // Tests replace the store; the previous backend is returned.
    std::unique_ptr<Utils::KeychainBackend> setBackend(std::unique_ptr<Utils::KeychainBackend> backend);

private:
    KeychainManager();
    std::unique_ptr<Utils::KeychainBackend> backend_;
};
