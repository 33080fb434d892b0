// Switching the theme and the scheme at run time restyles the live window and tells the core,
// which keeps the choice for the next start.
#include "gui/main_window/login_page.h"
#include "gui/main_window/main_window.h"
#include "gui/styles/theme_colors.h"
#include "gui/styles/themes_container.h"
#include "gui/tests/dispatcher_fixture.h"

#include <QLabel>

using namespace Styling;

class ThemeSwitchTest : public DispatcherFixture
{
};

TEST_F(ThemeSwitchTest, LiveWidgetsFollowTheThemeAndTheChoiceGoesToTheCore)
{
    setSystemDarkThemeReader([] { return false; });
    // What the core sends at start: the stored choices of the last run.
    send("themes/settings", 0, [](core::coll_helper& h)
    {
        core::ibase_ptr<core::iarray> values(h->create_array());
        for (const auto& [name, value] : { std::pair{ "theme", "green" }, std::pair{ "scheme", "0" } })
        {
            core::ibase_ptr<core::icollection> item(h->create_collection());
            core::coll_helper v(item.get(), false);
            v.set_value_as_string("name", name);
            core::ibase_ptr<core::istream> stream(v->create_stream());
            stream->write(reinterpret_cast<const uint8_t*>(value), int64_t(std::strlen(value)));
            v.set_value_as_stream("value", stream.get());
            core::ibase_ptr<core::ivalue> element(h->create_value());
            element->set_as_collection(item.get());
            values->push_back(element.get());
        }
        h.set_value_as_array("values", values.get());
    });
    deliver();
    auto& themes = getThemesContainer();
    ASSERT_EQ(themes.getCurrentThemeId(), u"green") << "the stored choice is restored";

    Ui::MainWindow window(false, false, QString());
    window.resize(1280, 800);
    window.show();
    auto login = window.findChild<Ui::LoginPage*>(u"LoginPage"_qs);
    ASSERT_NE(login, nullptr);
    const auto lightBackground = getTheme().getColorHex(StyleVariable::BASE_GLOBALWHITE);
    EXPECT_TRUE(login->styleSheet().contains(lightBackground));

    // The user picks the dark variant: the scheme and the theme go to the core.
    themes.setSchemeMode(1);
    themes.setCurrentTheme(themes.getDarkThemeId());
    deliver();
    EXPECT_EQ(themes.getCurrentThemeId(), u"dark_green");
    const auto darkBackground = getTheme().getColorHex(StyleVariable::BASE_GLOBALWHITE);
    ASSERT_NE(darkBackground, lightBackground);
    // The visible page restyles when it is next shown or updated; hide and show as a page
    // switch does.
    login->hide();
    login->show();
    EXPECT_TRUE(login->styleSheet().contains(darkBackground));

    auto app = window.findChild<QLabel*>(u"appPage"_qs);
    ASSERT_NE(app, nullptr);
    window.showAppsOrPin();
    EXPECT_TRUE(app->styleSheet().contains(getTheme().getColorHex(StyleVariable::APP_PRIMARY)));

    const auto ids = core_->postsNamed("themes/default/id");
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(core::coll_helper(ids.back().collection, false).get_value_as_qstring("id"), u"dark_green");
    const auto schemes = core_->postsNamed("themes/default/scheme");
    ASSERT_FALSE(schemes.isEmpty());
    EXPECT_EQ(core::coll_helper(schemes.back().collection, false).get_value_as_qstring("scheme"), u"1");
    setSystemDarkThemeReader({});
}
