#include "gui/utils/styled_pixmap.h"

#include "gui/utils/utils.h"

#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

namespace Utils
{
    QPixmap renderSvg(const QString& path, const QSize& size, const QColor& color, bool keepAspect)
    {
        if (path.isEmpty() || !QFile::exists(path))
            return {};
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        const QSize own = renderer.defaultSize();
        const QSize target = size.isEmpty() ? own : size;
        if (target.isEmpty())
            return {};

        QPixmap pixmap(target);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QRectF bounds(QPointF(0, 0), QSizeF(target));
        if (keepAspect && !own.isEmpty())
        {
            const QSizeF fitted = QSizeF(own).scaled(QSizeF(target), Qt::KeepAspectRatio);
            bounds = QRectF(QPointF((target.width() - fitted.width()) / 2, (target.height() - fitted.height()) / 2), fitted);
        }
        renderer.render(&p, bounds);
        if (color.isValid())
        {
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(pixmap.rect(), color);
        }
        p.end();
        return pixmap;
    }

    QPixmap renderSvgScaled(const QString& path, const QSize& size, const QColor& color, bool keepAspect)
    {
        auto pixmap = renderSvg(path, Utils::scaleBitmapSize(size), color, keepAspect);
        pixmap.setDevicePixelRatio(Utils::scaleBitmapRatio());
        return pixmap;
    }

    StyledPixmap::StyledPixmap(const QString& path, const QSize& size, const Styling::ColorContainer& color, int option)
        : path_(path)
        , size_(size)
        , color_(color)
        , option_(option)
    {
        render();
    }

    StyledPixmap StyledPixmap::scaled(const QString& path, const QSize& size, const Styling::ColorContainer& color, bool keepAspect)
    {
        return StyledPixmap(path, Utils::scaleBitmapSize(size), color, keepAspect ? 1 : 0);
    }

    void StyledPixmap::render()
    {
        pixmap_ = renderSvg(path_, size_, color_.actualColor(), option_ != 0);
        pixmap_.setDevicePixelRatio(Utils::scaleBitmapRatio());
    }

    QPixmap StyledPixmap::actualPixmap()
    {
        if (color_.keyChanged())
            render();
        return pixmap_;
    }

    bool StyledPixmap::operator==(const StyledPixmap& other) const
    {
        return path_ == other.path_ && size_ == other.size_ && color_ == other.color_;
    }
}
