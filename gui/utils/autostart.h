#pragma once

#include <QtCore/QString>

namespace Utils
{
    // Start with the system: the value "startup" under the product's registry key, kept on this
    // platform in the per-user INI store that stands in for the registry.
    void setAutoStart(bool enable, bool onlyIfUnset);
    bool isAutoStartEnabled();
    // The product's key "SOFTWARE\<desktop entry>" exists (created when missing).
    bool createProductKeyIfMissing();

    struct AutoUpdateAllowed
    {
        bool allowed = false;
        QString reason;
    };
    // Automatic updates need the local option "dev/autoupdates" and the registry value "updates" 1.
    AutoUpdateAllowed isAutoUpdateAllowed();
    void setRegistryValue(const char* name, int value);
}
