#pragma once

#include <QtCore/QString>

namespace Utils
{
    // A short notice over the main window: centred, its bottom edge bottomOffset above the
    // window's bottom; nothing without a main window.
    void showToastOverMainWindow(const QString& text, int bottomOffset, int lineCount, const QString& accessibleSuffix = {});
    // A notice over the current page (until pages exist, the main window).
    void showToastOverPage(const QString& text, int option, const QString& nameSuffix = {});
    int defaultToastBottomOffset();
}
