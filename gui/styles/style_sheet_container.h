#pragma once
// Style sheets that follow the theme: generators turn the current colours into a style sheet,
// and a container on each styled widget applies its generator again after a theme change.

#include "gui/styles/theme_colors.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace Styling
{
    class BaseStyleSheetGenerator
    {
    public:
        virtual ~BaseStyleSheetGenerator() = default;
        virtual QString generate() const = 0;
    };

    using StyleSheetGeneratorPtr = std::unique_ptr<BaseStyleSheetGenerator>;

    // Fills "%1", "%2", ... with the colours of the keys, in order.
    class ArrayStyleSheetGenerator : public BaseStyleSheetGenerator
    {
    public:
        ArrayStyleSheetGenerator(QString styleTemplate, std::vector<ThemeColorKey> keys);
        QString generate() const override;

    private:
        QString template_;
        std::vector<ThemeColorKey> keys_;
    };

    // Replaces named placeholders with the colours of their roles in the application-wide theme.
    class MapStyleSheetGenerator : public BaseStyleSheetGenerator
    {
    public:
        using Placeholders = std::vector<std::pair<QString, StyleVariable>>;
        MapStyleSheetGenerator(QString styleTemplate, Placeholders placeholders);
        QString generate() const override;

    private:
        QString template_;
        Placeholders placeholders_;
    };

    // The outputs of several generators joined in order.
    class CombinedStyleSheetGenerator : public BaseStyleSheetGenerator
    {
    public:
        explicit CombinedStyleSheetGenerator(std::vector<StyleSheetGeneratorPtr> generators);
        QString generate() const override;

    private:
        std::vector<StyleSheetGeneratorPtr> generators_;
    };

    class StyleSheetContainer : public QObject
    {
        Q_OBJECT

    public:
        explicit StyleSheetContainer(QWidget* widget);
        ~StyleSheetContainer() override;

        void setGenerator(StyleSheetGeneratorPtr generator);
        void setApplyMode(int mode) noexcept { applyMode_ = mode; }
        void updateStyle();
        bool needsUpdate() const noexcept { return needUpdate_; }

    public Q_SLOTS:
        void markNeedUpdateStyle();

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        QWidget* widget_;
        StyleSheetGeneratorPtr generator_;
        int applyMode_ = 1;
        bool needUpdate_ = false;
    };

    // Gives the widget a container with the generator unless it has one already (then the
    // generator is dropped and the container keeps its own).
    void setStyleSheet(QWidget* widget, StyleSheetGeneratorPtr generator, int applyMode = 1);

    // A widget whose background follows a theme colour.
    class StyledWidget : public QWidget
    {
        Q_OBJECT

    public:
        explicit StyledWidget(QWidget* parent = nullptr);
        void setDefaultBackground();
        void setBackgroundKey(const ThemeColorKey& key);

    public Q_SLOTS:
        void markNeedUpdateBackground();

    protected:
        bool event(QEvent* event) override;

    private:
        void applyBackground();

        ThemeColorKey backgroundKey_;
        bool needUpdate_ = false;
    };

    // A control's colours in its normal, hover and pressed states.
    class StateColors
    {
    public:
        StateColors(StyleVariable normal = StyleVariable::INVALID, StyleVariable hover = StyleVariable::INVALID,
                    StyleVariable pressed = StyleVariable::INVALID);

        QColor normalColor() { return normal_.actualColor(); }
        QColor hoverColor() { return hover_.actualColor(); }
        QColor pressedColor() { return pressed_.actualColor(); }
        const ThemeColorKey& normalKey() const { return normal_.key(); }
        const ThemeColorKey& pressedKey() const { return pressed_.key(); }

        bool operator!=(const StateColors& other) const
        {
            return !(normal_ == other.normal_ && hover_ == other.hover_ && pressed_ == other.pressed_);
        }

    private:
        ColorContainer normal_;
        ColorContainer hover_;
        ColorContainer pressed_;
    };
}
