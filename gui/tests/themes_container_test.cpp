// The themes container: loading descriptions, restoring stored choices, wallpaper choices and
// pictures, and what it tells the core.
#include "gui/styles/themes_container.h"

#include "gui/data/kappel_mirror.h"
#include "gui/gui_settings.h"
#include "gui/tests/dispatcher_fixture.h"
#include "gui/utils/inter_connector.h"

#include <QSignalSpy>
#include <QThreadPool>

using Styling::StyleVariable;
using Styling::ThemesContainer;
using Styling::WallpaperId;

namespace
{
    // Two themes with a handful of wallpapers; picture wallpapers carry image paths.
    const char* smallMeta = R"({
        "style": { "primary": "#0000ff", "base": "#111111" },
        "themes": [
            { "id": "default", "name": "Default", "defaultWallpaperLight": "7", "defaultWallpaperDark": "8",
              "style": { "light": { "chat_primary": "#aaaaaa" }, "dark": { "chat_primary": "#222222" } } },
            { "id": "green", "name": "Green", "defaultWallpaperLight": "9", "defaultWallpaperDark": "8" },
            { "id": "secret", "name": "Secret", "hidden": true, "defaultWallpaperLight": "7", "defaultWallpaperDark": "8" }
        ],
        "wallpapers": [
            { "id": "7", "color": "#eeeeee", "themes": ["*"] },
            { "id": "8", "color": "#101010", "themes": ["*"] },
            { "id": "9", "image": "9.jpg", "preview": "9_p.jpg", "tint": "#00000000", "themes": ["*"] },
            { "id": "10", "image": "10.jpg", "preview": "10_p.jpg", "themes": ["*"], "style": { "chat_primary": "#123456" } },
            { "id": "11", "color": "#ababab", "themes": ["green"] }
        ]
    })";

    QByteArray le32(int32_t v)
    {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((uint32_t(v) >> (8 * i)) & 0xff);
        return b;
    }
}

class ThemesContainerTest : public DispatcherFixture
{
protected:
    void SetUp() override
    {
        DispatcherFixture::SetUp();
        Styling::setSystemDarkThemeReader([this] { return systemDark_; });
    }

    void TearDown() override
    {
        Styling::setSystemDarkThemeReader({});
        DispatcherFixture::TearDown();
    }

    struct Value
    {
        const char* name;
        QByteArray bytes;
    };

    // A "themes/settings" collection with the description and stored values.
    core::ibase_ptr<core::icollection> settings(const QByteArray& meta, const QList<Value>& values, bool withValues = true,
                                                const QStringList& userFolders = {})
    {
        core::ibase_ptr<core::icollection> collection(core_->create_collection());
        core::coll_helper helper(collection.get(), false);
        if (!meta.isNull())
        {
            core::ibase_ptr<core::istream> stream(helper->create_stream());
            stream->write(reinterpret_cast<const uint8_t*>(meta.constData()), meta.size());
            helper.set_value_as_stream("meta", stream.get());
        }
        if (withValues)
        {
            core::ibase_ptr<core::iarray> array(helper->create_array());
            for (const auto& v : values)
            {
                core::ibase_ptr<core::icollection> item(helper->create_collection());
                core::coll_helper h(item.get(), false);
                h.set_value_as_string("name", v.name);
                core::ibase_ptr<core::istream> stream(h->create_stream());
                stream->write(reinterpret_cast<const uint8_t*>(v.bytes.constData()), v.bytes.size());
                h.set_value_as_stream("value", stream.get());
                core::ibase_ptr<core::ivalue> value(helper->create_value());
                value->set_as_collection(item.get());
                array->push_back(value.get());
            }
            helper.set_value_as_array("values", array.get());
        }
        if (!userFolders.isEmpty())
            setStrings(helper, "user_folders", userFolders);
        return collection;
    }

    void apply(ThemesContainer& themes, const QByteArray& meta, const QList<Value>& values, const QStringList& userFolders = {})
    {
        const auto collection = settings(meta, values, true, userFolders);
        themes.onThemesSettings(core::coll_helper(collection.get(), false));
    }

    static QString text(const FakeCore::Post& post, const char* key)
    {
        return core::coll_helper(post.collection, false).get_value_as_qstring(key);
    }

    static bool has(const FakeCore::Post& post, const char* key)
    {
        return core::coll_helper(post.collection, false).is_value_exist(key);
    }

    static QString streamText(const FakeCore::Post& post, const char* key)
    {
        auto stream = core::coll_helper(post.collection, false).get_value_as_stream(key);
        if (!stream || stream->size() == 0)
            return {};
        const auto size = stream->size();
        const auto data = QString::fromUtf8(reinterpret_cast<const char*>(stream->read(size)), size);
        stream->reset();
        return data;
    }

    void clearPosts()
    {
        for (const auto& post : core_->posts)
            if (post.collection)
                post.collection->release();
        core_->posts.clear();
    }

    bool systemDark_ = false;
};

TEST_F(ThemesContainerTest, EmptyBeforeTheSettingsArrive)
{
    ThemesContainer themes;
    EXPECT_TRUE(themes.getCurrentThemeId().isEmpty());
    EXPECT_FALSE(themes.isDarkTheme());
    EXPECT_TRUE(themes.getGlobalWallpaperId().isEmpty());
    EXPECT_EQ(themes.getContactWallpaper(u"alice@tessary.test"_qs), nullptr);
    EXPECT_EQ(themes.getSchemeMode(), 3);
    themes.setGlobalWallpaper(WallpaperId(u"7"_qs));
    themes.followSystemColorScheme();
    EXPECT_TRUE(core_->posts.isEmpty());
}

TEST_F(ThemesContainerTest, BuiltInDescriptionLoadsLightThenDarkThemes)
{
    for (const auto& meta : { QByteArray(), QByteArray(R"({"themes": []})"), QByteArray("not json") })
    {
        ThemesContainer themes;
        apply(themes, meta, { { "scheme", "0" } });
        const auto available = themes.getAvailableThemes();
        ASSERT_EQ(available.size(), 10);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_FALSE(themes.getTheme(available[i].first)->isDark());
            EXPECT_EQ(available[i + 5].first, QStringLiteral("dark_") + available[i].first);
            EXPECT_TRUE(themes.getTheme(available[i + 5].first)->isDark());
        }
        EXPECT_EQ(available[0].first, u"default");
        EXPECT_EQ(themes.getCurrentThemeId(), u"default");
        EXPECT_TRUE(Styling::isThemesMetaLoaded());
        // The hidden entry is in the pool in both variants, not offered.
        EXPECT_NE(themes.getTheme(u"corporate"_qs), nullptr);
        EXPECT_NE(themes.getTheme(u"dark_corporate"_qs), nullptr);
        EXPECT_EQ(std::count_if(available.cbegin(), available.cend(), [](const auto& p) { return p.first.contains(u"corporate"); }), 0);
        EXPECT_EQ(themes.getGlobalWallpaperId().id(), u"1004");
        EXPECT_EQ(themes.getAvailableWallpapers(u"default"_qs).size(), 38u);
    }
}

TEST_F(ThemesContainerTest, SecondSettingsMessageChangesNothing)
{
    ThemesContainer themes;
    apply(themes, smallMeta, { { "scheme", "0" }, { "theme", "green" } });
    ASSERT_EQ(themes.getCurrentThemeId(), u"green");
    apply(themes, smallMeta, { { "scheme", "0" }, { "theme", "default" } });
    EXPECT_EQ(themes.getCurrentThemeId(), u"green");
    EXPECT_EQ(themes.getAvailableThemes().size(), 4);
}

TEST_F(ThemesContainerTest, OnlyHiddenThemesGiveTheBaseTheme)
{
    ThemesContainer themes;
    apply(themes, R"({"style": {"primary": "#010203"}, "themes": [{"id": "x", "hidden": true}]})", { { "scheme", "0" } });
    const auto available = themes.getAvailableThemes();
    ASSERT_EQ(available.size(), 1);
    EXPECT_EQ(available[0].first, u"default");
    EXPECT_EQ(themes.getTheme(u"default"_qs)->getName(), u"Noname");
    EXPECT_EQ(themes.getCurrentTheme()->getColor(StyleVariable::PRIMARY), QColor(1, 2, 3));
}

TEST_F(ThemesContainerTest, SchemeModeChoosesTheVariant)
{
    struct Case
    {
        QList<Value> values;
        bool systemDark;
        const char* expected;
        bool schemePosted;
    };
    const Case cases[] = {
        { { { "scheme", "1" }, { "theme", "default" } }, false, "dark_default", false },
        { { { "scheme", "0" }, { "theme", "dark_default" } }, true, "default", false },
        { { { "theme", "green" } }, true, "dark_green", true },
        { { { "theme", "dark_green" } }, false, "green", true },
        { { { "scheme", "2" }, { "theme", "" } }, false, "default", false },
        { { { "scheme", "night" }, { "theme", "dark_green" } }, false, "green", false },
        { { { "scheme", "0" }, { "theme", "nonexistent" } }, false, "default", false },
    };
    for (const auto& c : cases)
    {
        ThemesContainer themes;
        systemDark_ = c.systemDark;
        clearPosts();
        QSignalSpy changed(&themes, &ThemesContainer::globalThemeChanged);
        apply(themes, smallMeta, c.values);
        EXPECT_EQ(themes.getCurrentThemeId(), QString::fromUtf8(c.expected));
        EXPECT_EQ(changed.count(), 0) << "restoring emits nothing";
        const auto schemePosts = core_->postsNamed("themes/default/scheme");
        EXPECT_EQ(schemePosts.size(), c.schemePosted ? 1 : 0) << c.expected;
        if (c.schemePosted && !schemePosts.isEmpty())
        {
            EXPECT_EQ(text(schemePosts[0], "scheme"), u"2");
        }
        EXPECT_TRUE(core_->postsNamed("themes/default/id").isEmpty());
    }
}

TEST_F(ThemesContainerTest, StoredWallpaperChoices)
{
    {
        ThemesContainer themes;
        apply(themes, smallMeta, { { "scheme", "0" }, { "global_wp_id", "10" }, { "id", le32(7) } });
        EXPECT_EQ(themes.getGlobalWallpaperId().id(), u"10");
    }
    {
        ThemesContainer themes;
        apply(themes, smallMeta, { { "scheme", "0" }, { "id", le32(9) } });
        EXPECT_EQ(themes.getGlobalWallpaperId().id(), u"9");
    }
    {
        ThemesContainer themes;
        apply(themes, smallMeta, { { "scheme", "0" }, { "id", QByteArray(3, 1) } });
        EXPECT_EQ(themes.getGlobalWallpaperId().id(), u"7") << "the theme's default";
    }
    {
        ThemesContainer themes;
        apply(themes, smallMeta,
              { { "scheme", "0" }, { "contacts_themes", "a@x:9,broken,b@x:1:2,c@x:10,d@x:404,a@x:10" }, { "tiled_wallpapers", "u1,u2" } },
              { u"u1"_qs, u"u2"_qs });
        EXPECT_EQ(themes.getContactWallpaperId(u"a@x"_qs).id(), u"10");
        EXPECT_EQ(themes.getContactWallpaperId(u"c@x"_qs).id(), u"10");
        EXPECT_EQ(themes.getContactWallpaperId(u"b@x"_qs), themes.getGlobalWallpaperId());
        EXPECT_EQ(themes.getContactWallpaperId(u"d@x"_qs), themes.getGlobalWallpaperId());
        for (const auto& id : { u"default"_qs, u"green"_qs, u"dark_default"_qs })
        {
            const auto theme = themes.getTheme(id);
            for (const auto& user : { u"u1"_qs, u"u2"_qs })
            {
                const auto wp = theme->getWallpaper(user);
                ASSERT_NE(wp, nullptr) << id.toStdString();
                EXPECT_TRUE(wp->isTiled());
                // A user wallpaper is its theme's default one under another id.
                EXPECT_EQ(wp->getBgColor(), theme->getWallpaper(theme->getDefaultWallpaperId().id())->getBgColor());
            }
        }
        EXPECT_EQ(themes.getTheme(u"secret"_qs)->getWallpaper(u"u1"_qs), nullptr);
    }
    {
        ThemesContainer themes;
        apply(themes, smallMeta, { { "scheme", "0" }, { "contacts_themes", "x" } });
        EXPECT_EQ(themes.getContactWallpaperId(u"x"_qs), themes.getGlobalWallpaperId());
    }
}

TEST_F(ThemesContainerTest, WallpaperUrlsListEachPictureOnce)
{
    ThemesContainer themes;
    apply(themes, smallMeta, { { "scheme", "0" } }, { u"u5"_qs });
    const auto posts = core_->postsNamed("themes/wallpaper/urls");
    ASSERT_EQ(posts.size(), 1);
    QStringList ids;
    Ui::forEachCollection(core::coll_helper(posts[0].collection, false).get_value_as_array("wallpapers"), [&ids](core::coll_helper& c)
    {
        ids << c.get_value_as_qstring("id");
        EXPECT_FALSE(c.get_value_as_qstring("image_url").isEmpty());
    });
    EXPECT_EQ(ids, (QStringList{ u"9"_qs, u"10"_qs }));
}

TEST_F(ThemesContainerTest, SwitchingThemesCarriesTheWallpaperChoices)
{
    ThemesContainer themes;
    apply(themes, smallMeta, { { "scheme", "0" }, { "theme", "default" } });
    ASSERT_EQ(themes.getGlobalWallpaperId().id(), u"7");
    clearPosts();

    QSignalSpy themeChanged(&themes, &ThemesContainer::globalThemeChanged);
    QSignalSpy wallpaperChanged(&themes, &ThemesContainer::globalWallpaperChanged);
    themes.setCurrentTheme(u"nonexistent"_qs);
    EXPECT_TRUE(core_->posts.isEmpty());
    EXPECT_EQ(themeChanged.count(), 0);

    // The global wallpaper followed the old default: it follows the new one.
    themes.setCurrentTheme(u"green"_qs);
    EXPECT_EQ(themes.getGlobalWallpaperId().id(), u"9");
    auto wp = core_->postsNamed("themes/default/wallpaper/id");
    ASSERT_EQ(wp.size(), 1);
    EXPECT_FALSE(has(wp[0], "global_wp_id"));
    auto ids = core_->postsNamed("themes/default/id");
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(text(ids[0], "id"), u"green");
    EXPECT_EQ(themeChanged.count(), 1);
    EXPECT_EQ(wallpaperChanged.count(), 0) << "blocked while wallpapers are re-resolved";

    // Another wallpaper chosen: it stays, now the new theme's record.
    themes.setGlobalWallpaper(WallpaperId(u"10"_qs));
    themes.setContactWallpaper(u"a@x"_qs, WallpaperId(u"11"_qs));
    clearPosts();
    themes.setCurrentTheme(u"default"_qs, true);
    EXPECT_EQ(themes.getGlobalWallpaper(), themes.getTheme(u"default"_qs)->getWallpaper(u"10"_qs));
    wp = core_->postsNamed("themes/default/wallpaper/id");
    ASSERT_EQ(wp.size(), 1) << "posted even when the switch is silent";
    EXPECT_EQ(text(wp[0], "global_wp_id"), u"10");
    EXPECT_TRUE(core_->postsNamed("themes/default/id").isEmpty());
    // "default" has no wallpaper 11: the chat keeps the old record.
    EXPECT_EQ(themes.getContactWallpaper(u"a@x"_qs), themes.getTheme(u"green"_qs)->getWallpaper(u"11"_qs));
}

TEST_F(ThemesContainerTest, GlobalWallpaperRules)
{
    ThemesContainer themes;
    apply(themes, smallMeta, { { "scheme", "0" }, { "theme", "default" } }, { u"u1"_qs });
    clearPosts();
    QSignalSpy changed(&themes, &ThemesContainer::globalWallpaperChanged);

    themes.setGlobalWallpaper(WallpaperId(u"7"_qs));
    EXPECT_TRUE(core_->posts.isEmpty()) << "already global";
    themes.setGlobalWallpaper(WallpaperId(u"404"_qs));
    EXPECT_TRUE(core_->posts.isEmpty());

    themes.setGlobalWallpaper(WallpaperId(u"u1"_qs));
    themes.setGlobalWallpaper(WallpaperId(u"u1"_qs));
    EXPECT_EQ(core_->postsNamed("themes/default/wallpaper/id").size(), 2) << "a user wallpaper set again counts";
    EXPECT_EQ(changed.count(), 2);

    clearPosts();
    themes.setGlobalWallpaper(WallpaperId(u"7"_qs));
    const auto posts = core_->postsNamed("themes/default/wallpaper/id");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_FALSE(has(posts[0], "global_wp_id")) << "the default is posted without the key";

    themes.setGlobalWallpaper(WallpaperId(u"10"_qs), true);
    EXPECT_EQ(core_->postsNamed("themes/default/wallpaper/id").size(), 1);
    EXPECT_EQ(changed.count(), 4) << "emitted also when silent";
}

TEST_F(ThemesContainerTest, ChatChoicesAreSavedInTheirTextForm)
{
    ThemesContainer themes;
    apply(themes, smallMeta, { { "scheme", "0" }, { "theme", "default" } }, { u"u1"_qs });
    auto user = themes.getCurrentTheme()->getWallpaper(u"u1"_qs);
    user->setTiled(true);
    clearPosts();
    QSignalSpy changed(&themes, &ThemesContainer::contactWallpaperChanged);

    themes.setContactWallpaper(u"b@x"_qs, WallpaperId(u"u1"_qs));
    themes.setContactWallpaper(u"a@x"_qs, WallpaperId(u"7"_qs));
    const auto sets = core_->postsNamed("themes/settings/set");
    ASSERT_EQ(sets.size(), 4);
    EXPECT_EQ(text(sets[2], "name"), u"contacts_themes");
    EXPECT_EQ(streamText(sets[2], "value"), u"a@x:7,b@x:u1");
    EXPECT_EQ(text(sets[3], "name"), u"tiled_wallpapers");
    EXPECT_EQ(streamText(sets[3], "value"), u"u1");
    EXPECT_EQ(changed.count(), 2);

    clearPosts();
    themes.resetContactWallpaper(u"nobody"_qs);
    EXPECT_TRUE(core_->posts.isEmpty());
    themes.resetContactWallpapers();
    const auto cleared = core_->postsNamed("themes/settings/set");
    ASSERT_EQ(cleared.size(), 2);
    EXPECT_TRUE(streamText(cleared[0], "value").isEmpty());
    EXPECT_TRUE(streamText(cleared[1], "value").isEmpty());
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(changed.at(2).at(0).toString(), u"a@x");
}

TEST_F(ThemesContainerTest, WallpaperOfAChat)
{
    ThemesContainer themes;
    apply(themes, smallMeta, { { "scheme", "0" }, { "theme", "default" }, { "global_wp_id", "10" } });
    const auto theme = themes.getCurrentTheme();
    EXPECT_EQ(themes.getContactWallpaper(u"~threads~"_qs), theme->getWallpaper(u"7"_qs));
    EXPECT_EQ(themes.getContactWallpaper(u"someone"_qs), theme->getWallpaper(u"10"_qs));

    themes.setTryOnWallpaper(WallpaperId(u"9"_qs), Styling::getTryOnAimId());
    EXPECT_EQ(themes.getContactWallpaper(Styling::getTryOnAimId()), theme->getWallpaper(u"9"_qs));
    EXPECT_EQ(themes.getContactWallpaper(u"someone"_qs), theme->getWallpaper(u"10"_qs));
    themes.resetTryOnWallpaper();
    EXPECT_EQ(themes.getContactWallpaper(Styling::getTryOnAimId()), theme->getWallpaper(u"10"_qs));
}

TEST_F(ThemesContainerTest, PicturesAreAskedForOnceAndShared)
{
    ThemesContainer themes;
    apply(themes, smallMeta, { { "scheme", "0" }, { "theme", "default" } });
    clearPosts();
    const auto nine = themes.getCurrentTheme()->getWallpaper(u"9"_qs);
    themes.requestWallpaperImage(nine);
    themes.requestWallpaperImage(nine);
    themes.requestWallpaperImage(themes.getCurrentTheme()->getWallpaper(u"7"_qs)); // no picture
    ASSERT_EQ(core_->postsNamed("themes/wallpaper/get").size(), 1);
    themes.requestWallpaperPreview(nine);
    themes.requestWallpaperPreview(nine);
    EXPECT_EQ(core_->postsNamed("themes/wallpaper/preview/get").size(), 1);

    QSignalSpy images(&themes, &ThemesContainer::wallpaperImageAvailable);
    QSignalSpy previews(&themes, &ThemesContainer::wallpaperPreviewAvailable);
    QPixmap picture(4, 4);
    picture.fill(Qt::red);
    themes.onWallpaperImageLoaded(WallpaperId(u"404"_qs), picture);
    EXPECT_EQ(images.count(), 0);
    themes.onWallpaperPreviewLoaded(WallpaperId(u"404"_qs), picture);
    EXPECT_EQ(previews.count(), 1);

    themes.onWallpaperImageLoaded(WallpaperId(u"9"_qs), picture);
    ASSERT_EQ(images.count(), 1);
    EXPECT_FALSE(nine->isImageRequested());
    const auto greenNine = themes.getTheme(u"green"_qs)->getWallpaper(u"9"_qs);
    EXPECT_EQ(greenNine->getImage().cacheKey(), nine->getImage().cacheKey());

    // Not shown anywhere: dropped; the global picture stays.
    themes.setGlobalWallpaper(WallpaperId(u"10"_qs));
    QPixmap other(4, 4);
    other.fill(Qt::blue);
    themes.onWallpaperImageLoaded(WallpaperId(u"10"_qs), other);
    themes.releaseUnusedWallpaperImages();
    EXPECT_TRUE(nine->getImage().isNull());
    EXPECT_FALSE(themes.getGlobalWallpaper()->getImage().isNull());

    // Closing a chat that shows its own picture drops it; one that shows the global keeps it.
    themes.setContactWallpaper(u"a@x"_qs, WallpaperId(u"9"_qs));
    themes.onWallpaperImageLoaded(WallpaperId(u"9"_qs), picture);
    themes.onDialogClosed(u"b@x"_qs);
    EXPECT_FALSE(themes.getGlobalWallpaper()->getImage().isNull());
    themes.onDialogClosed(u"a@x"_qs);
    EXPECT_TRUE(nine->getImage().isNull());
    EXPECT_TRUE(greenNine->getImage().isNull());
}

TEST_F(ThemesContainerTest, FollowingTheDesktopScheme)
{
    ThemesContainer themes;
    apply(themes, smallMeta, { { "scheme", "2" }, { "theme", "default" } });
    ASSERT_EQ(themes.getCurrentThemeId(), u"default");
    clearPosts();
    QSignalSpy scheme(&themes, &ThemesContainer::colorSchemeChanged);
    themes.followSystemColorScheme();
    EXPECT_EQ(scheme.count(), 0);

    systemDark_ = true;
    themes.followSystemColorScheme();
    EXPECT_EQ(themes.getCurrentThemeId(), u"dark_default");
    EXPECT_EQ(core_->postsNamed("themes/default/id").size(), 1);
    EXPECT_EQ(scheme.count(), 1);
    EXPECT_EQ(themes.getCurrentTheme()->getColor(StyleVariable::CHAT_PRIMARY), QColor(0x22, 0x22, 0x22));
    EXPECT_EQ(themes.getDarkThemeId(), u"dark_default");
    EXPECT_EQ(themes.getLightThemeId(), u"default");
}

TEST_F(ThemesContainerTest, AdditionalThemesAreOfferedAndForcedOnce)
{
    ThemesContainer themes;
    apply(themes, smallMeta, { { "scheme", "0" }, { "theme", "default" } });
    themes.setAdditionalThemes({ u"secret"_qs });
    auto available = themes.getAvailableThemes();
    ASSERT_EQ(available.size(), 6);
    EXPECT_EQ(available[0].first, u"secret");
    EXPECT_EQ(available[3].first, u"dark_secret");
    themes.setAdditionalThemes({ u"secret"_qs });
    EXPECT_EQ(themes.getAvailableThemes().size(), 6);
    themes.setAdditionalThemes({});
    EXPECT_EQ(themes.getAvailableThemes().size(), 4);
}

TEST_F(ThemesContainerTest, RemoteAdditionalThemeIsForcedOncePerChange)
{
    ThemesContainer themes;
    apply(themes, smallMeta, { { "scheme", "0" }, { "theme", "green" } });
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"additional_theme": "secret,,other"})"));
    clearPosts();
    QSignalSpy listChanged(&Utils::InterConnector::instance(), &Utils::InterConnector::themesListChanged);

    themes.applyStartupAdditionalTheme();
    EXPECT_EQ(themes.getCurrentThemeId(), u"secret");
    const auto posts = core_->postsNamed("themes/default/id");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(text(posts[0], "id"), u"secret");
    EXPECT_EQ(Ui::get_gui_settings()->getValue<QString>("startup_set_additional_theme", QString()), u"secret");
    EXPECT_EQ(listChanged.count(), 1);

    // The user's own choice stands on the next refresh.
    themes.setCurrentTheme(u"green"_qs);
    themes.applyStartupAdditionalTheme();
    EXPECT_EQ(themes.getCurrentThemeId(), u"green");

    // The list empties while a hidden theme is current: back to the default theme.
    themes.setCurrentTheme(u"secret"_qs);
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({})"));
    themes.applyStartupAdditionalTheme();
    EXPECT_EQ(themes.getCurrentThemeId(), u"default");
    EXPECT_TRUE(Ui::get_gui_settings()->getValue<QString>("startup_set_additional_theme", u"x"_qs).isEmpty());
    Utils::KappelMirror::instance().clear();
}

TEST_F(ThemesContainerTest, DispatcherHandsTheSettingsToTheContainer)
{
    QSignalSpy ready(dispatcher_, &Ui::core_dispatcher::themeSettings);
    send("themes/settings", 0, [this](core::coll_helper& h)
    {
        core::ibase_ptr<core::iarray> array(h->create_array());
        h.set_value_as_array("values", array.get());
    });
    deliver();
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(Styling::getThemesContainer().isSettingsApplied());
    EXPECT_FALSE(Styling::getThemesContainer().getCurrentThemeId().isEmpty());

    // Wallpaper answers: empty data at once as a null picture; undecodable bytes give nothing.
    QSignalSpy wallpapers(dispatcher_, &Ui::core_dispatcher::onWallpaper);
    send("themes/wallpaper/get/result", 0, [](core::coll_helper& h) { h.set_value_as_string("id", "1001"); });
    deliver();
    ASSERT_EQ(wallpapers.count(), 1);
    EXPECT_TRUE(wallpapers.at(0).at(1).value<QPixmap>().isNull());
    send("themes/wallpaper/get/result", 0, [](core::coll_helper& h)
    {
        h.set_value_as_string("id", "1001");
        core::ibase_ptr<core::istream> stream(h->create_stream());
        const char junk[] = "not a picture";
        stream->write(reinterpret_cast<const uint8_t*>(junk), sizeof junk);
        h.set_value_as_stream("data", stream.get());
    });
    deliver();
    QThreadPool::globalInstance()->waitForDone();
    deliver();
    EXPECT_EQ(wallpapers.count(), 1);
}
