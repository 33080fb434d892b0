#include "gui/styles/style_templates.h"

#include "gui/styles/themes_container.h"

namespace Styling
{
    namespace
    {
        const QString comboBoxTemplate = QStringLiteral(
            "QComboBox{background-color: %1;border-bottom: 1px solid %5;min-height: 24dip;margin-bottom: 8dip;height: 26dip;color: %5}"
            "QComboBox::on{background-color: %1;border-bottom: 1px solid %5;margin-bottom: 8dip;color: %5}"
            "QComboBox::drop-down {border: 0px;}"
            "QComboBox QAbstractItemView {border: 2px solid %2;background-color: %1;color: %4;selection-background-color: %3;selection-color: %4;outline: none;}"
            "QComboBox::down-arrow{image: url(:/controls/arrow_a_100);border: 0px;outline: none;width: 12dip;height: 8dip; }");

        const QString fileWidgetTemplate = QStringLiteral(
            "QWidget[fileWidget=\"true\"]{background-color: transparent;border-radius: 8dip;border-style: none;padding-left: 15dip;"
            "padding-right: 15dip;padding-top: 12dip;padding-bottom: 10dip;}QPushButton#successImage{outline: none;}");

        const QString menuTemplate = QStringLiteral(
            "QMenu{background-color: %BACKGROUND%;border: 1px solid %BORDER_COLOR%;padding-top: 4dip;padding-bottom: 4dip;border-radius: 0;}"
            "QMenu::item{background-color: %BACKGROUND%;height: %ITEM_HEIGHT%;padding-left: %PADDING_LEFT%;padding-right: %PADDING_RIGHT%;color: %FONT_COLOR%;}"
            "QMenu::item:selected{background-color: %BACKGROUND_SELECTED%;}"
            "QMenu::item:disabled{background-color: %BACKGROUND%;color: %FONT_DISABLED_COLOR%;}"
            "QMenu::item:disabled:selected{background-color: %BACKGROUND%;color: %FONT_DISABLED_COLOR%;}"
            "QMenu::icon{padding-left: %ICON_PADDING%;}"
            "QMenu::separator{background-color: %SEPARATOR%;height: 1dip;margin-top: 4dip;margin-bottom: 4dip;}"
            "QMenu::right-arrow{image: url(%ARROW_URL%);padding-right: 16dip;height: 20dip;width: 20dip;}");

        const QString flatMenuTemplate = QStringLiteral(
            "QMenu {background-color: %1;border: 2px solid %2;}QMenu::item { background: transparent;height: 28dip;padding-left: 20dip;"
            "padding-right: 64dip;padding-top: 4dip;padding-bottom: 4dip;color: %4;}QMenu::item:selected { background: %3; }");

        const QString transparentButtonsTemplate = QStringLiteral(
            "QWidget{background-color: transparent;border: none;}QPushButton{font-size: 15dip;}"
            "QPushButton::menu-indicator{image: url(:/controls/arrow_a_100);width: 12dip;height: 8dip;subcontrol-origin: padding;subcontrol-position: center right;}");

        const QString lineEditTemplate = QStringLiteral(
            "QLineEdit {min-height: %HEIGHT%dip; max-height: %HEIGHT%dip;background-color: %BACKGROUND%;border-style: none;"
            "border-bottom-color: %BORDER_COLOR%;border-bottom-width: 1dip;border-bottom-style: solid; }");

        const QString lineEditFocusTemplate = QStringLiteral(
            "QLineEdit:focus {min-height: %HEIGHT%dip; max-height: %HEIGHT%dip;background-color: %BACKGROUND_FOCUS%;border-style: none;"
            "border-bottom-color: %BORDER_COLOR_FOCUS%;border-bottom-width: 1dip;border-bottom-style: solid;}");

        const QString loginPageTemplate = QStringLiteral(
            "Ui--LoginPage{background-color: %1;color: %2;}QLabel#hint{color: %2;}QWidget#mainWidget{background-color: transparent;}"
            "QWidget#errorWidget{min-height: 30dip;}");

        const QString treeViewTemplate = QStringLiteral("QTreeView { background: %1; color: %2;}");

        const QString scrollbarTemplate = QStringLiteral(
            "QScrollBar:vertical{background-color: %3;width: %2dip;margin-top: %1dip;margin-bottom: %1dip;margin-right: %1dip;}"
            "QScrollBar:horizontal{background-color: %3;height: %2dip;margin-bottom: %1dip;margin-right: %1dip;margin-left: %1dip; }"
            "QScrollBar:hover:vertical{background-color: %3;margin-top: %1dip;margin-bottom: %1dip;margin-right: %1dip; }"
            "QScrollBar:hover:horizontal{background-color: %3;margin-bottom: %1dip;margin-right: %1dip;margin-left: %1dip; }"
            "QScrollBar::handle:vertical{background-color: %4;min-height: 50dip; }"
            "QScrollBar::handle:horizontal{background-color: %4;min-width: 50dip; }"
            "QScrollBar::handle:hover:vertical{background-color: %5;min-height: 50dip; }"
            "QScrollBar::handle:hover:horizontal{background-color: %5;min-width: 50dip; }"
            "QScrollBar::add-line, QScrollBar::sub-line{background-color: transparent; }"
            "QScrollBar::sub-page, QScrollBar::add-page{background: none; }");

        const QString smilesMenuTemplate = QStringLiteral(
            "Ui--Smiles--AddButton{padding : 0;margin : 0;}Ui--Smiles--TabButton{padding : 0;margin : 0;border: none;}"
            "Ui--Smiles--Toolbar{padding : 0;margin : 0;background-color: %1;border-color: %2;border-width: 1dip;border-style: solid;"
            "border-right: none;border-left: none;border-top: none;}Ui--Smiles--Toolbar#smiles_cat_selector{border-bottom: none;}"
            "QWidget#scroll_area_widget{background-color: %1;}QTableView{background-color: %1;border: none; }"
            "QScrollArea{border: none;background-color: %1;}Ui--Smiles--SmilesMenu{background-color: %1;}");

        const QString stickerPacksTemplate = QStringLiteral(
            "QScrollArea{border-width: 1dip;border-style: solid;border-color: %1;border-left: none;border-right: none;}"
            "QLabel#loading_state{font-size: 14dip;font-family: %FONT_FAMILY_MEDIUM%;font-weight: %FONT_WEIGHT_MEDIUM%;color: %2;}"
            "QWidget#scroll_area_widget{background-color: %3;border: none;}Ui--PackWidget{background-color: %3;border: none;}"
            "Ui--StickerPackInfo{background-color: %3;border: none;}");

        const QString textEditBoxTemplate = QStringLiteral(
            "Ui--TextEditBox {background-color: transparent;border-style: none;border-bottom-color: %BORDER_COLOR%;border-bottom-width: 1dip;"
            "border-bottom-style: solid;}Ui--TextEditBox:focus {background-color: transparent;border-style: none;"
            "border-bottom-color: %BORDER_FOCUS_COLOR%;border-bottom-width: 1dip;border-bottom-style: solid; }");

        const QString textBrowserBorderTemplate = QStringLiteral(
            "QTextBrowser {background-color: transparent;border-style: none;border-bottom-color: %BORDER_COLOR%;border-bottom-width: 1dip;"
            "border-bottom-style: solid;}QTextBrowser:focus {background-color: transparent;border-style: none;"
            "border-bottom-color: %BORDER_FOCUS_COLOR%;border-bottom-width: 1dip;border-bottom-style: solid; }");

        const QString sizedTextBrowserTemplate = QStringLiteral(
            "QTextBrowser {min-height: %HEIGHT%dip; max-height: %HEIGHT%dip;background-color: %BACKGROUND%;border-style: none;"
            "border-bottom-color: %BORDER_COLOR%;border-bottom-width: 1dip;border-bottom-style: solid; }"
            "QTextBrowser:focus {min-height: %HEIGHT%dip; max-height: %HEIGHT%dip;background-color: %BACKGROUND_FOCUS%;border-style: none;"
            "border-bottom-color: %BORDER_COLOR_FOCUS%;border-bottom-width: 1dip;border-bottom-style: solid;}");

        const QString unsizedTextBrowserTemplate = QStringLiteral(
            "QTextBrowser {background-color: %BACKGROUND%;border-style: none;border-bottom-color: %BORDER_COLOR%;border-bottom-width: 1dip;"
            "border-bottom-style: solid; }QTextBrowser:focus {background-color: %BACKGROUND_FOCUS%;border-style: none;"
            "border-bottom-color: %BORDER_COLOR_FOCUS%;border-bottom-width: 1dip;border-bottom-style: solid;}");

        const QString windowIconTemplate =
            QStringLiteral("QLabel#windowIcon{margin-top: 6dip;margin-bottom: 6dip;margin-left: 12dip;width: 16dip;height: 16dip;}");

        const QString thinScrollbarTemplate = QStringLiteral(
            "            QScrollBar:vertical            {                width: 4dip;                margin-top: 0px;"
            "                margin-bottom: 0px;                margin-right: 0px;            }");

        StyleSheetGeneratorPtr arrayGenerator(const QString& text, std::initializer_list<StyleVariable> vars)
        {
            std::vector<ThemeColorKey> keys;
            keys.reserve(vars.size());
            for (const auto var : vars)
                keys.emplace_back(var);
            return std::make_unique<ArrayStyleSheetGenerator>(text, std::move(keys));
        }

        StyleSheetGeneratorPtr menuGenerator(const QString& text, StyleVariable background, StyleVariable selected, StyleVariable border,
                                             StyleVariable separator, StyleVariable font, StyleVariable disabled)
        {
            return std::make_unique<MapStyleSheetGenerator>(text, MapStyleSheetGenerator::Placeholders{
                                                                      { QStringLiteral("%BACKGROUND%"), background },
                                                                      { QStringLiteral("%BACKGROUND_SELECTED%"), selected },
                                                                      { QStringLiteral("%BORDER_COLOR%"), border },
                                                                      { QStringLiteral("%SEPARATOR%"), separator },
                                                                      { QStringLiteral("%FONT_COLOR%"), font },
                                                                      { QStringLiteral("%FONT_DISABLED_COLOR%"), disabled } });
        }

        void fillInputColors(QString& text, const ThemeRef& ref, bool error)
        {
            text.replace(QStringLiteral("%BORDER_COLOR%"), ref.getColorHex(error ? StyleVariable::SECONDARY_ATTENTION : StyleVariable::BASE_BRIGHT));
            text.replace(QStringLiteral("%BORDER_COLOR_FOCUS%"), ref.getColorHex(error ? StyleVariable::SECONDARY_ATTENTION : StyleVariable::PRIMARY));
            text.replace(QStringLiteral("%BACKGROUND%"), QStringLiteral("transparent"));
            text.replace(QStringLiteral("%BACKGROUND_FOCUS%"), QStringLiteral("transparent"));
            text.replace(QStringLiteral("%FONT_COLOR%"), ref.getColorHex(StyleVariable::BASE_PRIMARY));
            text.replace(QStringLiteral("%FONT_COLOR_FOCUS%"), ref.getColorHex(StyleVariable::TEXT_SOLID));
        }
    }

    StyleSheetGeneratorPtr getComboBoxStyle()
    {
        return arrayGenerator(comboBoxTemplate, { StyleVariable::BASE_GLOBALWHITE, StyleVariable::BASE_BRIGHT, StyleVariable::BASE_BRIGHT_INVERSE,
                                                  StyleVariable::TEXT_SOLID, StyleVariable::BASE_PRIMARY });
    }

    QString getFileWidgetStyle() { return fileWidgetTemplate; }

    QString makeContextMenuStyle(int itemHeight, int paddingLeft, int paddingRight, int iconPadding, const QString& arrowPath)
    {
        auto text = menuTemplate;
        text.replace(QStringLiteral("%ITEM_HEIGHT%"), QString::number(itemHeight));
        text.replace(QStringLiteral("%PADDING_LEFT%"), QString::number(paddingLeft));
        text.replace(QStringLiteral("%PADDING_RIGHT%"), QString::number(paddingRight));
        text.replace(QStringLiteral("%ICON_PADDING%"), QString::number(iconPadding));
        text.replace(QStringLiteral("%ARROW_URL%"), arrowPath);
        return text;
    }

    StyleSheetGeneratorPtr getContextMenuStyle(int itemHeight, int paddingLeft, int paddingRight, int iconPadding)
    {
        const auto arrow = getThemesContainer().isDarkTheme() ? QStringLiteral(":/context_menu/cascade_arrow_100_dark")
                                                              : QStringLiteral(":/context_menu/cascade_arrow_100");
        return menuGenerator(makeContextMenuStyle(itemHeight, paddingLeft, paddingRight, iconPadding, arrow), StyleVariable::BASE_GLOBALWHITE,
                             StyleVariable::BASE_BRIGHT_INVERSE, StyleVariable::BASE_BRIGHT_INVERSE, StyleVariable::BASE_BRIGHT,
                             StyleVariable::TEXT_SOLID, StyleVariable::BASE_TERTIARY);
    }

    StyleSheetGeneratorPtr getCallContextMenuStyle(int itemHeight, int paddingLeft, int paddingRight, int iconPadding)
    {
        return menuGenerator(makeContextMenuStyle(itemHeight, paddingLeft, paddingRight, iconPadding, QStringLiteral(":/context_menu/cascade_arrow_100_dark")),
                             StyleVariable::BACKGROUND_CALL_TOOLTIP, StyleVariable::BACKGROUND_CONTEXT_MENU_HOVER_THEMED,
                             StyleVariable::BASE_GLOBALWHITE_PERMANENT_HOVER, StyleVariable::STROKE_CALL, StyleVariable::TEXT_SOLID_PERMANENT,
                             StyleVariable::ICON_CONTEXT_MENU_THEMED);
    }

    StyleSheetGeneratorPtr getFlatMenuStyle(StyleVariable border)
    {
        return arrayGenerator(flatMenuTemplate, { StyleVariable::BASE_GLOBALWHITE, border, StyleVariable::BASE_BRIGHT_INVERSE, StyleVariable::TEXT_SOLID });
    }

    QString getTransparentButtonsStyle() { return transparentButtonsTemplate; }

    QString ThemeRef::getLineEditStyle(bool error, int height, StyleVariable border, double borderAlpha) const
    {
        auto text = lineEditTemplate + lineEditFocusTemplate;
        text.replace(QStringLiteral("%BORDER_COLOR%"), error ? getColorHex(StyleVariable::SECONDARY_ATTENTION) : getColorHex(border, borderAlpha));
        text.replace(QStringLiteral("%BORDER_COLOR_FOCUS%"), getColorHex(error ? StyleVariable::SECONDARY_ATTENTION : StyleVariable::PRIMARY));
        text.replace(QStringLiteral("%BACKGROUND%"), QStringLiteral("transparent"));
        text.replace(QStringLiteral("%BACKGROUND_FOCUS%"), QStringLiteral("transparent"));
        text.replace(QStringLiteral("%FONT_COLOR%"), getColorHex(StyleVariable::BASE_PRIMARY));
        text.replace(QStringLiteral("%FONT_COLOR_FOCUS%"), getColorHex(StyleVariable::TEXT_SOLID));
        text.replace(QStringLiteral("%HEIGHT%"), QString::number(height));
        return text;
    }

    QString ThemeRef::getLineEditCustomStyle(StyleVariable focusBorder, StyleVariable border, int height) const
    {
        auto colorOf = [this](StyleVariable var) { return var == StyleVariable::INVALID ? QStringLiteral("transparent") : getColorHex(var); };
        auto text = lineEditTemplate + lineEditFocusTemplate;
        text.replace(QStringLiteral("%BORDER_COLOR%"), colorOf(border));
        text.replace(QStringLiteral("%BORDER_COLOR_FOCUS%"), colorOf(focusBorder));
        text.replace(QStringLiteral("%BACKGROUND%"), QStringLiteral("transparent"));
        text.replace(QStringLiteral("%BACKGROUND_FOCUS%"), QStringLiteral("transparent"));
        text.replace(QStringLiteral("%HEIGHT%"), QString::number(height));
        return text;
    }

    QString ThemeRef::getLineEditPlainStyle(int height, StyleVariable border, double borderAlpha) const
    {
        auto text = lineEditTemplate;
        text.replace(QStringLiteral("%BACKGROUND%"), QStringLiteral("transparent"));
        text.replace(QStringLiteral("%BORDER_COLOR%"), getColorHex(border, borderAlpha));
        text.replace(QStringLiteral("%HEIGHT%"), QString::number(height));
        return text;
    }

    QString getLineEditTemplate() { return lineEditTemplate; }

    StyleSheetGeneratorPtr getLoginPageStyle()
    {
        return arrayGenerator(loginPageTemplate, { StyleVariable::BASE_GLOBALWHITE, StyleVariable::TEXT_SOLID });
    }

    StyleSheetGeneratorPtr getTreeViewStyle()
    {
        std::vector<StyleSheetGeneratorPtr> parts;
        parts.push_back(getScrollbarStyle(8, 4, false));
        parts.push_back(arrayGenerator(treeViewTemplate, { StyleVariable::BASE_GLOBALWHITE, StyleVariable::TEXT_SOLID }));
        return std::make_unique<CombinedStyleSheetGenerator>(std::move(parts));
    }

    StyleSheetGeneratorPtr getScrollbarStyle(int width, int margin, bool darkHandle)
    {
        const auto text = scrollbarTemplate.arg(margin).arg(width);
        return arrayGenerator(text, { StyleVariable::GHOST_LIGHT_INVERSE,
                                      darkHandle ? StyleVariable::DARK_BASE_TERTIARY : StyleVariable::GHOST_SECONDARY_INVERSE,
                                      darkHandle ? StyleVariable::DARK_BASE_TERTIARY : StyleVariable::GHOST_SECONDARY_INVERSE_HOVER });
    }

    QString ThemeRef::getSmilesMenuStyle() const
    {
        return smilesMenuTemplate.arg(getColorHex(StyleVariable::BASE_GLOBALWHITE), getColorHex(StyleVariable::BASE_BRIGHT_INVERSE));
    }

    QString ThemeRef::getStickerPacksStyle() const
    {
        return stickerPacksTemplate.arg(getColorHex(StyleVariable::BASE_GLOBALWHITE), getColorHex(StyleVariable::BASE_SECONDARY),
                                        getColorHex(StyleVariable::BASE_GLOBALWHITE));
    }

    QString ThemeRef::getErrorBorderStyle() const
    {
        auto text = textBrowserBorderTemplate;
        text.replace(QStringLiteral("%BORDER_COLOR%"), getColorHex(StyleVariable::SECONDARY_ATTENTION));
        text.replace(QStringLiteral("%BORDER_FOCUS_COLOR%"), getColorHex(StyleVariable::SECONDARY_ATTENTION));
        return text;
    }

    QString ThemeRef::getTextEditBoxStyle() const
    {
        auto text = textEditBoxTemplate;
        text.replace(QStringLiteral("%BORDER_COLOR%"), getColorHex(StyleVariable::BASE_BRIGHT));
        text.replace(QStringLiteral("%BORDER_FOCUS_COLOR%"), getColorHex(StyleVariable::PRIMARY));
        return text;
    }

    QString ThemeRef::getBorderStyle(bool active, StyleVariable border) const
    {
        auto text = textBrowserBorderTemplate;
        text.replace(QStringLiteral("%BORDER_COLOR%"), getColorHex(active ? border : StyleVariable::BASE_GLOBALWHITE));
        text.replace(QStringLiteral("%BORDER_FOCUS_COLOR%"), getColorHex(active ? StyleVariable::PRIMARY : StyleVariable::BASE_GLOBALWHITE));
        return text;
    }

    QString getTextBrowserBorderTemplate() { return textBrowserBorderTemplate; }

    QString ThemeRef::getTextBrowserStyle(bool error, int height) const
    {
        auto text = sizedTextBrowserTemplate;
        fillInputColors(text, *this, error);
        text.replace(QStringLiteral("%HEIGHT%"), QString::number(height));
        return text;
    }

    QString ThemeRef::getTextBrowserStyle(bool error) const
    {
        auto text = unsizedTextBrowserTemplate;
        fillInputColors(text, *this, error);
        return text;
    }

    QString getWindowIconStyle() { return windowIconTemplate; }
    QString getThinScrollbarStyle() { return thinScrollbarTemplate; }
}
