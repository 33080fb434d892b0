// Application fonts, the user's text settings, and lengths and style sheets scaled by the
// scale coefficient.
#include "gui/styles/fonts.h"
#include "gui/utils/utils.h"

#include "gui/tests/dispatcher_fixture.h"
#include "gui/gui_settings.h"

#include <QWidget>

using Fonts::FontFamily;
using Fonts::FontWeight;

class FontsTest : public DispatcherFixture
{
protected:
    void TearDown() override
    {
        Utils::setScaleCoefficient(1.0);
        DispatcherFixture::TearDown();
    }
};

TEST_F(FontsTest, TextSizeAndBoldSettings)
{
    auto settings = Ui::get_gui_settings();
    settings->removeValue("appearance_text_size");
    EXPECT_EQ(Fonts::adjustFontSize(15), 15);
    for (const auto& [stored, expected] : std::initializer_list<std::pair<int, int>>{ { 0, 14 }, { 1, 15 }, { 2, 17 }, { 7, 15 } })
    {
        settings->setValue<int>(u"appearance_text_size"_qs, stored);
        EXPECT_EQ(Fonts::adjustFontSize(15), expected) << stored;
    }

    settings->setValue<bool>(u"appearance_bold_text"_qs, false);
    for (auto w : { FontWeight::Light, FontWeight::Normal, FontWeight::Medium, FontWeight::SemiBold, FontWeight::Bold })
        EXPECT_EQ(Fonts::adjustWeight(w), w);
    Fonts::setBoldTextEnabled(true);
    EXPECT_EQ(Fonts::adjustWeight(FontWeight::Light), FontWeight::Normal);
    EXPECT_EQ(Fonts::adjustWeight(FontWeight::Normal), FontWeight::Medium);
    EXPECT_EQ(Fonts::adjustWeight(FontWeight::SemiBold), FontWeight::Bold);
    EXPECT_EQ(Fonts::adjustWeight(FontWeight::Bold), FontWeight::Bold);
    // The style-sheet weights are fixed whatever the setting.
    EXPECT_EQ(Fonts::replaceFontPlaceholders(u"font-weight: %FONT_WEIGHT_MEDIUM%; f: %font_weight%"_qs), u"font-weight: 600; f: %font_weight%");
    Fonts::setBoldTextEnabled(false);
}

TEST_F(FontsTest, FamiliesAndWeights)
{
    EXPECT_EQ(Fonts::appFont(12, FontWeight::Medium).weight(), 600);
    EXPECT_EQ(Fonts::appFont(12).family(), u"Source Sans Pro");
    EXPECT_EQ(Fonts::appFont(12).pixelSize(), 12);
    EXPECT_EQ(Fonts::appFont(12, FontFamily::ROUNDED_MPLUS).weight(), 700);

    QFont segoe = Fonts::appFont(12, FontFamily::SEGOE_UI);
    const auto before = segoe.weight();
    Fonts::setFontWeight(FontFamily::SEGOE_UI, FontWeight::Bold, segoe);
    EXPECT_EQ(segoe.weight(), before);
    Fonts::setFontWeight(FontFamily::SEGOE_UI, FontWeight::SemiBold, segoe);
    EXPECT_EQ(segoe.family(), u"Segoe UI Semibold");

    QFont sfMono = Fonts::appFont(12, FontFamily::SF_MONO);
    Fonts::setFontWeight(FontFamily::SF_MONO, FontWeight::SemiBold, sfMono);
    EXPECT_EQ(sfMono.weight(), 700);
    EXPECT_EQ(sfMono.hintingPreference(), QFont::PreferDefaultHinting);
    QFont roboto = Fonts::appFont(12, FontFamily::ROBOTO_MONO);
    Fonts::setFontWeight(FontFamily::ROBOTO_MONO, FontWeight::SemiBold, roboto);
    EXPECT_EQ(roboto.weight(), 700);
    EXPECT_EQ(roboto.hintingPreference(), QFont::PreferVerticalHinting);

    EXPECT_EQ(Fonts::appFontFamilyName(FontFamily::ROBOTO_MONO, FontWeight::Normal), u"Comic Sans");
    EXPECT_EQ(Fonts::appFontFamilyName(FontFamily::SEGOE_UI, FontWeight::Light), u"Segoe UI Light");

    // The stand-in families draw the named ones.
    Fonts::initApplicationFonts();
    EXPECT_TRUE(QFont::substitutes(u"Source Sans Pro"_qs).contains(u"Noto Sans"_qs, Qt::CaseInsensitive));
    EXPECT_TRUE(QFont::substitutes(u"Roboto Mono"_qs).contains(u"DejaVu Sans Mono"_qs, Qt::CaseInsensitive));
}

TEST_F(FontsTest, ScaleCoefficientAndConversions)
{
    Utils::setScaleCoefficient(1.75);
    EXPECT_EQ(Utils::getScaleCoefficient(), 1.0);
    Utils::setScaleCoefficient(std::nextafter(1.25, 2.0));
    EXPECT_EQ(Utils::getScaleCoefficient(), 1.0);

    Utils::setScaleCoefficient(1.25);
    EXPECT_EQ(Utils::scaleValue(3), 3);
    EXPECT_EQ(Utils::scaleValue(QSize(3, 3)), QSize(4, 4));
    EXPECT_EQ(Utils::scaleValue(QSize(1, 2)), QSize(1, 3));
    EXPECT_EQ(Utils::scaleValue(QPoint(3, 3)), QPoint(3, 3));
    EXPECT_EQ(Utils::scaledResourcePath(u":/online_small_100"_qs), u":/online_small_125");
    EXPECT_EQ(Utils::scaleStyle(u"height: 1dip;"_qs, 1.25), u"height: 1px;");

    Utils::setScaleCoefficient(1.5);
    EXPECT_EQ(Utils::unscaleValue(10), 6);
    EXPECT_EQ(Utils::scaledResourcePath(u":/themes/standard/100/previewer/reloadmedia.png"_qs), u":/themes/standard/150/previewer/reloadmedia.png");
    EXPECT_EQ(Utils::scaleStyle(u"image: url(:/a/100/b.png);"_qs, 1.5), u"image: url(:/a/100/b.png);");
    EXPECT_EQ(Utils::scaleStyle(u"QWidget{border-radius: 16dip; background-color: %1;}"_qs, 1.5),
              u"QWidget{border-radius: 24px; background-color: %1;}");

    Utils::setScaleCoefficient(2.5);
    EXPECT_EQ(Utils::scaledResourcePath(u":/online_small_100"_qs), u":/online_small_200");
    EXPECT_EQ(Utils::scaleStyle(u"margin-left: -4dip"_qs, 2), u"margin-left: -8px");
    EXPECT_EQ(Utils::scaleStyle(u"margin: 0dip 4dip; x: 1"_qs, 1), u"margin: 0px; x: 1");
    EXPECT_EQ(Utils::scaleStyle(u"color: red"_qs, 2), u"color: red");
    EXPECT_EQ(Utils::scaleStyle(QString(), 2), QString());
}

TEST_F(FontsTest, ApplyStyleSetsOnlyWhenChanged)
{
    QWidget widget;
    int changes = 0;
    struct Filter : QObject
    {
        int& count;
        explicit Filter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::StyleChange)
                ++count;
            return false;
        }
    } filter(changes);
    widget.installEventFilter(&filter);
    Utils::applyStyle(&widget, u"QWidget { font-family: \"%FONT_FAMILY%\"; padding: 4dip; }"_qs);
    EXPECT_EQ(widget.styleSheet(), u"QWidget { font-family: \"Source Sans Pro\"; padding: 4px; }");
    const int after = changes;
    Utils::applyStyle(&widget, u"QWidget { font-family: \"%FONT_FAMILY%\"; padding: 4dip; }"_qs);
    EXPECT_EQ(changes, after);
    Utils::applyStyle(nullptr, u"x"_qs);
}
