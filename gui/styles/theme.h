#pragma once
// Themes and their wallpapers: colour tables filled from a JSON theme description.

#include "gui/styles/style_variable.h"

#include <QColor>
#include <QHash>
#include <QMetaType>
#include <QPixmap>
#include <QString>

#include <rapidjson/document.h>

#include <memory>
#include <vector>

namespace Styling
{
    // The colour for every lookup of a missing role or an invalid colour: opaque bright yellow.
    const QColor& fallbackColor();

    class ColorTable
    {
    public:
        void setColor(StyleVariable var, const QColor& color);
        // The stored colour when present and valid, else the fallback colour.
        QColor getColor(StyleVariable var) const;

    protected:
        // Reads a "style" section: known role names only, in document order.
        void readStyleSection(const rapidjson::Value& style);

        QHash<StyleVariable, QColor> colors_;
    };

    class WallpaperId
    {
    public:
        WallpaperId() = default;
        explicit WallpaperId(const QString& id) { setId(id); }

        void setId(const QString& id);
        const QString& id() const noexcept { return id_; }
        size_t hash() const noexcept { return hash_; }
        bool isEmpty() const noexcept { return id_.isEmpty(); }

        bool operator==(const WallpaperId& other) const { return id_ == other.id_; }
        bool operator!=(const WallpaperId& other) const { return !(*this == other); }

    private:
        QString id_;
        size_t hash_ = 0;
    };

    class ThemeWallpaper : public ColorTable
    {
    public:
        explicit ThemeWallpaper(const ColorTable& colors);
        ThemeWallpaper(const ThemeWallpaper&) = default;

        const WallpaperId& getId() const noexcept { return id_; }
        const QString& getIdString() const noexcept { return id_.id(); }
        void setId(const WallpaperId& id) { id_ = id; }

        const QPixmap& getPreview() const noexcept { return preview_; }
        const QPixmap& getImage() const noexcept { return image_; }
        void setImage(const QPixmap& image);
        void resetImage();
        void setPreview(const QPixmap& preview);

        const QString& getPreviewPath() const noexcept { return previewPath_; }
        const QString& getImagePath() const noexcept { return imagePath_; }
        const QColor& getBgColor() const noexcept { return color_; }
        const QColor& getTint() const noexcept { return tint_; }
        void setTint(const QColor& tint) { tint_ = tint; }
        bool isTiled() const noexcept { return tiled_; }
        void setTiled(bool tiled) noexcept { tiled_ = tiled; }
        bool isBorderNeeded() const noexcept { return needsBorder_; }

        bool isImageRequested() const noexcept { return imageRequested_; }
        void setImageRequested(bool requested) noexcept { imageRequested_ = requested; }
        bool isPreviewRequested() const noexcept { return previewRequested_; }
        void setPreviewRequested(bool requested) noexcept { previewRequested_ = requested; }

        // A wallpaper has a picture when it names one or its id begins with "u".
        bool hasImage() const;

        void unserialize(const rapidjson::Value& entry);

    private:
        WallpaperId id_;
        QPixmap preview_;
        QPixmap image_;
        QString previewPath_;
        QString imagePath_;
        QColor color_;
        QColor tint_;
        bool tiled_ = false;
        bool needsBorder_ = false;
        bool imageRequested_ = false;
        bool previewRequested_ = false;
    };

    using themeWallpaperSptr = std::shared_ptr<ThemeWallpaper>;
    using wallpapersVector = std::vector<themeWallpaperSptr>;

    class Theme : public ColorTable
    {
    public:
        Theme();
        // A deep copy: every wallpaper is copied into a record of its own.
        Theme(const Theme& other);
        Theme& operator=(const Theme&) = delete;

        const QString& getId() const noexcept { return id_; }
        void setId(const QString& id);
        size_t getIdHash() const noexcept { return idHash_; }
        const QString& getName() const noexcept { return name_; }

        const wallpapersVector& getWallpapers() const noexcept { return wallpapers_; }
        const WallpaperId& getDefaultWallpaperId() const noexcept { return defaultWallpaper_; }

        bool isLinksUnderlined() const noexcept { return linksUnderlined_; }
        bool isDark() const noexcept { return dark_; }
        bool isHidden() const noexcept { return hidden_; }

        void addWallpaper(const themeWallpaperSptr& wallpaper);
        themeWallpaperSptr getWallpaper(const QString& id) const;
        themeWallpaperSptr getFirstWallpaper() const;

        void unserialize(const rapidjson::Value& entry, bool dark);

    private:
        QString id_;
        QString name_;
        wallpapersVector wallpapers_;
        WallpaperId defaultWallpaper_;
        size_t idHash_ = 0;
        bool linksUnderlined_ = false;
        bool dark_ = false;
        bool hidden_ = false;
    };

    using themePtr = std::shared_ptr<Theme>;
}

Q_DECLARE_METATYPE(Styling::WallpaperId)
