#pragma once

#include <QColor>

#include <rapidjson/document.h>

namespace Utils
{
    // A colour from a JSON string: "#" is added when missing, then Qt's colour names apply
    // (six hex digits, or eight with the alpha first). Anything else gives an invalid colour.
    QColor colorFromJsonString(const rapidjson::Value& value);
}
