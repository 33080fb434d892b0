#include "gui/utils/launch/master_key.h"

#include "gui/utils/keychain_manager.h"

#include <QtCore/QDebug>

#include <cerrno>

#include <sys/random.h>

namespace
{
    constexpr auto currentEntry = "tessary.desktop";
    constexpr auto oldEntry = "corvex.desktop";
    constexpr int keySize = 256;

    // 256 bytes from the kernel's cryptographic generator; empty when it cannot deliver them.
    QByteArray makeKey()
    {
        QByteArray key(keySize, Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < key.size())
        {
            const ssize_t got = ::getrandom(key.data() + filled, size_t(key.size() - filled), 0);
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                return {};
            }
            filled += got;
        }
        return key;
    }
}

namespace launch
{
    QString keychainErrorText(int code)
    {
        switch (code)
        {
        case 0: return QStringLiteral("ok");
        case 1: return QStringLiteral("entry not found");
        case 2: return QStringLiteral("couldn't delete entry");
        case 3: return QStringLiteral("access denied by user");
        case 4: return QStringLiteral("access denied");
        case 5: return QStringLiteral("no backend available");
        case 6: return QStringLiteral("not implemented");
        case 7: return QStringLiteral("unknown error");
        default: return QStringLiteral("unknown error code (%1)").arg(code);
        }
    }

    QByteArray readMasterKey(const QString& name, int& code)
    {
        QByteArray value;
        code = KeychainManager::instance().readSync(name, value);
        qInfo("read master key \"%s\", res=\"%s\"", qUtf8Printable(name), qUtf8Printable(keychainErrorText(code)));
        return code == 0 ? value : QByteArray();
    }

    int moveMasterKey(const QString& oldName, const QString& newName, const QByteArray& value)
    {
        auto& keychain = KeychainManager::instance();
        if (const int code = keychain.writeSync(newName, value); code != 0)
        {
            qCritical("write master key \"%s\" failed with error \"%s\"", qUtf8Printable(newName), qUtf8Printable(keychainErrorText(code)));
            return code;
        }
        const int code = keychain.removeSync(oldName);
        qInfo("erase old master key \"%s\", res=\"%s\"", qUtf8Printable(oldName), qUtf8Printable(keychainErrorText(code)));
        return code;
    }

    void initMasterKey(const QString& entryName, const std::function<void(const QByteArray&)>& keyHolder)
    {
        int code = 0;
        QByteArray value = readMasterKey(entryName, code);

        if (code == 1)
        {
            bool create = true;
            if (entryName == QLatin1String(currentEntry))
            {
                const QString old = QString::fromLatin1(oldEntry);
                value = readMasterKey(old, code);
                // Only when the earlier product has no key either is a new one made; after a
                // move, or an error reading the old entry, nothing may overwrite it.
                create = code == 1;
                if (code == 0)
                    code = moveMasterKey(old, entryName, value);
            }
            if (create)
            {
                value = makeKey();
                // Without random bytes no key is written: a weak one would protect nothing.
                code = value.isEmpty() ? 7 : KeychainManager::instance().writeSync(entryName, value);
                qInfo("write master key \"%s\", res=\"%s\"", qUtf8Printable(entryName), qUtf8Printable(keychainErrorText(code)));
            }
        }

        if (code != 0)
        {
            qCritical("retrieve master key failed with error \"%s\"", qUtf8Printable(keychainErrorText(code)));
            return;
        }
        keyHolder(value);
    }
}
