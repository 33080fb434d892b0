#pragma once
// Pixmaps rendered from SVG icons and tinted with theme colours that follow theme changes.

#include "gui/styles/theme_colors.h"

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace Utils
{
    // The SVG at the path rendered into a transparent pixmap of the size in device pixels (the
    // image's own size when the size is empty), centred with its aspect kept when keepAspect is
    // set, then tinted with the colour when it is valid. Empty when the file does not exist.
    QPixmap renderSvg(const QString& path, const QSize& size = {}, const QColor& color = {}, bool keepAspect = true);

    // As renderSvg, with a size at 100 % scale that is scaled first.
    QPixmap renderSvgScaled(const QString& path, const QSize& size = {}, const QColor& color = {}, bool keepAspect = true);

    class BasePixmap
    {
    public:
        BasePixmap() = default;
        explicit BasePixmap(const QPixmap& pixmap) : pixmap_(pixmap) {}
        virtual ~BasePixmap() = default;

        virtual QPixmap actualPixmap() { return pixmap_; }
        virtual QSize size() const { return pixmap_.size(); }
        bool isNull() { return actualPixmap().isNull(); }

    protected:
        QPixmap pixmap_;
    };

    class BaseStyledPixmap : public BasePixmap
    {
    public:
        using BasePixmap::BasePixmap;
    };

    // An SVG icon rendered at a size in device pixels and tinted with a theme colour;
    // rendered again when that colour changes with the theme. An empty one has a null pixmap.
    class StyledPixmap : public BaseStyledPixmap
    {
    public:
        StyledPixmap() = default;
        StyledPixmap(const QString& path, const QSize& size, const Styling::ColorContainer& color = {}, int option = 0);

        // The size is at 100 % scale and is scaled first.
        static StyledPixmap scaled(const QString& path, const QSize& size, const Styling::ColorContainer& color = {}, bool keepAspect = true);

        QPixmap actualPixmap() override;
        QSize size() const override { return size_; }

        bool operator==(const StyledPixmap& other) const;
        bool operator!=(const StyledPixmap& other) const { return !(*this == other); }

    private:
        void render();

        QString path_;
        QSize size_;
        Styling::ColorContainer color_;
        int option_ = 0;
    };
}
