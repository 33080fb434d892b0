#pragma once
// The one owner of the GUI's theme state: the themes of the description, the current theme, the
// scheme mode and every wallpaper choice, mirrored to the core as named messages.

#include "gui/styles/theme.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <functional>

class QTimer;

namespace core
{
    class coll_helper;
}

namespace Styling
{
    const WallpaperId& getEmptyWallpaperId();
    // The pseudo chat under which the appearance settings preview a global wallpaper.
    const QString& getTryOnAimId();
    // A themes description has been read.
    bool isThemesMetaLoaded();
    // The built-in themes description.
    QByteArray getDefaultThemesMeta();

    // Whether the desktop prefers dark applications (the freedesktop appearance setting).
    bool isSystemDarkTheme();
    // Tests replace the desktop's answer; an empty function restores it.
    void setSystemDarkThemeReader(std::function<bool()> reader);

    class ThemesContainer : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void globalThemeChanged();
        void globalWallpaperChanged();
        void contactWallpaperChanged(const QString& aimId);
        void wallpaperImageAvailable(const Styling::WallpaperId& id);
        void wallpaperPreviewAvailable(const Styling::WallpaperId& id);
        void colorSchemeChanged();

    public:
        ThemesContainer();

        // Queries
        themePtr getCurrentTheme() const { return currentTheme_; }
        QString getCurrentThemeId() const;
        QString getDarkThemeId() const;
        QString getLightThemeId() const;
        bool isDarkTheme() const;
        int getSchemeMode() const noexcept { return schemeMode_; }
        themePtr getTheme(const QString& id) const;
        QList<QPair<QString, QString>> getAvailableThemes() const;
        wallpapersVector getAvailableWallpapers(const QString& themeId) const;
        themeWallpaperSptr getGlobalWallpaper() const { return globalWallpaper_; }
        const WallpaperId& getGlobalWallpaperId() const;
        themeWallpaperSptr getContactWallpaper(const QString& aimId) const;
        const WallpaperId& getContactWallpaperId(const QString& aimId) const;
        themeWallpaperSptr getThemeDefaultWallpaper() const;
        wallpapersVector getAllWallpapers() const;
        wallpapersVector getWallpapersById(const WallpaperId& id) const;
        bool isSettingsApplied() const noexcept { return settingsApplied_; }

        // Changes
        void setCurrentTheme(const QString& themeId, bool silent = false);
        void setSchemeMode(int mode, bool silent = false);
        void followSystemColorScheme();
        void setGlobalWallpaper(const WallpaperId& id, bool silent = false);
        void setContactWallpaper(const QString& aimId, const WallpaperId& id, bool silent = false);
        void resetContactWallpaper(const QString& aimId, bool silent = false);
        void resetContactWallpapers(bool silent = false);
        void setTryOnWallpaper(const WallpaperId& id, const QString& aimId);
        void setTryOnWallpaper(const themeWallpaperSptr& wallpaper, const QString& aimId);
        void resetTryOnWallpaper();
        void setUserWallpaper(const themeWallpaperSptr& wallpaper);
        void requestWallpaperImage(const themeWallpaperSptr& wallpaper);
        void requestWallpaperPreview(const themeWallpaperSptr& wallpaper);
        void releaseUnusedWallpaperImages();

        // Start-up: the core's "themes/settings" message, handled once per run.
        void onThemesSettings(const core::coll_helper& collection);
        void loadThemesMeta(const QString& meta, bool dark);
        void addUserWallpapers(const core::coll_helper& collection);
        void postWallpaperUrls();
        void applyThemesSettings(const core::coll_helper& collection);

        // Additional themes: hidden themes the product or the remote configuration unhides.
        void setAdditionalThemes(const QStringList& names);
        void applyStartupAdditionalTheme();

        // Answers of the core, as the dispatcher delivers them.
        void onWallpaperImageLoaded(const WallpaperId& id, const QPixmap& image);
        void onWallpaperPreviewLoaded(const WallpaperId& id, const QPixmap& preview);
        void onDialogClosed(const QString& aimId);

    private:
        themeWallpaperSptr createUserWallpaper(const Theme& theme, const WallpaperId& id) const;
        void saveContactWallpapers();
        void addWallpaperEntry(Theme& theme, const rapidjson::Value& entry);

        themePtr currentTheme_;
        QList<themePtr> themes_;
        QList<themePtr> hiddenThemes_;
        themeWallpaperSptr globalWallpaper_;
        QMap<QString, themeWallpaperSptr> contactWallpapers_;
        themeWallpaperSptr tryOnWallpaper_;
        QString tryOnAimId_;
        bool settingsApplied_ = false;
        int schemeMode_ = 3;
        QTimer* releaseTimer_ = nullptr;
    };

    ThemesContainer& getThemesContainer();

    // The list of additional themes: the product configuration's text, else the remote one.
    QStringList getAdditionalThemesList();
}
