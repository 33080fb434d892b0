// Themed colours resolved through the current theme and the wallpaper of a chat.
#include "gui/styles/theme_colors.h"
#include "gui/styles/themes_container.h"

#include "core/collection.h"
#include "core/collection_helper.h"

#include <gtest/gtest.h>

using namespace Styling;

namespace
{
    const char* meta = R"({
        "style": { "primary": "#102030", "app_primary": "#0a0b0c", "chat_primary": "#aaaaaa" },
        "themes": [
            { "id": "default", "defaultWallpaperLight": "7", "defaultWallpaperDark": "8" },
            { "id": "green", "defaultWallpaperLight": "7", "defaultWallpaperDark": "8", "style": { "light": { "primary": "#00ff00" } } }
        ],
        "wallpapers": [
            { "id": "7", "color": "#eeeeee", "themes": ["*"] },
            { "id": "8", "color": "#101010", "themes": ["*"] },
            { "id": "9", "image": "9.jpg", "color": "#333333", "themes": ["*"], "need_border": true },
            { "id": "10", "color": "#444444", "themes": ["*"], "style": { "chat_primary": "#123456" } }
        ]
    })";
}

class ThemeColorsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setSystemDarkThemeReader([] { return false; });
        core::ibase_ptr<core::icollection> c(new core::collection());
        core::coll_helper h(c.get(), false);
        core::ibase_ptr<core::istream> stream(h->create_stream());
        stream->write(reinterpret_cast<const uint8_t*>(meta), int64_t(std::strlen(meta)));
        h.set_value_as_stream("meta", stream.get());
        core::ibase_ptr<core::iarray> values(h->create_array());
        h.set_value_as_array("values", values.get());
        getThemesContainer().onThemesSettings(h);
        ASSERT_EQ(getThemesContainer().getCurrentThemeId(), u"default");
    }

    void SetUp() override
    {
        auto& themes = getThemesContainer();
        themes.setCurrentTheme(u"default"_qs, true);
        themes.setGlobalWallpaper(WallpaperId(u"7"_qs), true);
        themes.resetContactWallpapers(true);
        themes.resetTryOnWallpaper();
    }
};

TEST_F(ThemeColorsTest, KeysResolveThroughTheWallpaperOfTheChat)
{
    EXPECT_EQ(getColor(StyleVariable::PRIMARY), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(getColor(StyleVariable::TYPING_TEXT), QColor(0xff, 0xee, 0x00)) << "undefined role";

    // Alpha replaces the stored alpha; hex is ARGB.
    const ThemeColorKey half(StyleVariable::PRIMARY, 0.5);
    EXPECT_EQ(getColor(half).alpha(), 128);
    EXPECT_EQ(getColorHex(half), u"#80102030");
    EXPECT_EQ(getTheme().getColorHex(StyleVariable::PRIMARY), u"#ff102030");

    getThemesContainer().setContactWallpaper(u"a@x"_qs, WallpaperId(u"10"_qs), true);
    EXPECT_EQ(getColor(ThemeColorKey(StyleVariable::CHAT_PRIMARY, u"a@x"_qs)), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(getColor(ThemeColorKey(StyleVariable::PRIMARY, u"a@x"_qs)), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(getColor(ThemeColorKey(StyleVariable::CHAT_PRIMARY, u"b@x"_qs)), QColor(0xaa, 0xaa, 0xaa));
    EXPECT_EQ(getColor(ThemeColorKey(StyleVariable::TYPING_TEXT, u"a@x"_qs)), QColor(0xff, 0xee, 0x00));
}

TEST_F(ThemeColorsTest, ContainersFollowThemeAndWallpaperChanges)
{
    ColorContainer primary(ThemeColorKey(StyleVariable::PRIMARY));
    getThemesContainer().setContactWallpaper(u"a@x"_qs, WallpaperId(u"10"_qs), true);
    ColorContainer chat(ThemeColorKey(StyleVariable::CHAT_PRIMARY, u"a@x"_qs));
    const auto chatKey = getThemeCacheKey(u"a@x"_qs);
    const auto globalKey = getThemeCacheKey();

    // Another global wallpaper changes the application-wide key only.
    getThemesContainer().setGlobalWallpaper(WallpaperId(u"9"_qs), true);
    EXPECT_NE(getThemeCacheKey(), globalKey);
    EXPECT_EQ(getThemeCacheKey(u"a@x"_qs), chatKey);
    EXPECT_FALSE(chat.keyChanged());
    EXPECT_TRUE(primary.keyChanged());

    getThemesContainer().setCurrentTheme(u"green"_qs, true);
    EXPECT_TRUE(primary.keyChanged());
    EXPECT_EQ(primary.actualColor(), QColor(0, 0xff, 0));
    EXPECT_FALSE(primary.keyChanged());

    ColorContainer fixed(QColor(1, 2, 3));
    EXPECT_FALSE(fixed.keyChanged());
    EXPECT_EQ(fixed.actualColor(), QColor(1, 2, 3));
    EXPECT_FALSE(ColorContainer().isValid());
    EXPECT_TRUE(fixed.isValid());

    // Same key, different cached colours: equal.
    ColorContainer stale(ThemeColorKey(StyleVariable::PRIMARY));
    getThemesContainer().setCurrentTheme(u"default"_qs, true);
    ColorContainer fresh(ThemeColorKey(StyleVariable::PRIMARY));
    EXPECT_EQ(stale, fresh);
    EXPECT_NE(ColorContainer(QColor(1, 2, 3)), ColorContainer(QColor(1, 2, 4)));

    ThemeChecker checker;
    EXPECT_FALSE(checker.updateCache());
    getThemesContainer().setGlobalWallpaper(WallpaperId(u"10"_qs), true);
    EXPECT_TRUE(checker.isChanged());
    EXPECT_TRUE(checker.updateCache());
    EXPECT_FALSE(checker.isChanged());
}

TEST_F(ThemeColorsTest, WallpaperPictures)
{
    auto ref = getTheme();
    EXPECT_TRUE(ref.isWallpaperPlainColor());
    EXPECT_EQ(ref.getWallpaperPixmap().toImage().pixelColor(50, 50), QColor(0xee, 0xee, 0xee));
    EXPECT_FALSE(ref.wallpaperNeedsBorder());

    getThemesContainer().setContactWallpaper(u"a@x"_qs, WallpaperId(u"9"_qs), true);
    const auto chat = getTheme(u"a@x"_qs);
    EXPECT_FALSE(chat.isWallpaperPlainColor());
    EXPECT_FALSE(chat.isWallpaperImageLoaded());
    EXPECT_TRUE(chat.wallpaperNeedsBorder());
    // Not loaded yet: its colour meanwhile, and the picture is asked for.
    const auto pixmap = chat.getWallpaperPixmap();
    EXPECT_EQ(pixmap.size(), QSize(100, 100));
    EXPECT_EQ(pixmap.toImage().pixelColor(1, 1), QColor(0x33, 0x33, 0x33));
    EXPECT_TRUE(chat.wallpaper()->isImageRequested());

    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    getThemesContainer().onWallpaperImageLoaded(WallpaperId(u"9"_qs), picture);
    EXPECT_TRUE(chat.isWallpaperImageLoaded());
    EXPECT_EQ(chat.getWallpaperPixmap().size(), QSize(8, 8));

    // No wallpaper at all: a square of the theme's app colour.
    getThemesContainer().setGlobalWallpaper(WallpaperId(u"7"_qs), true);
    EXPECT_EQ(ThemeRef(getThemesContainer().getCurrentTheme(), nullptr).getWallpaperColor(), QColor(0xee, 0xee, 0xee))
        << "the global wallpaper stands in for a reference without one";
}

TEST_F(ThemeColorsTest, ParametersAndFixedKeys)
{
    const ColorParameter byKey = ThemeColorKey(StyleVariable::PRIMARY);
    const ColorParameter byColor = QColor(9, 8, 7);
    EXPECT_EQ(getColor(byKey), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(getColor(byColor), QColor(9, 8, 7));
    EXPECT_FALSE(getThemeColorKey(byColor).isValid());
    EXPECT_TRUE(isValidColor(byKey));
    EXPECT_FALSE(isValidColor(ColorParameter(ThemeColorKey())));
    EXPECT_FALSE(isValidColor(ColorParameter(QColor())));
    EXPECT_EQ(getPrimary20Color().alpha(), 51);
    EXPECT_EQ(getPrimary20Color().rgb(), QColor(0x10, 0x20, 0x30).rgb());
    EXPECT_EQ(ThemeColorKey(StyleVariable::PRIMARY, 0.2), getPrimary20Key());
    EXPECT_NE(ThemeColorKey(StyleVariable::PRIMARY), getPrimary20Key());
}
