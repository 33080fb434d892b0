#pragma once
// The one place that makes the GUI's fonts: families, weight steps, the user's text size and
// bold-text settings, and the font placeholders of style sheets.

#include <QFont>
#include <QObject>
#include <QString>

namespace Fonts
{
    class FontFamilyParams
    {
        Q_GADGET
    public:
        enum class Family
        {
            MIN,
            SOURCE_SANS_PRO,
            SEGOE_UI,
            ROUNDED_MPLUS,
            ROBOTO_MONO,
            SF_PRO_TEXT,
            SF_MONO,
            SITESANS_DISPLAY,
            MAX
        };
        Q_ENUM(Family)
    };
    using FontFamily = FontFamilyParams::Family;

    class FontWeightParams
    {
        Q_GADGET
    public:
        enum class Weight
        {
            Min,
            Light,
            Normal,
            Medium,
            SemiBold,
            Bold,
            Max
        };
        Q_ENUM(Weight)
    };
    using FontWeight = FontWeightParams::Weight;

    enum class FontSize
    {
        Small = 0,
        Medium = 1,
        Large = 2
    };

    QFont appFont(int pixelSize);
    QFont appFont(int pixelSize, FontWeight weight);
    QFont appFont(int pixelSize, FontFamily family);
    QFont appFont(int pixelSize, FontFamily family, FontWeight weight);
    QFont appFontScaled(int designSize);
    QFont appFontScaled(int designSize, FontWeight weight);
    QFont appFontScaled(int designSize, FontFamily family);
    QFont appFontScaled(int designSize, FontFamily family, FontWeight weight);

    QFont defaultTextFont();
    QFont monospaceTextFont();

    void setFontFamily(FontFamily family, QFont& font);
    void setFontWeight(FontFamily family, FontWeight weight, QFont& font);
    QString appFontFamilyName(FontFamily family, FontWeight weight);

    FontFamily defaultAppFontFamily();
    FontWeight defaultAppFontWeight();
    FontFamily monospaceAppFontFamily();

    int adjustFontSize(int size);
    FontWeight adjustWeight(FontWeight weight);
    FontSize getTextSize();
    void setTextSize(FontSize size);
    bool isBoldTextEnabled();
    void setBoldTextEnabled(bool enabled);

    QString replaceFontPlaceholders(const QString& styleSheet);

    // Installs the fonts that stand in for the families above (Noto Sans for the text families,
    // DejaVu Sans Mono for the monospace ones) and sets the application's default font.
    void initApplicationFonts();
}
