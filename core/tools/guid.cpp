#include "core/tools/guid.h"

#include <QUuid>

namespace core::tools
{
    std::string generate_guid()
    {
        return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    }
}
