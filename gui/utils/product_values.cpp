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
