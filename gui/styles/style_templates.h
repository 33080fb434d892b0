#pragma once
// The catalogue of the standard controls' style sheets: texts, and generators that follow the
// theme. Lengths are in "dip"; fonts are placeholders the style applier fills.

#include "gui/styles/style_sheet_container.h"

#include <QString>

namespace Styling
{
    StyleSheetGeneratorPtr getComboBoxStyle();
    QString getFileWidgetStyle();
    QString makeContextMenuStyle(int itemHeight, int paddingLeft, int paddingRight, int iconPadding, const QString& arrowPath);
    StyleSheetGeneratorPtr getContextMenuStyle(int itemHeight, int paddingLeft, int paddingRight, int iconPadding);
    StyleSheetGeneratorPtr getCallContextMenuStyle(int itemHeight, int paddingLeft, int paddingRight, int iconPadding);
    StyleSheetGeneratorPtr getFlatMenuStyle(StyleVariable border);
    QString getTransparentButtonsStyle();
    QString getLineEditTemplate();
    StyleSheetGeneratorPtr getLoginPageStyle();
    StyleSheetGeneratorPtr getTreeViewStyle();
    StyleSheetGeneratorPtr getScrollbarStyle(int width, int margin, bool darkHandle);
    QString getTextBrowserBorderTemplate();
    QString getWindowIconStyle();
    QString getThinScrollbarStyle();
}
