#include "gui/utils/utils.h"

#include <QPainter>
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

    QPixmap tintPixmap(const QPixmap& pixmap, const QColor& tint)
    {
        if (!tint.isValid() || tint.alpha() == 0 || pixmap.isNull())
            return pixmap;
        QPixmap result(pixmap.size());
        result.setDevicePixelRatio(pixmap.devicePixelRatio());
        result.fill(Qt::transparent);
        QPainter p(&result);
        if (tint.alpha() != 255)
            p.drawPixmap(0, 0, pixmap);
        p.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), tint);
        return result;
    }
}
