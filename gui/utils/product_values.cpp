#include "gui/utils/product_values.h"

namespace Utils
{
    QString productCrossProcessPipe()
    {
        return QStringLiteral("{6A5D2B7E-3C1F-4E8A-9B20-7F4D1C6E8A53}");
    }
}
