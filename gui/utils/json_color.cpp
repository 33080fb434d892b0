#include "gui/utils/json_color.h"

#include <QString>

namespace Utils
{
    QColor colorFromJsonString(const rapidjson::Value& value)
    {
        if (!value.IsString())
            return QColor();
        auto text = QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength()));
        if (!text.startsWith(u'#'))
            text.prepend(u'#');
        return QColor::fromString(text);
    }
}
