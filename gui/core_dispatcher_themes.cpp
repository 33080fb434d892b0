// The dispatcher's handlers of theme, wallpaper and remote-configuration messages.
#include "gui/core_dispatcher.h"

#include "gui/data/kappel_mirror.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/image_tasks.h"
#include "gui/utils/inter_connector.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>

namespace Ui
{
    namespace
    {
        // Previews are decoded no larger than the largest side of the screen, measured once.
        QSize maxPreviewSize()
        {
            static const QSize size = []
            {
                const auto screen = QGuiApplication::primaryScreen();
                const auto geometry = screen ? screen->geometry().size() * screen->devicePixelRatio() : QSize(1920, 1080);
                const int side = std::max(geometry.width(), geometry.height());
                return QSize(side, side);
            }();
            return size;
        }
    }

    void core_dispatcher::initThemesMessageMap()
    {
        registerHandler("themes/settings", &core_dispatcher::onThemesSettings);
        registerHandler("themes/wallpaper/get/result", &core_dispatcher::onThemesWallpaperGetResult);
        registerHandler("themes/wallpaper/preview/get/result", &core_dispatcher::onThemesWallpaperPreviewGetResult);
        registerHandler("kappel/update/data", &core_dispatcher::onKappelUpdateData);

        auto& themes = Styling::getThemesContainer();
        connect(this, &core_dispatcher::onWallpaper, &themes,
                [&themes](const QString& id, const QPixmap& image) { themes.onWallpaperImageLoaded(Styling::WallpaperId(id), image); });
        connect(this, &core_dispatcher::onWallpaperPreview, &themes,
                [&themes](const QString& id, const QPixmap& image) { themes.onWallpaperPreviewLoaded(Styling::WallpaperId(id), image); });
        connect(&Utils::InterConnector::instance(), &Utils::InterConnector::dialogClosed, &themes,
                [&themes](const QString& aimId, bool) { themes.onDialogClosed(aimId); }, Qt::UniqueConnection);
    }

    void core_dispatcher::onThemesSettings(int64_t, core::coll_helper helper)
    {
        Styling::getThemesContainer().onThemesSettings(helper);
        Q_EMIT themeSettings();
    }

    void core_dispatcher::decodeWallpaper(core::coll_helper& helper, bool preview)
    {
        const QString id = helper.get_value_as_qstring("id");
        auto bytes = helper.is_value_exist("data") ? streamBytes(helper.get_value_as_stream("data")) : QByteArray();
        if (bytes.isEmpty())
        {
            if (preview)
                Q_EMIT onWallpaperPreview(id, QPixmap());
            else
                Q_EMIT onWallpaper(id, QPixmap());
            return;
        }

        auto task = new Utils::LoadPixmapFromDataTask(std::move(bytes), preview ? maxPreviewSize() : QSize());
        connect(task, &Utils::LoadPixmapFromDataTask::loadedSignal, this, [this, id, preview](const QImage& image)
        {
            if (image.isNull())
                return;
            const auto pixmap = QPixmap::fromImage(image);
            if (preview)
                Q_EMIT onWallpaperPreview(id, pixmap);
            else
                Q_EMIT onWallpaper(id, pixmap);
        });
        QThreadPool::globalInstance()->start(task);
    }

    void core_dispatcher::onThemesWallpaperGetResult(int64_t, core::coll_helper helper)
    {
        decodeWallpaper(helper, false);
    }

    void core_dispatcher::onThemesWallpaperPreviewGetResult(int64_t, core::coll_helper helper)
    {
        decodeWallpaper(helper, true);
    }

    void core_dispatcher::onKappelUpdateData(int64_t, core::coll_helper helper)
    {
        Utils::KappelMirror::instance().update(helper);
        Q_EMIT Utils::InterConnector::instance().kappelUpdated();
    }
}
