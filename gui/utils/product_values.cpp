#include "gui/utils/product_values.h"

namespace Utils
{
    QString productCrossProcessPipe()
    {
        return QStringLiteral("{6A5D2B7E-3C1F-4E8A-9B20-7F4D1C6E8A53}");
    }
}

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace Utils
{
    QString productDataPath()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).absoluteFilePath(QStringLiteral("Tessary"));
    }
}

namespace Utils
{
    QString productName()
    {
        return QStringLiteral("Tessary");
    }
}

#include <QtCore/QSysInfo>

#ifndef TESSARY_VERSION
#define TESSARY_VERSION "0.1.0.0"
#endif

namespace Utils
{
    QString productShortName() { return QStringLiteral("tessary"); }
    QString productMainInstanceMutex() { return QStringLiteral("{2E1F6C4B-8D3A-4F57-A1C9-5B7E0D9F3A26}"); }
    QString appTitle() { return QStringLiteral("Tessary"); }
    QString versionText() { return QStringLiteral(TESSARY_VERSION); }
    QString getDesktopEntryName() { return productShortName() + QStringLiteral(".desktop"); }
    QString getLogsPath() { return productDataPath() + QStringLiteral("/logs"); }
    QString getOsName() { return QSysInfo::prettyProductName(); }
}
