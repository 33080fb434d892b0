#pragma once

#include <QtCore/QString>

namespace Utils
{
    // The product configuration's name of the user's single-instance channel.
    QString productCrossProcessPipe();
}

namespace Utils
{
    // The per-user product data folder (no trailing "/").
    QString productDataPath();
}

namespace Utils
{
    // The product configuration's "product_name".
    QString productName();
}

namespace Utils
{
    // Product configuration texts used by the start-up code.
    QString productShortName();          // "product_name_short"
    QString productMainInstanceMutex();  // "main_instance_mutex_win"
    QString appTitle();
    QString versionText();               // four dot-separated numbers
    QString getDesktopEntryName();       // short name + ".desktop"
    QString getLogsPath();               // "%1/logs" of the product data folder
    QString getOsName();
}
