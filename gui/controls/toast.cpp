#include "gui/controls/toast.h"

#include "gui/utils/inter_connector.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>

namespace
{
    constexpr int toastLifetimeMs = 4000;

    void showToast(const QString& text, int bottomOffset, const QString& accessibleName)
    {
        QWidget* window = Utils::InterConnector::instance().getMainWindow();
        if (!window)
            return;
        auto toast = new QLabel(text, window);
        toast->setObjectName(QStringLiteral("toast"));
        toast->setAccessibleName(accessibleName);
        toast->setStyleSheet(QStringLiteral("background: #454545; color: white; border-radius: 8px; padding: 8px 16px;"));
        toast->adjustSize();
        toast->move((window->width() - toast->width()) / 2, window->height() - bottomOffset - toast->height());
        toast->show();
        toast->raise();
        QTimer::singleShot(toastLifetimeMs, toast, &QObject::deleteLater);
    }
}

namespace Utils
{
    int defaultToastBottomOffset()
    {
        return 10;
    }

    void showToastOverMainWindow(const QString& text, int bottomOffset, int, const QString& accessibleSuffix)
    {
        showToast(text, bottomOffset, QStringLiteral("AS General toast%1").arg(accessibleSuffix.isEmpty() ? QString() : QLatin1Char(' ') + accessibleSuffix));
    }

    void showToastOverPage(const QString& text, int, const QString& nameSuffix)
    {
        showToast(text, defaultToastBottomOffset(), QStringLiteral("AS General toast%1").arg(nameSuffix.isEmpty() ? QString() : QLatin1Char('_') + nameSuffix));
    }
}
