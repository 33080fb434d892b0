#pragma once

#include "gui/utils/keychain_manager.h"

#include <QtCore/QMap>

namespace Utils
{
    // In-memory credential store for tests; each operation can be made to fail with a code.
    class FakeKeychainBackend : public KeychainBackend
    {
    public:
        QMap<QString, QByteArray> entries;
        // Per-entry failure codes.
        QMap<QString, int> readErrors;
        QMap<QString, int> writeErrors;
        QMap<QString, int> removeErrors;
        QStringList calls;

        int read(const QString& key, QByteArray& out) override
        {
            calls << QStringLiteral("read ") + key;
            if (const int code = readErrors.value(key))
                return code;
            if (!entries.contains(key))
                return 1;
            out = entries.value(key);
            return 0;
        }

        int write(const QString& key, const QByteArray& bytes) override
        {
            calls << QStringLiteral("write ") + key;
            if (const int code = writeErrors.value(key))
                return code;
            entries.insert(key, bytes);
            return 0;
        }

        int remove(const QString& key) override
        {
            calls << QStringLiteral("remove ") + key;
            if (const int code = removeErrors.value(key))
                return code;
            return entries.remove(key) ? 0 : 1;
        }
    };
}
