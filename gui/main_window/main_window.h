#pragma once

#include <QtWidgets/QMainWindow>

namespace Ui
{
    // The program's main window; until its pages exist, a plain window with the product title.
    class MainWindow : public QMainWindow
    {
        Q_OBJECT

    public Q_SLOTS:
        void needActivate() { activate(); }

    public:
        MainWindow(bool hasValidLogin, bool locked, const QString& validOrFirstLogin);

        void initWindow(bool show);
        void activate();
        void prepareToClose() {}
    };
}
