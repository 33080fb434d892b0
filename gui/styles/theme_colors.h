#pragma once
// Themed colours: keys named by chat id, colour role and alpha, resolved through the current
// theme and the wallpaper of the chat, with cache keys that tell when a theme changed.

#include "gui/styles/theme.h"

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>
#include <variant>

namespace Styling
{
    class ThemeColorKey
    {
    public:
        ThemeColorKey() = default;
        explicit ThemeColorKey(StyleVariable var, const QString& aimId = {}) : aimId_(aimId), var_(var) {}
        ThemeColorKey(StyleVariable var, double alpha, const QString& aimId = {}) : aimId_(aimId), alpha_(alpha), var_(var) {}

        const QString& themeId() const noexcept { return aimId_; }
        const std::optional<double>& alpha() const noexcept { return alpha_; }
        void setAlpha(double alpha) { alpha_ = alpha; }
        StyleVariable styleVariable() const noexcept { return var_; }
        bool isValid() const noexcept { return var_ != StyleVariable::INVALID; }

        bool operator==(const ThemeColorKey& other) const
        {
            return aimId_ == other.aimId_ && alpha_ == other.alpha_ && var_ == other.var_;
        }
        bool operator!=(const ThemeColorKey& other) const { return !(*this == other); }

    private:
        QString aimId_;
        std::optional<double> alpha_;
        StyleVariable var_ = StyleVariable::INVALID;
    };

    // A widget's colour argument: a theme role or a literal colour.
    using ColorParameter = std::variant<ThemeColorKey, QColor>;

    // The current theme together with the wallpaper that applies to one chat.
    class ThemeRef
    {
    public:
        ThemeRef(themePtr theme, themeWallpaperSptr wallpaper) : theme_(std::move(theme)), wallpaper_(std::move(wallpaper)) {}

        QColor getColor(StyleVariable var) const;
        QColor getColor(StyleVariable var, double alpha) const;
        QString getColorHex(StyleVariable var, std::optional<double> alpha = std::nullopt) const;
        size_t cacheKey() const noexcept;

        QPixmap getWallpaperPixmap() const;
        QColor getWallpaperColor() const;
        bool isWallpaperImageLoaded() const;
        bool isWallpaperPlainColor() const;
        bool isWallpaperTiled() const;
        void requestWallpaperImage() const;
        bool wallpaperNeedsBorder() const;

        QColor getAppHeaderColor(bool plain, bool primary) const;

        // Style sheets of standard controls with this reference's colours filled in now.
        QString getLineEditStyle(bool error, int height, StyleVariable border, double borderAlpha) const;
        QString getLineEditCustomStyle(StyleVariable focusBorder, StyleVariable border, int height) const;
        QString getLineEditPlainStyle(int height, StyleVariable border, double borderAlpha) const;
        QString getSmilesMenuStyle() const;
        QString getStickerPacksStyle() const;
        QString getErrorBorderStyle() const;
        QString getTextEditBoxStyle() const;
        QString getBorderStyle(bool active, StyleVariable border) const;
        QString getTextBrowserStyle(bool error, int height) const;
        QString getTextBrowserStyle(bool error) const;

        const themePtr& theme() const noexcept { return theme_; }
        const themeWallpaperSptr& wallpaper() const noexcept { return wallpaper_; }

    private:
        // The chat's wallpaper, or the global one when the chat has none.
        themeWallpaperSptr shownWallpaper() const;

        themePtr theme_;
        themeWallpaperSptr wallpaper_;
    };

    ThemeRef getTheme(const QString& aimId = {});
    size_t getThemeCacheKey(const QString& aimId = {});

    QColor getColor(const ThemeColorKey& key);
    QColor getColor(StyleVariable var);
    QColor getColor(StyleVariable var, double alpha);
    QColor getColor(const ColorParameter& param);
    QString getColorHex(const ThemeColorKey& key);
    ThemeColorKey getThemeColorKey(const ColorParameter& param);
    bool isValidColor(const ColorParameter& param);

    // Remembers the cache key of a theme id and tells when it changed.
    class ThemeChecker
    {
    public:
        explicit ThemeChecker(const QString& aimId = {});
        bool updateCache();
        bool isChanged() const;
        size_t update();

    private:
        QString aimId_;
        size_t cacheKey_ = 0;
    };

    // A colour that follows theme changes: resolved again only when its theme's cache key changed.
    class ColorContainer
    {
    public:
        ColorContainer() = default;
        explicit ColorContainer(const ColorParameter& param);
        explicit ColorContainer(const ThemeColorKey& key);
        explicit ColorContainer(const QColor& color);

        QColor actualColor();
        void updateColor();
        bool keyChanged() const;
        bool isValid() const;
        const ThemeColorKey& key() const noexcept { return key_; }

        bool operator==(const ColorContainer& other) const;
        bool operator!=(const ColorContainer& other) const { return !(*this == other); }

    private:
        ThemeColorKey key_;
        ThemeChecker checker_;
        QColor color_;
    };

    // Fixed keys of the application-wide look.
    const ThemeColorKey& getPrimaryKey();
    const ThemeColorKey& getBaseSecondaryKey();
    const ThemeColorKey& getBaseSecondaryHoverKey();
    const ThemeColorKey& getBaseSecondaryActiveKey();
    QColor getBaseSecondaryColor();
    QColor getBaseSecondaryHoverColor();
    QColor getBaseSecondaryActiveColor();
    const ThemeColorKey& getPrimary20Key();
    QColor getPrimary20Color();

    // Colours of the overlay scroll bar.
    QColor getScrollbarBackgroundColor();
    QColor getScrollbarHandleColor(bool darkHandle);
    QColor getScrollbarHandleHoverColor(bool darkHandle);
}
