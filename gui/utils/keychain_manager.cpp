#include "gui/utils/keychain_manager.h"

#include <QtCore/QEventLoop>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <qt6keychain/keychain.h>

namespace
{
    // One fixed service name for every entry of the product.
    constexpr auto serviceName = "tessary";

    int mapError(QKeychain::Error error)
    {
        return Utils::keychainResultCode(int(error));
    }

    // QtKeychain reaches the Secret Service over the session bus; without one it only reports a
    // generic error, which the start-up code must tell apart as "no credential store available".
    bool secretServiceReachable()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        const QString service = QStringLiteral("org.freedesktop.secrets");
        if (bus.interface()->isServiceRegistered(service).value())
            return true;
        return bus.interface()->activatableServiceNames().value().contains(service);
    }

    int runJob(QKeychain::Job& job)
    {
        if (!secretServiceReachable())
            return 5;
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        return mapError(job.error());
    }

    class QtKeychainBackend : public Utils::KeychainBackend
    {
    public:
        int read(const QString& key, QByteArray& out) override
        {
            QKeychain::ReadPasswordJob job(QString::fromLatin1(serviceName));
            job.setKey(key);
            const int code = runJob(job);
            if (code == 0)
                out = job.binaryData();
            return code;
        }

        int write(const QString& key, const QByteArray& bytes) override
        {
            QKeychain::WritePasswordJob job(QString::fromLatin1(serviceName));
            job.setKey(key);
            job.setBinaryData(bytes);
            return runJob(job);
        }

        int remove(const QString& key) override
        {
            QKeychain::DeletePasswordJob job(QString::fromLatin1(serviceName));
            job.setKey(key);
            return runJob(job);
        }
    };
}

int Utils::keychainResultCode(int qtKeychainError)
{
    switch (qtKeychainError)
    {
    case QKeychain::NoError: return 0;
    case QKeychain::EntryNotFound: return 1;
    case QKeychain::CouldNotDeleteEntry: return 2;
    case QKeychain::AccessDeniedByUser: return 3;
    case QKeychain::AccessDenied: return 4;
    case QKeychain::NoBackendAvailable: return 5;
    // A job that did nothing has not succeeded: reporting 0 would hand an empty secret on as
    // if it had been read (an empty storage master key).
    case QKeychain::NotImplemented: return 6;
    default: return 7;
    }
}

std::unique_ptr<Utils::KeychainBackend> Utils::makeQtKeychainBackend()
{
    return std::make_unique<QtKeychainBackend>();
}

KeychainManager::KeychainManager()
    : backend_(Utils::makeQtKeychainBackend())
{
}

KeychainManager& KeychainManager::instance()
{
    static KeychainManager manager;
    return manager;
}

int KeychainManager::readSync(const QString& key, QByteArray& out)
{
    out.clear();
    QByteArray value;
    const int code = backend_->read(key, value);
    if (code == 0)
        out = value;
    return code;
}

int KeychainManager::writeSync(const QString& key, const QByteArray& bytes)
{
    return backend_->write(key, bytes);
}

int KeychainManager::removeSync(const QString& key)
{
    return backend_->remove(key);
}

std::unique_ptr<Utils::KeychainBackend> KeychainManager::setBackend(std::unique_ptr<Utils::KeychainBackend> backend)
{
    std::swap(backend, backend_);
    return backend;
}
