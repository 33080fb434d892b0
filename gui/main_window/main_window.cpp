#include "gui/main_window/main_window.h"

#include "gui/utils/product_values.h"

#include <QtWidgets/QLabel>

namespace Ui
{
    MainWindow::MainWindow(bool hasValidLogin, bool, const QString& validOrFirstLogin)
    {
        setObjectName(QStringLiteral("MainWindow"));
        setWindowTitle(Utils::appTitle());
        auto label = new QLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setText(hasValidLogin ? validOrFirstLogin : Utils::appTitle());
        label->setStyleSheet(QStringLiteral("font-size: 28px; color: #2b4a6f; background: #f4f6f9;"));
        setCentralWidget(label);
        resize(1000, 680);
    }

    void MainWindow::initWindow(bool show)
    {
        if (show)
            QMainWindow::show();
    }

    void MainWindow::activate()
    {
        showNormal();
        activateWindow();
        raise();
    }
}
