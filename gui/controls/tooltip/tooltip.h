#pragma once
// The shared text tooltip: one top-level label shown above (or below) a target rectangle.

#include <QRect>
#include <QSize>

class QWidget;

namespace Data
{
    class FString;
}

namespace Tooltip
{
    // Shows the text for the target rectangle (global coordinates): above it, below when there
    // is no room. An empty maximum size means unlimited width and 260 scaled pixels of height.
    // Style 1 is the alternative look with dark text. A different id hides the previous tooltip.
    bool show(const Data::FString& text, const QRect& target, const QSize& maxSize = {}, int style = 0, int id = 0);

    // Hides the shared tooltip.
    void hide();

    // Marks the tooltip as shown for a keyboard-focused widget; while marked it stays visible
    // when the pointer is outside its target.
    void setForFocusedWidget(bool focused);
    bool isForFocusedWidget();

    // The shared tooltip widget, or null before the first showing.
    QWidget* sharedWidget();
}
