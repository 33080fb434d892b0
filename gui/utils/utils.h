#pragma once
// Free helpers of the GUI shared by its areas.

#include <QColor>
#include <QPixmap>

#include <rapidjson/document.h>

namespace Utils
{
    // A colour from a JSON string: "#" is added when missing, then Qt's colour names apply
    // (six hex digits, or eight with the alpha first). Anything else gives an invalid colour.
    QColor colorFromJsonString(const rapidjson::Value& value);

    // The pixmap covered by the colour: an invalid or fully transparent colour gives the pixmap
    // unchanged, an opaque one a plain rectangle, a translucent one the pixmap under the colour.
    QPixmap tintPixmap(const QPixmap& pixmap, const QColor& tint);
}
