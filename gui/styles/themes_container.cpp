#include "gui/styles/themes_container.h"

#include "common/config/configuration.h"
#include "core/collection_helper.h"
#include "gui/contact_list/service_items.h"
#include "gui/core_dispatcher.h"
#include "gui/data/kappel_mirror.h"
#include "gui/gui_coll_helper.h"
#include "gui/gui_settings.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcThemes, "themes")

namespace Styling
{
    namespace
    {
        constexpr int releaseIntervalMs = 3'600'000;
        constexpr auto startupAdditionalThemeSetting = "startup_set_additional_theme";

        bool themesMetaLoaded = false;

        QStringList& lastAppliedAdditionalThemes()
        {
            static QStringList list{ QStringLiteral("no theme") };
            return list;
        }

        std::function<bool()>& systemDarkReader()
        {
            static std::function<bool()> reader;
            return reader;
        }

        bool isUserWallpaperId(const QString& id)
        {
            return id.startsWith(u'u');
        }

        // Blocks the object's signals for a scope and restores the previous state.
        class SignalBlocker
        {
        public:
            explicit SignalBlocker(QObject* o) : object_(o), previous_(o->blockSignals(true)) {}
            ~SignalBlocker() { object_->blockSignals(previous_); }

        private:
            QObject* object_;
            bool previous_;
        };

        // Posts a message to the core when a dispatcher exists; the container never waits for answers.
        void post(std::string_view name, const std::function<void(Ui::gui_coll_helper&)>& fill)
        {
            auto dispatcher = Ui::GetDispatcher();
            if (!dispatcher)
                return;
            Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
            if (fill)
                fill(collection);
            dispatcher->postMessageToCore(name, collection.get());
        }

        void setStream(Ui::gui_coll_helper& collection, std::string_view name, const QByteArray& bytes)
        {
            core::ibase_ptr<core::istream> stream(collection->create_stream());
            if (!bytes.isEmpty())
                stream->write(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
            collection.set_value_as_stream(name, stream.get());
        }

        void postSettingValue(const char* name, const QByteArray& value)
        {
            post("themes/settings/set", [&](Ui::gui_coll_helper& c)
            {
                c.set_value_as_string("name", name);
                setStream(c, "value", value);
            });
        }
    }

    const WallpaperId& getEmptyWallpaperId()
    {
        static const WallpaperId empty;
        return empty;
    }

    const QString& getTryOnAimId()
    {
        static const QString id = QStringLiteral("~tryonaccount~");
        return id;
    }

    bool isThemesMetaLoaded()
    {
        return themesMetaLoaded;
    }

    QByteArray getDefaultThemesMeta()
    {
        QFile file(QStringLiteral(":/themes/default_meta"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    void setSystemDarkThemeReader(std::function<bool()> reader)
    {
        systemDarkReader() = std::move(reader);
    }

    bool isSystemDarkTheme()
    {
        if (const auto& reader = systemDarkReader())
            return reader();

        // The desktop portal's "color-scheme": 1 prefers dark, 0 and 2 mean no preference or light.
        QDBusInterface portal(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                              QStringLiteral("org.freedesktop.portal.Settings"));
        if (!portal.isValid())
        {
            qCDebug(lcThemes) << "no desktop colour scheme available: light assumed";
            return false;
        }
        QDBusReply<QDBusVariant> reply = portal.call(QStringLiteral("Read"), QStringLiteral("org.freedesktop.appearance"),
                                                     QStringLiteral("color-scheme"));
        if (!reply.isValid())
        {
            qCDebug(lcThemes) << "desktop colour scheme unreadable:" << reply.error().message() << "- light assumed";
            return false;
        }
        auto value = reply.value().variant();
        // The portal wraps the value in one more variant.
        if (value.canConvert<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        return value.toUInt() == 1;
    }

    QStringList getAdditionalThemesList()
    {
        const auto productText = config::get().string(config::values::additional_theme);
        if (!productText.isEmpty())
            return productText.split(u',', Qt::KeepEmptyParts);
        return Utils::getKappelValue("additional_theme", QString()).split(u',', Qt::SkipEmptyParts);
    }

    ThemesContainer::ThemesContainer()
    {
        setObjectName(QStringLiteral("ThemesContainer"));
        releaseTimer_ = new QTimer(this);
        releaseTimer_->setInterval(releaseIntervalMs);
        connect(releaseTimer_, &QTimer::timeout, this, &ThemesContainer::releaseUnusedWallpaperImages);
        releaseTimer_->start();
    }

    ThemesContainer& getThemesContainer()
    {
        static ThemesContainer* container = new ThemesContainer();
        return *container;
    }

    QString ThemesContainer::getCurrentThemeId() const
    {
        return currentTheme_ ? currentTheme_->getId() : QString();
    }

    QString ThemesContainer::getDarkThemeId() const
    {
        const auto id = getCurrentThemeId();
        return id.contains(u"dark_") ? id : QStringLiteral("dark_") + id;
    }

    QString ThemesContainer::getLightThemeId() const
    {
        auto id = getCurrentThemeId();
        id.remove(QStringLiteral("dark_"));
        return id;
    }

    bool ThemesContainer::isDarkTheme() const
    {
        return currentTheme_ && currentTheme_->isDark();
    }

    themePtr ThemesContainer::getTheme(const QString& id) const
    {
        for (const auto& theme : themes_)
        {
            if (theme->getId() == id)
                return theme;
        }
        for (const auto& theme : hiddenThemes_)
        {
            if (theme->getId() == id)
                return theme;
        }
        return nullptr;
    }

    QList<QPair<QString, QString>> ThemesContainer::getAvailableThemes() const
    {
        QList<QPair<QString, QString>> result;
        result.reserve(themes_.size());
        for (const auto& theme : themes_)
        {
            const auto name = theme->getName().toUtf8();
            auto shown = QCoreApplication::translate("appearance", name.constData());
            if (shown.isEmpty())
                shown = theme->getId();
            result.push_back({ theme->getId(), shown });
        }
        return result;
    }

    wallpapersVector ThemesContainer::getAvailableWallpapers(const QString& themeId) const
    {
        if (const auto theme = getTheme(themeId))
            return theme->getWallpapers();
        return {};
    }

    const WallpaperId& ThemesContainer::getGlobalWallpaperId() const
    {
        return globalWallpaper_ ? globalWallpaper_->getId() : getEmptyWallpaperId();
    }

    themeWallpaperSptr ThemesContainer::getContactWallpaper(const QString& aimId) const
    {
        if (aimId == tryOnAimId_ && tryOnWallpaper_)
            return tryOnWallpaper_;
        if (Logic::isServiceItemId(aimId))
            return getThemeDefaultWallpaper();
        if (const auto it = contactWallpapers_.constFind(aimId); it != contactWallpapers_.cend())
            return *it;
        return globalWallpaper_;
    }

    const WallpaperId& ThemesContainer::getContactWallpaperId(const QString& aimId) const
    {
        const auto wallpaper = getContactWallpaper(aimId);
        // The record lives in a theme's list or a choice, so its id outlives this call.
        return wallpaper ? wallpaper->getId() : getEmptyWallpaperId();
    }

    themeWallpaperSptr ThemesContainer::getThemeDefaultWallpaper() const
    {
        if (!currentTheme_)
            return nullptr;
        if (auto wallpaper = currentTheme_->getWallpaper(currentTheme_->getDefaultWallpaperId().id()))
            return wallpaper;
        return currentTheme_->getFirstWallpaper();
    }

    wallpapersVector ThemesContainer::getAllWallpapers() const
    {
        wallpapersVector result;
        for (const auto& theme : themes_)
        {
            const auto& wallpapers = theme->getWallpapers();
            result.insert(result.end(), wallpapers.begin(), wallpapers.end());
        }
        return result;
    }

    wallpapersVector ThemesContainer::getWallpapersById(const WallpaperId& id) const
    {
        wallpapersVector result;
        for (const auto& theme : themes_)
        {
            if (auto wallpaper = theme->getWallpaper(id.id()))
                result.push_back(std::move(wallpaper));
        }
        return result;
    }

    void ThemesContainer::setCurrentTheme(const QString& themeId, bool silent)
    {
        const auto theme = getTheme(themeId);
        if (!theme)
            return;

        const auto oldTheme = currentTheme_;
        const auto oldDefault = getThemeDefaultWallpaper();
        const bool globalFollowsDefault = oldTheme && oldDefault && globalWallpaper_ && globalWallpaper_->getId() == oldDefault->getId();
        const auto oldGlobal = globalWallpaper_;

        currentTheme_ = theme;
        {
            SignalBlocker blocker(this);
            if (oldTheme)
            {
                const auto keep = globalFollowsDefault ? getThemeDefaultWallpaper() : oldGlobal;
                if (keep)
                    setGlobalWallpaper(keep->getId(), false);
            }
            const auto choices = contactWallpapers_;
            for (auto it = choices.cbegin(); it != choices.cend(); ++it)
                setContactWallpaper(it.key(), it.value()->getId(), true);
        }

        if (!silent && currentTheme_)
            post("themes/default/id", [this](Ui::gui_coll_helper& c) { c.set_value_as_qstring("id", currentTheme_->getId()); });

        Q_EMIT globalThemeChanged();
    }

    void ThemesContainer::setSchemeMode(int mode, bool silent)
    {
        schemeMode_ = mode;
        if (!silent)
            post("themes/default/scheme", [mode](Ui::gui_coll_helper& c) { c.set_value_as_qstring("scheme", QString::number(mode)); });
    }

    void ThemesContainer::followSystemColorScheme()
    {
        if (!currentTheme_)
            return;
        const bool dark = isSystemDarkTheme();
        if (dark == currentTheme_->isDark())
            return;
        setCurrentTheme(dark ? getDarkThemeId() : getLightThemeId(), false);
        Q_EMIT colorSchemeChanged();
    }

    void ThemesContainer::setGlobalWallpaper(const WallpaperId& id, bool silent)
    {
        if (!currentTheme_)
            return;
        const auto wallpaper = currentTheme_->getWallpaper(id.id());
        if (!wallpaper)
            return;
        if (wallpaper == globalWallpaper_ && !isUserWallpaperId(id.id()))
            return;

        globalWallpaper_ = wallpaper;
        if (!silent)
        {
            post("themes/default/wallpaper/id", [this, &id](Ui::gui_coll_helper& c)
            {
                if (currentTheme_ && id != currentTheme_->getDefaultWallpaperId())
                    c.set_value_as_qstring("global_wp_id", id.id());
            });
        }
        Q_EMIT globalWallpaperChanged();
    }

    void ThemesContainer::setContactWallpaper(const QString& aimId, const WallpaperId& id, bool silent)
    {
        if (!currentTheme_)
            return;
        const auto wallpaper = currentTheme_->getWallpaper(id.id());
        if (!wallpaper)
            return;
        contactWallpapers_.insert(aimId, wallpaper);
        if (!silent)
        {
            Q_EMIT contactWallpaperChanged(aimId);
            saveContactWallpapers();
        }
    }

    void ThemesContainer::resetContactWallpaper(const QString& aimId, bool silent)
    {
        if (contactWallpapers_.remove(aimId) == 0)
            return;
        if (!silent)
        {
            Q_EMIT contactWallpaperChanged(aimId);
            saveContactWallpapers();
        }
    }

    void ThemesContainer::resetContactWallpapers(bool silent)
    {
        const auto aimIds = contactWallpapers_.keys();
        contactWallpapers_.clear();
        if (silent)
            return;
        for (const auto& aimId : aimIds)
            Q_EMIT contactWallpaperChanged(aimId);
        saveContactWallpapers();
    }

    void ThemesContainer::setTryOnWallpaper(const WallpaperId& id, const QString& aimId)
    {
        if (!currentTheme_)
            return;
        tryOnAimId_ = aimId;
        tryOnWallpaper_ = currentTheme_->getWallpaper(id.id());
    }

    void ThemesContainer::setTryOnWallpaper(const themeWallpaperSptr& wallpaper, const QString& aimId)
    {
        tryOnAimId_ = aimId;
        tryOnWallpaper_ = wallpaper;
    }

    void ThemesContainer::resetTryOnWallpaper()
    {
        tryOnAimId_.clear();
        tryOnWallpaper_.reset();
    }

    themeWallpaperSptr ThemesContainer::createUserWallpaper(const Theme& theme, const WallpaperId& id) const
    {
        // A theme without its default wallpaper gives its user wallpapers its own colours alone.
        const auto source = theme.getWallpaper(theme.getDefaultWallpaperId().id());
        auto wallpaper = source ? std::make_shared<ThemeWallpaper>(*source) : std::make_shared<ThemeWallpaper>(static_cast<const ColorTable&>(theme));
        wallpaper->setId(id);
        wallpaper->setTint(wallpaper->getColor(StyleVariable::GHOST_ULTRALIGHT));
        return wallpaper;
    }

    void ThemesContainer::setUserWallpaper(const themeWallpaperSptr& wallpaper)
    {
        if (!wallpaper)
            return;
        for (const auto& theme : themes_)
        {
            auto own = theme->getWallpaper(wallpaper->getIdString());
            if (!own)
            {
                own = createUserWallpaper(*theme, wallpaper->getId());
                theme->addWallpaper(own);
            }
            own->setImage(wallpaper->getImage());
            own->setTiled(wallpaper->isTiled());
        }

        if (wallpaper->getImage().isNull())
            return;
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            wallpaper->getImage().save(&buffer, "jpg");
        }
        post("themes/wallpaper/user/set", [&](Ui::gui_coll_helper& c)
        {
            c.set_value_as_qstring("id", wallpaper->getIdString());
            setStream(c, "image", bytes);
        });
    }

    void ThemesContainer::requestWallpaperImage(const themeWallpaperSptr& wallpaper)
    {
        if (!wallpaper || !wallpaper->hasImage() || wallpaper->isImageRequested() || !wallpaper->getImage().isNull())
            return;
        wallpaper->setImageRequested(true);
        post("themes/wallpaper/get", [&](Ui::gui_coll_helper& c) { c.set_value_as_qstring("id", wallpaper->getIdString()); });
    }

    void ThemesContainer::requestWallpaperPreview(const themeWallpaperSptr& wallpaper)
    {
        if (!wallpaper || !wallpaper->hasImage() || wallpaper->isPreviewRequested() || !wallpaper->getPreview().isNull())
            return;
        wallpaper->setPreviewRequested(true);
        post("themes/wallpaper/preview/get", [&](Ui::gui_coll_helper& c) { c.set_value_as_qstring("id", wallpaper->getIdString()); });
    }

    void ThemesContainer::releaseUnusedWallpaperImages()
    {
        QSet<qint64> inUse;
        auto keep = [&inUse](const themeWallpaperSptr& wallpaper)
        {
            if (wallpaper && wallpaper->hasImage() && !wallpaper->getImage().isNull())
                inUse.insert(wallpaper->getImage().cacheKey());
        };
        for (const auto& wallpaper : contactWallpapers_)
            keep(wallpaper);
        keep(tryOnWallpaper_);
        keep(globalWallpaper_);

        for (const auto& wallpaper : getAllWallpapers())
        {
            if (!wallpaper->isImageRequested() && wallpaper->hasImage() && !wallpaper->getImage().isNull()
                && !inUse.contains(wallpaper->getImage().cacheKey()))
            {
                wallpaper->resetImage();
            }
        }
    }

    void ThemesContainer::saveContactWallpapers()
    {
        QString perChat;
        QString tiled;
        for (auto it = contactWallpapers_.cbegin(); it != contactWallpapers_.cend(); ++it)
        {
            const auto& id = it.value()->getIdString();
            perChat += QStringLiteral("%1:%2,").arg(it.key(), id);
            if (isUserWallpaperId(id) && it.value()->isTiled())
                tiled += id + u',';
        }
        perChat.chop(1);
        tiled.chop(1);
        postSettingValue("contacts_themes", perChat.toUtf8());
        postSettingValue("tiled_wallpapers", tiled.toUtf8());
    }

    void ThemesContainer::onWallpaperImageLoaded(const WallpaperId& id, const QPixmap& image)
    {
        const auto records = getWallpapersById(id);
        if (records.empty())
            return;
        const auto tinted = Utils::tintPixmap(image, records.front()->getTint());
        for (const auto& record : records)
            record->setImage(tinted);
        Q_EMIT wallpaperImageAvailable(id);
    }

    void ThemesContainer::onWallpaperPreviewLoaded(const WallpaperId& id, const QPixmap& preview)
    {
        for (const auto& record : getWallpapersById(id))
            record->setPreview(preview);
        Q_EMIT wallpaperPreviewAvailable(id);
    }

    void ThemesContainer::onDialogClosed(const QString& aimId)
    {
        const auto wallpaper = getContactWallpaper(aimId);
        if (!wallpaper || wallpaper == globalWallpaper_ || !wallpaper->hasImage() || wallpaper->isImageRequested())
            return;
        for (const auto& record : getWallpapersById(wallpaper->getId()))
            record->resetImage();
    }

    // --- start-up ---------------------------------------------------------------------------

    void ThemesContainer::onThemesSettings(const core::coll_helper& collection)
    {
        if (settingsApplied_)
            return;

        QString meta;
        if (collection.is_value_exist("meta"))
            meta = QString::fromUtf8(Ui::streamBytes(collection.get_value_as_stream("meta")));

        loadThemesMeta(meta, false);
        loadThemesMeta(meta, true);
        addUserWallpapers(collection);
        postWallpaperUrls();
        applyThemesSettings(collection);
        settingsApplied_ = true;
    }

    void ThemesContainer::addWallpaperEntry(Theme& theme, const rapidjson::Value& entry)
    {
        ThemeWallpaper wallpaper(theme);
        wallpaper.unserialize(entry);
        theme.addWallpaper(std::make_shared<ThemeWallpaper>(wallpaper));
    }

    void ThemesContainer::loadThemesMeta(const QString& meta, bool dark)
    {
        rapidjson::Document doc;
        const auto text = meta.toUtf8();
        doc.Parse(text.constData(), static_cast<size_t>(text.size()));
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("style"))
        {
            const auto builtIn = getDefaultThemesMeta();
            if (builtIn.isEmpty())
                return;
            doc.Parse(builtIn.constData(), static_cast<size_t>(builtIn.size()));
            if (doc.HasParseError() || !doc.IsObject())
                return;
        }

        const auto style = doc.FindMember("style");
        const auto themes = doc.FindMember("themes");
        const auto wallpapers = doc.FindMember("wallpapers");
        const bool hasThemes = themes != doc.MemberEnd() && themes->value.IsArray();

        if (hasThemes)
            themes_.reserve(themes_.size() + static_cast<qsizetype>(themes->value.Size()));

        Theme base;
        base.setColor(StyleVariable::INVALID, QColor());
        if (style != doc.MemberEnd() && style->value.IsObject())
            base.unserialize(doc, false);

        if (hasThemes)
        {
            for (const auto& entry : themes->value.GetArray())
            {
                auto theme = std::make_shared<Theme>(base);
                theme->unserialize(entry, dark);
                (theme->isHidden() ? hiddenThemes_ : themes_).push_back(std::move(theme));
            }
        }
        if (themes_.isEmpty())
            themes_.push_back(std::make_shared<Theme>(base));

        if (wallpapers != doc.MemberEnd() && wallpapers->value.IsArray())
        {
            for (const auto& entry : wallpapers->value.GetArray())
            {
                if (!entry.IsObject())
                    continue;
                const auto forThemes = entry.FindMember("themes");
                if (forThemes == entry.MemberEnd() || !forThemes->value.IsArray())
                    continue;
                const auto& names = forThemes->value;
                if (names.Size() == 1 && names[0].IsString() && std::strcmp(names[0].GetString(), "*") == 0)
                {
                    for (const auto& list : { &themes_, &hiddenThemes_ })
                    {
                        for (const auto& theme : *list)
                        {
                            if (theme->isDark() == dark)
                                addWallpaperEntry(*theme, entry);
                        }
                    }
                    continue;
                }
                for (const auto& name : names.GetArray())
                {
                    if (!name.IsString())
                        continue;
                    if (const auto theme = getTheme(QString::fromUtf8(name.GetString(), static_cast<qsizetype>(name.GetStringLength()))))
                        addWallpaperEntry(*theme, entry);
                }
            }
        }
        themesMetaLoaded = true;
    }

    void ThemesContainer::addUserWallpapers(const core::coll_helper& collection)
    {
        for (const auto& text : collection.get_value_as_string_list("user_folders"))
        {
            const WallpaperId id(QString::fromStdString(text));
            for (const auto& theme : themes_)
            {
                if (!theme->getWallpaper(id.id()))
                    theme->addWallpaper(createUserWallpaper(*theme, id));
            }
        }
    }

    void ThemesContainer::postWallpaperUrls()
    {
        auto dispatcher = Ui::GetDispatcher();
        if (!dispatcher)
            return;
        Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
        core::ibase_ptr<core::iarray> array(collection->create_array());
        QSet<QString> sent;
        for (const auto& wallpaper : getAllWallpapers())
        {
            const auto& id = wallpaper->getIdString();
            if (isUserWallpaperId(id) || sent.contains(id) || wallpaper->getImagePath().isEmpty())
                continue;
            sent.insert(id);
            Ui::appendCollection(collection.get(), array.get(), [&wallpaper](Ui::gui_coll_helper& c)
            {
                c.set_value_as_qstring("id", wallpaper->getIdString());
                c.set_value_as_qstring("image_url", wallpaper->getImagePath());
                c.set_value_as_qstring("preview_url", wallpaper->getPreviewPath());
            });
        }
        collection.set_value_as_array("wallpapers", array.get());
        dispatcher->postMessageToCore("themes/wallpaper/urls", collection.get());
    }

    void ThemesContainer::applyThemesSettings(const core::coll_helper& collection)
    {
        if (!collection.is_value_exist("values"))
            return;
        const auto values = collection.get_value_as_array("values");
        if (!values)
            return;

        QString globalId;
        QString themeId;
        QMap<QString, QString> perChat;
        QStringList tiledIds;

        Ui::forEachCollection(values, [&](core::coll_helper& value)
        {
            const auto name = value.get_value_as_string("name");
            const auto bytes = Ui::streamBytes(value.get_value_as_stream("value"));
            if (name == "global_wp_id")
            {
                if (const auto text = QString::fromUtf8(bytes); !text.isEmpty())
                    globalId = text;
            }
            else if (name == "id")
            {
                if (globalId.isEmpty() && (bytes.size() == 4 || bytes.size() == 8))
                {
                    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
                    const auto number = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
                    globalId = QString::number(number);
                }
            }
            else if (name == "contacts_themes")
            {
                const auto text = QString::fromUtf8(bytes);
                if (text.size() > 1)
                {
                    for (const auto& pair : text.split(u',', Qt::KeepEmptyParts))
                    {
                        const auto pieces = pair.split(u':', Qt::KeepEmptyParts);
                        if (pieces.size() == 2)
                            perChat.insert(pieces[0], pieces[1]);
                    }
                }
            }
            else if (name == "tiled_wallpapers")
            {
                const auto text = QString::fromUtf8(bytes);
                if (text.size() > 1)
                    tiledIds = text.split(u',', Qt::KeepEmptyParts);
            }
            else if (name == "theme")
            {
                themeId = QString::fromUtf8(bytes);
            }
            else if (name == "scheme")
            {
                schemeMode_ = QString::fromUtf8(bytes).toInt();
            }
        });

        SignalBlocker blocker(this);

        if (schemeMode_ == 3)
        {
            schemeMode_ = 2;
            post("themes/default/scheme", [](Ui::gui_coll_helper& c) { c.set_value_as_qstring("scheme", QStringLiteral("2")); });
        }

        if (themeId.isEmpty())
            themeId = QStringLiteral("default");

        const bool systemDark = isSystemDarkTheme();
        const auto hasDark = themeId.contains(u"dark_");
        switch (schemeMode_)
        {
        case 2:
            if (hasDark != systemDark)
            {
                if (systemDark)
                    themeId.prepend(QStringLiteral("dark_"));
                else
                    themeId.remove(QStringLiteral("dark_"));
            }
            break;
        case 0:
            themeId.remove(QStringLiteral("dark_"));
            break;
        case 1:
            if (!hasDark)
                themeId.prepend(QStringLiteral("dark_"));
            break;
        default:
            break;
        }

        setCurrentTheme(themeId, true);
        if (!currentTheme_ && !themes_.isEmpty())
        {
            if (themeId.isEmpty() && systemDark && getTheme(QStringLiteral("black")))
                setCurrentTheme(QStringLiteral("black"), true);
            else
                setCurrentTheme(themes_.front()->getId(), true);
        }

        if (!globalId.isEmpty())
            setGlobalWallpaper(WallpaperId(globalId), true);
        if (!globalWallpaper_)
        {
            if (const auto def = getThemeDefaultWallpaper())
                setGlobalWallpaper(def->getId(), true);
        }

        for (const auto& wallpaper : getAllWallpapers())
        {
            if (isUserWallpaperId(wallpaper->getIdString()) && tiledIds.contains(wallpaper->getIdString()))
                wallpaper->setTiled(true);
        }

        for (auto it = perChat.cbegin(); it != perChat.cend(); ++it)
        {
            if (!currentTheme_)
                break;
            if (const auto wallpaper = currentTheme_->getWallpaper(it.value()))
                contactWallpapers_.insert(it.key(), wallpaper);
        }
    }

    void ThemesContainer::setAdditionalThemes(const QStringList& names)
    {
        auto& last = lastAppliedAdditionalThemes();
        if (names == last)
            return;
        last = names;

        themes_.removeIf([](const themePtr& theme) { return theme->isHidden(); });
        for (const auto& name : names)
        {
            for (auto it = hiddenThemes_.crbegin(); it != hiddenThemes_.crend(); ++it)
            {
                const auto& theme = *it;
                if (!theme->getId().contains(name))
                    continue;
                const bool shown = std::any_of(themes_.cbegin(), themes_.cend(), [&theme](const themePtr& t) { return t->getId() == theme->getId(); });
                if (shown)
                    continue;
                themes_.insert(theme->isDark() ? themes_.size() / 2 : 0, theme);
            }
        }
    }

    void ThemesContainer::applyStartupAdditionalTheme()
    {
        const auto list = getAdditionalThemesList();
        setAdditionalThemes(list);
        Q_EMIT Utils::InterConnector::instance().themesListChanged();

        const auto name = list.isEmpty() ? QString() : list.front();
        const bool wantDark = schemeMode_ == 1 || (schemeMode_ == 2 && isSystemDarkTheme());
        auto settings = Ui::get_gui_settings();

        QString target;
        QString lightId;
        if (name.isEmpty())
        {
            if (currentTheme_ && !currentTheme_->isHidden())
            {
                if (settings)
                    settings->setValue<QString>(QString::fromLatin1(startupAdditionalThemeSetting), QString());
                return;
            }
            target = wantDark ? QStringLiteral("dark_default") : QStringLiteral("default");
        }
        else
        {
            QString lightPair;
            QString darkPair;
            for (const auto& [id, shown] : getAvailableThemes())
            {
                if (!id.contains(name))
                    continue;
                const auto theme = getTheme(id);
                if (!theme)
                    continue;
                if (!theme->isDark() && lightPair.isEmpty())
                    lightPair = id;
                if (theme->isDark() && darkPair.isEmpty())
                    darkPair = id;
            }
            if (lightPair.isEmpty() || darkPair.isEmpty() || getCurrentThemeId().contains(name))
                return;
            target = wantDark ? darkPair : lightPair;
            lightId = lightPair;
        }

        const auto stored = settings ? settings->getValue<QString>(startupAdditionalThemeSetting, QString()) : QString();
        if (stored == lightId)
            return;
        setCurrentTheme(target, false);
        if (settings)
            settings->setValue<QString>(QString::fromLatin1(startupAdditionalThemeSetting), lightId);
    }
}
