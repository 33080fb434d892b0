// Style sheets that follow the theme, the catalogue of templates, and the built-in themes
// description that fills them.
#include "gui/styles/style_templates.h"
#include "gui/styles/themes_container.h"

#include "core/collection.h"
#include "core/collection_helper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QRegularExpression>

#include <rapidjson/document.h>

using namespace Styling;

namespace
{
    int generated = 0;

    // Counts how often it runs; its text names the current theme's primary colour.
    class CountingGenerator : public BaseStyleSheetGenerator
    {
    public:
        explicit CountingGenerator(QString tag) : tag_(std::move(tag)) {}
        QString generate() const override
        {
            ++generated;
            return QStringLiteral("QWidget { color: %1; } /* %2 */").arg(getColorHex(ThemeColorKey(StyleVariable::PRIMARY)), tag_);
        }

    private:
        QString tag_;
    };
}

class StyleSheetsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setSystemDarkThemeReader([] { return false; });
        core::ibase_ptr<core::icollection> c(new core::collection());
        core::coll_helper h(c.get(), false);
        core::ibase_ptr<core::iarray> values(h->create_array());
        h.set_value_as_array("values", values.get());
        getThemesContainer().onThemesSettings(h);
    }

    void SetUp() override
    {
        getThemesContainer().setCurrentTheme(u"default"_qs, true);
        generated = 0;
    }
};

TEST_F(StyleSheetsTest, EveryThemeDefinesEveryColourRole)
{
    // The built-in description as a text: every theme half names all roles, so nothing a
    // template asks for falls back to the warning yellow.
    const auto bytes = getDefaultThemesMeta();
    rapidjson::Document doc;
    doc.Parse(bytes.constData(), size_t(bytes.size()));
    ASSERT_FALSE(doc.HasParseError());
    for (const auto& theme : doc["themes"].GetArray())
    {
        for (const char* half : { "light", "dark" })
        {
            const auto& style = theme["style"][half];
            for (int i = 0; i < styleVariableCount; ++i)
            {
                const auto name = getStyleVariableName(static_cast<StyleVariable>(i)).toUtf8();
                EXPECT_TRUE(style.HasMember(name.constData())) << theme["id"].GetString() << " " << half << " lacks " << name.constData();
            }
        }
    }

    // And the loaded themes give real colours for every role a template of the catalogue uses.
    for (const auto& [id, name] : getThemesContainer().getAvailableThemes())
    {
        getThemesContainer().setCurrentTheme(id, true);
        QStringList sheets{ getComboBoxStyle()->generate(), getContextMenuStyle(20, 8, 8, 4)->generate(),
                            getCallContextMenuStyle(20, 8, 8, 4)->generate(), getFlatMenuStyle(StyleVariable::PRIMARY)->generate(),
                            getLoginPageStyle()->generate(), getTreeViewStyle()->generate(), getScrollbarStyle(8, 4, true)->generate() };
        const auto ref = getTheme();
        sheets << ref.getLineEditStyle(false, 32, StyleVariable::BASE_BRIGHT, 1.0) << ref.getSmilesMenuStyle() << ref.getStickerPacksStyle()
               << ref.getTextEditBoxStyle() << ref.getTextBrowserStyle(true, 40) << ref.getTextBrowserStyle(false);
        for (const auto& sheet : sheets)
        {
            EXPECT_FALSE(sheet.contains(u"#ffffee00", Qt::CaseInsensitive)) << id.toStdString() << ": " << sheet.toStdString();
            EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("%[0-9]"))));
        }
    }
}

TEST_F(StyleSheetsTest, TemplatesAndTheirFillings)
{
    const auto scrollbar = getScrollbarStyle(8, 4, false)->generate();
    EXPECT_TRUE(scrollbar.startsWith(u"QScrollBar:vertical{background-color: #"));
    EXPECT_TRUE(scrollbar.contains(u"width: 8dip;margin-top: 4dip;margin-bottom: 4dip;margin-right: 4dip;"));
    EXPECT_TRUE(scrollbar.contains(getColorHex(ThemeColorKey(StyleVariable::GHOST_SECONDARY_INVERSE_HOVER))));

    const auto ref = getTheme();
    const auto custom = ref.getLineEditCustomStyle(StyleVariable::INVALID, StyleVariable::INVALID, 30);
    EXPECT_EQ(custom.count(u"border-bottom-color: transparent;"), 2);
    EXPECT_TRUE(custom.contains(u"min-height: 30dip;"));

    const auto error = ref.getLineEditStyle(true, 30, StyleVariable::PRIMARY, 0.5);
    EXPECT_EQ(error.count(ref.getColorHex(StyleVariable::SECONDARY_ATTENTION)), 2);

    const auto inactive = ref.getBorderStyle(false, StyleVariable::PRIMARY);
    EXPECT_EQ(inactive.count(ref.getColorHex(StyleVariable::BASE_GLOBALWHITE)), 2);

    const auto menu = getContextMenuStyle(28, 12, 16, 6)->generate();
    EXPECT_TRUE(menu.contains(u"height: 28;padding-left: 12;padding-right: 16;"));
    EXPECT_TRUE(menu.contains(u"url(:/context_menu/cascade_arrow_100);"));
    EXPECT_TRUE(getCallContextMenuStyle(28, 12, 16, 6)->generate().contains(u"cascade_arrow_100_dark"));
    getThemesContainer().setCurrentTheme(u"dark_default"_qs, true);
    EXPECT_TRUE(getContextMenuStyle(28, 12, 16, 6)->generate().contains(u"cascade_arrow_100_dark"));

    // Map placeholders: absent ones change nothing, repeated ones all change, case matters.
    MapStyleSheetGenerator map(u"a %X% b %X% c %X% d %x%"_qs, { { u"%X%"_qs, StyleVariable::PRIMARY }, { u"%Y%"_qs, StyleVariable::BASE } });
    const auto mapped = map.generate();
    EXPECT_EQ(mapped.count(getColorHex(getPrimaryKey())), 3);
    EXPECT_TRUE(mapped.endsWith(u"%x%"));
    EXPECT_TRUE(CombinedStyleSheetGenerator({}).generate().isEmpty());
}

TEST_F(StyleSheetsTest, ContainersRegenerateAfterThemeChanges)
{
    QWidget widget;
    setStyleSheet(&widget, std::make_unique<CountingGenerator>(u"first"_qs));
    EXPECT_EQ(generated, 1) << "applied at creation, hidden or not";
    const auto light = widget.styleSheet();
    setStyleSheet(&widget, std::make_unique<CountingGenerator>(u"second"_qs));
    EXPECT_EQ(generated, 1);
    EXPECT_TRUE(widget.styleSheet().contains(u"first"));

    // A theme change only marks; the hidden widget restyles when it is shown.
    getThemesContainer().setCurrentTheme(u"green"_qs);
    EXPECT_EQ(generated, 1);
    widget.show();
    EXPECT_EQ(generated, 2);
    EXPECT_NE(widget.styleSheet(), light);
    widget.hide();
    widget.show();
    EXPECT_EQ(generated, 2) << "nothing changed since";

    // A scheme change re-applies at once, even while hidden.
    widget.hide();
    Q_EMIT getThemesContainer().colorSchemeChanged();
    EXPECT_EQ(generated, 3);
}

TEST_F(StyleSheetsTest, StyledWidgetBackgroundFollowsTheTheme)
{
    StyledWidget visible;
    visible.setDefaultBackground();
    visible.show();
    StyledWidget hidden;
    hidden.setDefaultBackground();
    const auto before = hidden.palette().color(QPalette::Window);

    getThemesContainer().setCurrentTheme(u"dark_default"_qs);
    EXPECT_EQ(visible.palette().color(QPalette::Window), getColor(StyleVariable::BASE_GLOBALWHITE));
    EXPECT_EQ(hidden.palette().color(QPalette::Window), before);
    hidden.show();
    EXPECT_EQ(hidden.palette().color(QPalette::Window), getColor(StyleVariable::BASE_GLOBALWHITE));
    EXPECT_NE(before, getColor(StyleVariable::BASE_GLOBALWHITE));

    StateColors a(StyleVariable::PRIMARY, StyleVariable::PRIMARY_HOVER, StyleVariable::PRIMARY_ACTIVE);
    StateColors b(StyleVariable::PRIMARY, StyleVariable::PRIMARY_HOVER, StyleVariable::PRIMARY_ACTIVE);
    StateColors c(StyleVariable::PRIMARY, StyleVariable::BASE, StyleVariable::PRIMARY_ACTIVE);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != c);
    EXPECT_EQ(a.hoverColor(), getColor(StyleVariable::PRIMARY_HOVER));
}
