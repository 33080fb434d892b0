#include "gui/styles/style_sheet_container.h"

#include "gui/styles/themes_container.h"
#include "gui/utils/utils.h"

#include <QEvent>

namespace Styling
{
    ArrayStyleSheetGenerator::ArrayStyleSheetGenerator(QString styleTemplate, std::vector<ThemeColorKey> keys)
        : template_(std::move(styleTemplate))
        , keys_(std::move(keys))
    {
    }

    QString ArrayStyleSheetGenerator::generate() const
    {
        auto result = template_;
        for (const auto& key : keys_)
            result = result.arg(getColorHex(key));
        return result;
    }

    MapStyleSheetGenerator::MapStyleSheetGenerator(QString styleTemplate, Placeholders placeholders)
        : template_(std::move(styleTemplate))
        , placeholders_(std::move(placeholders))
    {
    }

    QString MapStyleSheetGenerator::generate() const
    {
        const auto ref = getTheme();
        auto result = template_;
        for (const auto& [placeholder, var] : placeholders_)
            result.replace(placeholder, ref.getColorHex(var));
        return result;
    }

    CombinedStyleSheetGenerator::CombinedStyleSheetGenerator(std::vector<StyleSheetGeneratorPtr> generators)
        : generators_(std::move(generators))
    {
    }

    QString CombinedStyleSheetGenerator::generate() const
    {
        QString result;
        for (const auto& generator : generators_)
            result += generator->generate();
        return result;
    }

    StyleSheetContainer::StyleSheetContainer(QWidget* widget)
        : QObject(widget)
        , widget_(widget)
    {
        auto& themes = getThemesContainer();
        connect(&themes, &ThemesContainer::globalThemeChanged, this, &StyleSheetContainer::markNeedUpdateStyle);
        connect(&themes, &ThemesContainer::colorSchemeChanged, this, &StyleSheetContainer::updateStyle);
        if (widget_)
            widget_->installEventFilter(this);
    }

    StyleSheetContainer::~StyleSheetContainer() = default;

    void StyleSheetContainer::setGenerator(StyleSheetGeneratorPtr generator)
    {
        generator_ = std::move(generator);
        updateStyle();
    }

    void StyleSheetContainer::updateStyle()
    {
        if (!generator_ || !widget_)
            return;
        const auto text = generator_->generate();
        if (applyMode_ == 1)
            Utils::applyStyle(widget_, text);
        else
            widget_->setStyleSheet(text);
    }

    void StyleSheetContainer::markNeedUpdateStyle()
    {
        needUpdate_ = true;
    }

    bool StyleSheetContainer::eventFilter(QObject* watched, QEvent* event)
    {
        if (watched == widget_ && needUpdate_ && (event->type() == QEvent::Show || event->type() == QEvent::UpdateLater))
        {
            updateStyle();
            needUpdate_ = false;
        }
        return false;
    }

    void setStyleSheet(QWidget* widget, StyleSheetGeneratorPtr generator, int applyMode)
    {
        if (!widget)
            return;
        if (widget->findChild<StyleSheetContainer*>(QString(), Qt::FindDirectChildrenOnly))
            return;
        auto container = new StyleSheetContainer(widget);
        container->setApplyMode(applyMode);
        container->setGenerator(std::move(generator));
    }

    StyledWidget::StyledWidget(QWidget* parent)
        : QWidget(parent)
    {
        connect(&getThemesContainer(), &ThemesContainer::globalThemeChanged, this, &StyledWidget::markNeedUpdateBackground);
    }

    void StyledWidget::setDefaultBackground()
    {
        setAutoFillBackground(true);
        setBackgroundKey(ThemeColorKey(StyleVariable::BASE_GLOBALWHITE));
    }

    void StyledWidget::setBackgroundKey(const ThemeColorKey& key)
    {
        backgroundKey_ = key;
        applyBackground();
    }

    void StyledWidget::applyBackground()
    {
        if (backgroundKey_.isValid())
            Utils::setBackgroundColor(this, getColor(backgroundKey_));
    }

    void StyledWidget::markNeedUpdateBackground()
    {
        if (!isVisible())
        {
            needUpdate_ = true;
            return;
        }
        applyBackground();
    }

    bool StyledWidget::event(QEvent* event)
    {
        // A widget hidden during a theme change restyles before it is seen again.
        if ((event->type() == QEvent::UpdateLater || event->type() == QEvent::Show) && needUpdate_)
        {
            applyBackground();
            needUpdate_ = false;
        }
        return QWidget::event(event);
    }

    StateColors::StateColors(StyleVariable normal, StyleVariable hover, StyleVariable pressed)
        : normal_(ThemeColorKey(normal))
        , hover_(ThemeColorKey(hover))
        , pressed_(ThemeColorKey(pressed))
    {
    }
}
