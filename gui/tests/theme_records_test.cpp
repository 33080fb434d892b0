// Theme and wallpaper records read from theme descriptions.
#include "gui/styles/theme.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

using Styling::StyleVariable;

namespace
{
    rapidjson::Document parse(const char* json)
    {
        rapidjson::Document doc;
        doc.Parse(json);
        EXPECT_FALSE(doc.HasParseError()) << json;
        return doc;
    }

    const QColor yellow = QColor::fromString(u"#ffee00");
}

TEST(StyleVariableNames, RoundTripAndUnknownTexts)
{
    for (int i = 0; i < Styling::styleVariableCount; ++i)
    {
        const auto var = static_cast<StyleVariable>(i);
        const auto name = Styling::getStyleVariableName(var);
        ASSERT_FALSE(name.isEmpty()) << i;
        EXPECT_EQ(name.toString(), name.toString().toLower());
        EXPECT_EQ(Styling::getStyleVariableFromName(name), var) << name.toString().toStdString();
    }
    EXPECT_EQ(Styling::getStyleVariableName(StyleVariable::BASE_BRIGHT_HOVER), u"base_bright_hover");
    EXPECT_EQ(Styling::getStyleVariableName(StyleVariable::TOOLTIP_TEXT_GREEN_THEMED), u"tooltip_text_green_themed");
    EXPECT_TRUE(Styling::getStyleVariableName(StyleVariable::INVALID).isNull());
    EXPECT_TRUE(Styling::getStyleVariableName(static_cast<StyleVariable>(-1)).isNull());

    // Upper-case enumerator names and near misses are not names.
    for (const auto text : { u"PRIMARY", u"primary ", u"", u"primar", u"primary_hoverx" })
        EXPECT_EQ(Styling::getStyleVariableFromName(QStringView(text)), StyleVariable::BASE);
}

TEST(ColorTable, MissingAndInvalidColoursReadAsFallback)
{
    Styling::Theme theme;
    EXPECT_EQ(theme.getColor(StyleVariable::PRIMARY), yellow);
    theme.setColor(StyleVariable::PRIMARY, QColor());
    EXPECT_EQ(theme.getColor(StyleVariable::PRIMARY), yellow);
    theme.setColor(StyleVariable::PRIMARY, QColor(1, 2, 3));
    EXPECT_EQ(theme.getColor(StyleVariable::PRIMARY), QColor(1, 2, 3));
}

TEST(ThemeReader, StyleSectionsAndColourTexts)
{
    const auto doc = parse(R"({
        "style": {
            "light": { "primary": "1e88e5", "base": "#80112233", "not_a_role": "#000000",
                       "PRIMARY_HOVER": "#000000", "text_primary": { "color": "#445566" },
                       "text_accent": { "value": "#445566" }, "text_solid": 12, "base_light": "nonsense" },
            "dark": { "primary": "#000010" }
        }
    })");
    Styling::Theme light;
    light.unserialize(doc, false);
    EXPECT_EQ(light.getColor(StyleVariable::PRIMARY), QColor(0x1e, 0x88, 0xe5));
    const auto base = light.getColor(StyleVariable::BASE);
    EXPECT_EQ(base.alpha(), 0x80);
    EXPECT_EQ(base.red(), 0x11);
    EXPECT_EQ(light.getColor(StyleVariable::TEXT_PRIMARY), QColor(0x44, 0x55, 0x66));
    EXPECT_EQ(light.getColor(StyleVariable::TEXT_ACCENT), yellow);
    EXPECT_EQ(light.getColor(StyleVariable::TEXT_SOLID), yellow);
    EXPECT_EQ(light.getColor(StyleVariable::BASE_LIGHT), yellow);
    EXPECT_EQ(light.getColor(StyleVariable::PRIMARY_HOVER), yellow);

    Styling::Theme dark;
    dark.unserialize(doc, true);
    EXPECT_EQ(dark.getColor(StyleVariable::PRIMARY), QColor(0, 0, 0x10));
    EXPECT_EQ(dark.getId(), u"dark_default");
    EXPECT_TRUE(dark.isDark());
}

TEST(ThemeReader, EmptyHalfReadsTheWholeStyleAsFlat)
{
    const auto doc = parse(R"({ "style": { "light": {}, "dark": {"primary": "#010101"}, "base": "#020202" } })");
    Styling::Theme theme;
    theme.unserialize(doc, false);
    EXPECT_EQ(theme.getColor(StyleVariable::BASE), QColor(2, 2, 2));
    EXPECT_EQ(theme.getColor(StyleVariable::PRIMARY), yellow);
}

TEST(ThemeReader, KeysAndTheirTypes)
{
    struct Case
    {
        const char* json;
        bool dark;
        const char* id;
        const char* name;
        bool underlined;
        bool hidden;
        const char* defaultWallpaper;
    };
    const Case cases[] = {
        { R"({"id": "green", "name": "Green", "underlineLight": true, "hidden": 1, "defaultWallpaperLight": "7"})",
          false, "green", "Green", true, true, "7" },
        { R"({"id": "green", "underlineLight": 1, "defaultWallpaperLight": 1004})", false, "green", "Noname", true, false, "1004" },
        { R"({"underlineLight": "yes", "hidden": "yes", "defaultWallpaperLight": 5000000000})", false, "default", "Noname", false, false, "" },
        { R"({"id": "green", "underlineDark": true, "underlineLight": false, "defaultWallpaperDark": "d1"})",
          true, "dark_green", "Noname", true, false, "d1" },
        { R"({"defaultWallpaperLight": "x"})", true, "dark_default", "Noname", false, false, "" },
        { R"({"id": 5})", false, "default", "Noname", false, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        const auto doc = parse(c.json);
        Styling::Theme theme;
        theme.unserialize(doc, c.dark);
        EXPECT_EQ(theme.getId(), QString::fromUtf8(c.id));
        EXPECT_EQ(theme.getIdHash(), qHash(QString::fromUtf8(c.id), 0));
        EXPECT_EQ(theme.getName(), QString::fromUtf8(c.name));
        EXPECT_EQ(theme.isLinksUnderlined(), c.underlined);
        EXPECT_EQ(theme.isHidden(), c.hidden);
        EXPECT_EQ(theme.getDefaultWallpaperId().id(), QString::fromUtf8(c.defaultWallpaper));
        EXPECT_EQ(theme.isDark(), c.dark);
    }
}

TEST(ThemeReader, DarkEntryWithoutDefaultWallpaperClearsTheBaseOne)
{
    const auto base = parse(R"({"defaultWallpaperDark": "w1"})");
    Styling::Theme theme;
    theme.unserialize(base, true);
    ASSERT_EQ(theme.getDefaultWallpaperId().id(), u"w1");
    Styling::Theme copy(theme);
    const auto entry = parse(R"({"id": "x"})");
    copy.unserialize(entry, true);
    EXPECT_TRUE(copy.getDefaultWallpaperId().isEmpty());
}

TEST(WallpaperReader, PictureKeysOnlyForWallpapersWithPictures)
{
    Styling::ColorTable colors;
    colors.setColor(StyleVariable::PRIMARY, QColor(9, 9, 9));

    const auto plain = parse(R"({"id": 96, "color": "#102030", "tile": true, "tint": "#40000000", "need_border": 1,
                                 "style": {"chat_environment": "#111111"}})");
    Styling::ThemeWallpaper a(colors);
    a.unserialize(plain);
    EXPECT_EQ(a.getIdString(), u"96");
    EXPECT_FALSE(a.hasImage());
    EXPECT_FALSE(a.isTiled());
    EXPECT_FALSE(a.getTint().isValid());
    EXPECT_TRUE(a.isBorderNeeded());
    EXPECT_EQ(a.getBgColor(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(a.getColor(StyleVariable::PRIMARY), QColor(9, 9, 9));
    EXPECT_EQ(a.getColor(StyleVariable::CHAT_ENVIRONMENT), QColor(0x11, 0x11, 0x11));

    const auto user = parse(R"({"id": "u12", "tile": 1, "tint": "#40000000"})");
    Styling::ThemeWallpaper b(colors);
    b.unserialize(user);
    EXPECT_TRUE(b.hasImage());
    EXPECT_TRUE(b.isTiled());
    EXPECT_EQ(b.getTint().alpha(), 0x40);

    const auto picture = parse(R"({"id": "3", "image": "3.jpg", "preview": "3_p.jpg", "tile": false})");
    Styling::ThemeWallpaper c(colors);
    c.unserialize(picture);
    EXPECT_TRUE(c.hasImage());
    EXPECT_EQ(c.getImagePath(), u"3.jpg");
    EXPECT_EQ(c.getPreviewPath(), u"3_p.jpg");

    const auto noId = parse(R"({"id": true})");
    Styling::ThemeWallpaper d(colors);
    d.unserialize(noId);
    EXPECT_TRUE(d.getId().isEmpty());
}

TEST(ThemeWallpapers, AddingKeepsTheFirstAndPutsTheDefaultFirst)
{
    const auto entry = parse(R"({"defaultWallpaperLight": "def"})");
    Styling::Theme theme;
    theme.unserialize(entry, false);

    auto make = [&theme](const char* id, QRgb rgb)
    {
        auto wp = std::make_shared<Styling::ThemeWallpaper>(theme);
        wp->setId(Styling::WallpaperId(QString::fromUtf8(id)));
        wp->setColor(StyleVariable::BASE, QColor(rgb));
        return wp;
    };
    theme.addWallpaper(make("a", 0x010101));
    theme.addWallpaper(make("a", 0x020202));
    theme.addWallpaper(make("b", 0x030303));
    theme.addWallpaper(make("def", 0x040404));

    ASSERT_EQ(theme.getWallpapers().size(), 3u);
    EXPECT_EQ(theme.getFirstWallpaper()->getIdString(), u"def");
    EXPECT_EQ(theme.getWallpaper(u"a"_qs)->getColor(StyleVariable::BASE), QColor(0x010101));
    EXPECT_EQ(theme.getWallpaper(u"zzz"_qs), nullptr);

    // Copies are deep: changing the copy's wallpaper leaves the original alone.
    Styling::Theme copy(theme);
    copy.getWallpaper(u"b"_qs)->setColor(StyleVariable::BASE, QColor(0x050505));
    EXPECT_EQ(theme.getWallpaper(u"b"_qs)->getColor(StyleVariable::BASE), QColor(0x030303));

    // Request flags clear when a picture arrives or is reset.
    auto wp = theme.getWallpaper(u"b"_qs);
    wp->setImageRequested(true);
    wp->setImage(QPixmap(2, 2));
    EXPECT_FALSE(wp->isImageRequested());
    wp->setImageRequested(true);
    wp->resetImage();
    EXPECT_FALSE(wp->isImageRequested());
    EXPECT_TRUE(wp->getImage().isNull());
}
