#include "gui/styles/fonts.h"

#include "gui/gui_settings.h"
#include "gui/utils/utils.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <array>

namespace Fonts
{
    namespace
    {
        constexpr auto textSizeSetting = "appearance_text_size";
        constexpr auto boldTextSetting = "appearance_bold_text";

        QString familyName(FontFamily family)
        {
            switch (family)
            {
            case FontFamily::SOURCE_SANS_PRO: return QStringLiteral("Source Sans Pro");
            case FontFamily::SEGOE_UI: return QStringLiteral("Segoe UI");
            case FontFamily::ROUNDED_MPLUS: return QStringLiteral("Rounded Mplus 1c Bold");
            case FontFamily::ROBOTO_MONO: return QStringLiteral("Roboto Mono");
            case FontFamily::SF_PRO_TEXT: return QStringLiteral("SF Pro Text");
            case FontFamily::SF_MONO: return QStringLiteral("SF Mono");
            case FontFamily::SITESANS_DISPLAY: return QStringLiteral("SiteSans Display");
            default: return {};
            }
        }

        QString weightText(FontWeight weight)
        {
            switch (weight)
            {
            case FontWeight::Light: return QStringLiteral("300");
            case FontWeight::SemiBold: return QStringLiteral("600");
            case FontWeight::Bold: return QStringLiteral("700");
            default: return QStringLiteral("400");
            }
        }

        QFont baseFont(int pixelSize)
        {
            QFont font;
            font.setPixelSize(pixelSize);
            return font;
        }

        int sizeSetting()
        {
            auto settings = Ui::get_gui_settings();
            return settings ? settings->getValue<int>(textSizeSetting, 1) : 1;
        }
    }

    QFont appFont(int pixelSize)
    {
        return appFont(pixelSize, FontFamily::SOURCE_SANS_PRO, FontWeight::Normal);
    }

    QFont appFont(int pixelSize, FontWeight weight)
    {
        auto font = baseFont(pixelSize);
        font.setFamily(familyName(FontFamily::SOURCE_SANS_PRO));
        switch (weight)
        {
        case FontWeight::Light: font.setWeight(QFont::Light); break;
        case FontWeight::Normal: font.setWeight(QFont::Normal); break;
        case FontWeight::Medium:
        case FontWeight::SemiBold: font.setWeight(QFont::DemiBold); break;
        case FontWeight::Bold: font.setWeight(QFont::Bold); break;
        default: break;
        }
        return font;
    }

    QFont appFont(int pixelSize, FontFamily family)
    {
        auto font = baseFont(pixelSize);
        setFontFamily(family, font);
        switch (family)
        {
        case FontFamily::SOURCE_SANS_PRO:
        case FontFamily::ROBOTO_MONO:
        case FontFamily::SF_PRO_TEXT:
        case FontFamily::SF_MONO:
        case FontFamily::SITESANS_DISPLAY: font.setWeight(QFont::Normal); break;
        case FontFamily::ROUNDED_MPLUS: font.setWeight(QFont::Bold); break;
        default: break;
        }
        return font;
    }

    QFont appFont(int pixelSize, FontFamily family, FontWeight weight)
    {
        auto font = baseFont(pixelSize);
        setFontFamily(family, font);
        setFontWeight(family, weight, font);
        return font;
    }

    QFont appFontScaled(int designSize) { return appFont(Utils::scaleValue(designSize)); }
    QFont appFontScaled(int designSize, FontWeight weight) { return appFont(Utils::scaleValue(designSize), weight); }
    QFont appFontScaled(int designSize, FontFamily family) { return appFont(Utils::scaleValue(designSize), family); }
    QFont appFontScaled(int designSize, FontFamily family, FontWeight weight) { return appFont(Utils::scaleValue(designSize), family, weight); }

    QFont defaultTextFont() { return appFont(Utils::scaleValue(15), FontFamily::SOURCE_SANS_PRO, FontWeight::Normal); }
    QFont monospaceTextFont() { return appFont(Utils::scaleValue(14), FontFamily::ROBOTO_MONO, FontWeight::Normal); }

    void setFontFamily(FontFamily family, QFont& font)
    {
        if (const auto name = familyName(family); !name.isEmpty())
            font.setFamily(name);
    }

    void setFontWeight(FontFamily family, FontWeight weight, QFont& font)
    {
        auto set = [&font](int w, bool verticalHinting = false)
        {
            font.setWeight(static_cast<QFont::Weight>(w));
            if (verticalHinting)
                font.setHintingPreference(QFont::PreferVerticalHinting);
        };
        switch (family)
        {
        case FontFamily::SOURCE_SANS_PRO:
            switch (weight)
            {
            case FontWeight::Light: set(300); break;
            case FontWeight::Normal: set(400); break;
            case FontWeight::Medium:
            case FontWeight::SemiBold: set(600); break;
            case FontWeight::Bold: set(700); break;
            default: break;
            }
            break;
        case FontFamily::SEGOE_UI:
            if (weight == FontWeight::Light)
                font.setFamily(QStringLiteral("Segoe UI Light"));
            else if (weight == FontWeight::SemiBold)
                font.setFamily(QStringLiteral("Segoe UI Semibold"));
            break;
        case FontFamily::ROUNDED_MPLUS:
            set(700);
            break;
        case FontFamily::ROBOTO_MONO:
            switch (weight)
            {
            case FontWeight::Light:
            case FontWeight::Normal: set(400); break;
            case FontWeight::Medium: set(500, true); break;
            case FontWeight::SemiBold:
            case FontWeight::Bold: set(700, true); break;
            default: break;
            }
            break;
        case FontFamily::SF_PRO_TEXT:
            switch (weight)
            {
            case FontWeight::Light: set(300); break;
            case FontWeight::Normal: set(400); break;
            case FontWeight::Medium: set(500, true); break;
            case FontWeight::SemiBold: set(600, true); break;
            case FontWeight::Bold: set(700, true); break;
            default: break;
            }
            break;
        case FontFamily::SF_MONO:
            switch (weight)
            {
            case FontWeight::Light:
            case FontWeight::Normal: set(400); break;
            case FontWeight::Medium: set(500, true); break;
            case FontWeight::SemiBold:
            case FontWeight::Bold: set(700); break;
            default: break;
            }
            break;
        case FontFamily::SITESANS_DISPLAY:
            switch (weight)
            {
            case FontWeight::Light: set(300); break;
            case FontWeight::Normal: set(400); break;
            case FontWeight::Medium: set(500); break;
            case FontWeight::SemiBold: set(600); break;
            case FontWeight::Bold: set(700); break;
            default: qWarning("unexpected font style"); break;
            }
            break;
        default:
            break;
        }
    }

    QString appFontFamilyName(FontFamily family, FontWeight weight)
    {
        switch (family)
        {
        case FontFamily::SOURCE_SANS_PRO: return QStringLiteral("Source Sans Pro");
        case FontFamily::SEGOE_UI:
            if (weight == FontWeight::Light)
                return QStringLiteral("Segoe UI Light");
            if (weight == FontWeight::SemiBold)
                return QStringLiteral("Segoe UI Semibold");
            return QStringLiteral("Segoe UI");
        case FontFamily::SF_PRO_TEXT: return QStringLiteral("SF Pro Text");
        default: return QStringLiteral("Comic Sans");
        }
    }

    FontFamily defaultAppFontFamily() { return FontFamily::SOURCE_SANS_PRO; }
    FontWeight defaultAppFontWeight() { return FontWeight::Normal; }
    FontFamily monospaceAppFontFamily() { return FontFamily::ROBOTO_MONO; }

    int adjustFontSize(int size)
    {
        switch (sizeSetting())
        {
        case 0: return size - 1;
        case 2: return size + 2;
        default: return size;
        }
    }

    FontWeight adjustWeight(FontWeight weight)
    {
        if (!isBoldTextEnabled())
            return weight;
        switch (weight)
        {
        case FontWeight::Light: return FontWeight::Normal;
        case FontWeight::Normal: return FontWeight::Medium;
        case FontWeight::Medium: return FontWeight::SemiBold;
        case FontWeight::SemiBold: return FontWeight::Bold;
        default: return weight;
        }
    }

    FontSize getTextSize()
    {
        return static_cast<FontSize>(sizeSetting());
    }

    void setTextSize(FontSize size)
    {
        if (auto settings = Ui::get_gui_settings())
            settings->setValue<int>(QString::fromLatin1(textSizeSetting), static_cast<int>(size));
    }

    bool isBoldTextEnabled()
    {
        auto settings = Ui::get_gui_settings();
        return settings && settings->getValue<bool>(boldTextSetting, false);
    }

    void setBoldTextEnabled(bool enabled)
    {
        if (auto settings = Ui::get_gui_settings())
            settings->setValue<bool>(QString::fromLatin1(boldTextSetting), enabled);
    }

    QString replaceFontPlaceholders(const QString& styleSheet)
    {
        auto result = styleSheet;
        const auto family = familyName(FontFamily::SOURCE_SANS_PRO);
        result.replace(QStringLiteral("%FONT_FAMILY%"), family);
        result.replace(QStringLiteral("%FONT_FAMILY_MEDIUM%"), family);
        result.replace(QStringLiteral("%FONT_FAMILY_LIGHT%"), family);
        result.replace(QStringLiteral("%FONT_WEIGHT%"), weightText(FontWeight::Normal));
        result.replace(QStringLiteral("%FONT_WEIGHT_MEDIUM%"), weightText(FontWeight::SemiBold));
        result.replace(QStringLiteral("%FONT_WEIGHT_LIGHT%"), weightText(FontWeight::Light));
        return result;
    }

    void initApplicationFonts()
    {
        // The product's own families are not packaged here: Qt's substitution table maps each
        // to the installed stand-in, so every font made above and every style sheet that names
        // a family draws with it.
        const auto text = QStringList{ QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans") };
        const auto mono = QStringList{ QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono") };
        for (const auto family : { FontFamily::SOURCE_SANS_PRO, FontFamily::SEGOE_UI, FontFamily::ROUNDED_MPLUS,
                                   FontFamily::SF_PRO_TEXT, FontFamily::SITESANS_DISPLAY })
            QFont::insertSubstitutions(familyName(family), text);
        QFont::insertSubstitutions(QStringLiteral("Segoe UI Light"), text);
        QFont::insertSubstitutions(QStringLiteral("Segoe UI Semibold"), text);
        for (const auto family : { FontFamily::ROBOTO_MONO, FontFamily::SF_MONO })
            QFont::insertSubstitutions(familyName(family), mono);

        QFont font(appFontFamilyName(defaultAppFontFamily(), defaultAppFontWeight()));
        QGuiApplication::setFont(font);
    }
}
