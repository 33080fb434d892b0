#include "gui/styles/theme_colors.h"

#include "common/app_config/app_config.h"
#include "common/config/configuration.h"
#include "gui/styles/themes_container.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcThemes)

namespace Styling
{
    namespace
    {
        QPixmap filledSquare(const QColor& color)
        {
            QPixmap pixmap(100, 100);
            pixmap.fill(color);
            return pixmap;
        }
    }

    ThemeRef getTheme(const QString& aimId)
    {
        auto& container = getThemesContainer();
        auto wallpaper = aimId.isEmpty() ? container.getGlobalWallpaper() : container.getContactWallpaper(aimId);
        auto theme = container.getCurrentTheme();
        if (!theme)
            qCCritical(lcThemes) << "nullptr theme";
        return ThemeRef(std::move(theme), std::move(wallpaper));
    }

    size_t getThemeCacheKey(const QString& aimId)
    {
        return getTheme(aimId).cacheKey();
    }

    QColor ThemeRef::getColor(StyleVariable var) const
    {
        // A wallpaper's table starts as a copy of its theme's, so it is the only table consulted.
        if (wallpaper_)
            return wallpaper_->getColor(var);
        if (theme_)
            return theme_->getColor(var);
        return fallbackColor();
    }

    QColor ThemeRef::getColor(StyleVariable var, double alpha) const
    {
        auto color = getColor(var);
        color.setAlphaF(static_cast<float>(alpha));
        return color;
    }

    QString ThemeRef::getColorHex(StyleVariable var, std::optional<double> alpha) const
    {
        const auto color = alpha ? getColor(var, *alpha) : getColor(var);
        return color.name(QColor::HexArgb);
    }

    size_t ThemeRef::cacheKey() const noexcept
    {
        return (theme_ ? theme_->getIdHash() : 0) ^ (wallpaper_ ? wallpaper_->getId().hash() : 0);
    }

    themeWallpaperSptr ThemeRef::shownWallpaper() const
    {
        return wallpaper_ ? wallpaper_ : getThemesContainer().getGlobalWallpaper();
    }

    QPixmap ThemeRef::getWallpaperPixmap() const
    {
        const auto wallpaper = shownWallpaper();
        if (!wallpaper)
            return filledSquare(getColor(StyleVariable::APP_PRIMARY));
        if (wallpaper->hasImage())
        {
            if (!wallpaper->getImage().isNull())
                return wallpaper->getImage();
            getThemesContainer().requestWallpaperImage(wallpaper);
        }
        return filledSquare(wallpaper->getBgColor());
    }

    QColor ThemeRef::getWallpaperColor() const
    {
        const auto wallpaper = shownWallpaper();
        return wallpaper ? wallpaper->getBgColor() : QColor();
    }

    bool ThemeRef::isWallpaperImageLoaded() const
    {
        const auto wallpaper = shownWallpaper();
        return wallpaper && !wallpaper->getImage().isNull();
    }

    bool ThemeRef::isWallpaperPlainColor() const
    {
        const auto wallpaper = shownWallpaper();
        return wallpaper && !wallpaper->hasImage();
    }

    bool ThemeRef::isWallpaperTiled() const
    {
        const auto wallpaper = shownWallpaper();
        return wallpaper && wallpaper->isTiled();
    }

    void ThemeRef::requestWallpaperImage() const
    {
        if (const auto wallpaper = shownWallpaper())
            getThemesContainer().requestWallpaperImage(wallpaper);
    }

    bool ThemeRef::wallpaperNeedsBorder() const
    {
        return wallpaper_ && wallpaper_->isBorderNeeded();
    }

    QColor ThemeRef::getAppHeaderColor(bool plain, bool primary) const
    {
        auto var = primary ? StyleVariable::APP_PRIMARY : StyleVariable::APP_SECONDARY;
        if (!plain)
        {
            // Configurations that are not the released one are marked by the header's colour.
            if (config::get().external_flag())
                var = StyleVariable::SECONDARY_RAINBOW_GREEN;
            else if (GetAppConfig().isKappelDevProject())
                var = StyleVariable::SECONDARY_RAINBOW_WARM;
        }
        return Styling::getColor(var);
    }

    QColor getColor(const ThemeColorKey& key)
    {
        const auto ref = getTheme(key.themeId());
        return key.alpha() ? ref.getColor(key.styleVariable(), *key.alpha()) : ref.getColor(key.styleVariable());
    }

    QColor getColor(StyleVariable var)
    {
        return getTheme().getColor(var);
    }

    QColor getColor(StyleVariable var, double alpha)
    {
        return getTheme().getColor(var, alpha);
    }

    QColor getColor(const ColorParameter& param)
    {
        if (const auto color = std::get_if<QColor>(&param))
            return *color;
        return getColor(std::get<ThemeColorKey>(param));
    }

    QString getColorHex(const ThemeColorKey& key)
    {
        return getColor(key).name(QColor::HexArgb);
    }

    ThemeColorKey getThemeColorKey(const ColorParameter& param)
    {
        if (const auto key = std::get_if<ThemeColorKey>(&param))
            return *key;
        return {};
    }

    bool isValidColor(const ColorParameter& param)
    {
        if (const auto key = std::get_if<ThemeColorKey>(&param))
            return key->isValid();
        return std::get<QColor>(param).isValid();
    }

    ThemeChecker::ThemeChecker(const QString& aimId)
        : aimId_(aimId)
        , cacheKey_(getThemeCacheKey(aimId))
    {
    }

    bool ThemeChecker::updateCache()
    {
        const auto current = getThemeCacheKey(aimId_);
        if (current == cacheKey_)
            return false;
        cacheKey_ = current;
        return true;
    }

    bool ThemeChecker::isChanged() const
    {
        return getThemeCacheKey(aimId_) != cacheKey_;
    }

    size_t ThemeChecker::update()
    {
        cacheKey_ = getThemeCacheKey(aimId_);
        return cacheKey_;
    }

    ColorContainer::ColorContainer(const ColorParameter& param)
    {
        if (const auto color = std::get_if<QColor>(&param))
        {
            color_ = *color;
            return;
        }
        *this = ColorContainer(std::get<ThemeColorKey>(param));
    }

    ColorContainer::ColorContainer(const ThemeColorKey& key)
        : key_(key)
        , checker_(key.themeId())
    {
        if (key_.isValid())
            color_ = getColor(key_);
    }

    ColorContainer::ColorContainer(const QColor& color)
        : color_(color)
    {
    }

    QColor ColorContainer::actualColor()
    {
        updateColor();
        return color_;
    }

    void ColorContainer::updateColor()
    {
        if (key_.isValid() && checker_.updateCache())
            color_ = getColor(key_);
    }

    bool ColorContainer::keyChanged() const
    {
        return key_.isValid() && checker_.isChanged();
    }

    bool ColorContainer::isValid() const
    {
        return key_.isValid() || color_.isValid();
    }

    bool ColorContainer::operator==(const ColorContainer& other) const
    {
        if (!key_.isValid() && !other.key_.isValid())
            return color_ == other.color_;
        return key_ == other.key_;
    }

    const ThemeColorKey& getPrimaryKey()
    {
        static const ThemeColorKey key(StyleVariable::PRIMARY);
        return key;
    }

    const ThemeColorKey& getBaseSecondaryKey()
    {
        static const ThemeColorKey key(StyleVariable::BASE_SECONDARY);
        return key;
    }

    const ThemeColorKey& getBaseSecondaryHoverKey()
    {
        static const ThemeColorKey key(StyleVariable::BASE_SECONDARY_HOVER);
        return key;
    }

    const ThemeColorKey& getBaseSecondaryActiveKey()
    {
        static const ThemeColorKey key(StyleVariable::BASE_SECONDARY_ACTIVE);
        return key;
    }

    QColor getBaseSecondaryColor() { return getColor(getBaseSecondaryKey()); }
    QColor getBaseSecondaryHoverColor() { return getColor(getBaseSecondaryHoverKey()); }
    QColor getBaseSecondaryActiveColor() { return getColor(getBaseSecondaryActiveKey()); }

    const ThemeColorKey& getPrimary20Key()
    {
        static const ThemeColorKey key(StyleVariable::PRIMARY, 0.2);
        return key;
    }

    QColor getPrimary20Color() { return getColor(getPrimary20Key()); }

    QColor getScrollbarBackgroundColor() { return getColor(StyleVariable::GHOST_LIGHT_INVERSE); }

    QColor getScrollbarHandleColor(bool darkHandle)
    {
        return getColor(darkHandle ? StyleVariable::DARK_BASE_TERTIARY : StyleVariable::GHOST_SECONDARY_INVERSE);
    }

    QColor getScrollbarHandleHoverColor(bool darkHandle)
    {
        return getColor(darkHandle ? StyleVariable::DARK_BASE_TERTIARY : StyleVariable::GHOST_SECONDARY_INVERSE_HOVER);
    }
}
