#pragma once

#include <QtWidgets/QMainWindow>

class QDBusVariant;
class QLabel;
class QStackedWidget;

namespace Ui
{
    class LoginPage;

    // The program's main window: the login page while no account is signed in, otherwise the
    // application page (until its real pages exist, a plain page that says who is signed in).
    class MainWindow : public QMainWindow
    {
        Q_OBJECT

    public Q_SLOTS:
        void needActivate() { activate(); }
        void showLoginPage(bool _isAuthError);
        void showAppsOrPin();

    private Q_SLOTS:
        void onDesktopSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

    public:
        MainWindow(bool hasValidLogin, bool locked, const QString& validOrFirstLogin);

        void initWindow(bool show);
        void activate();
        void prepareToClose() {}

        LoginPage* loginPage() const { return loginPage_; }
        bool isLoginPageShown() const;
        QString signedInText() const;

    private:
        void updateSignedIn();

        QStackedWidget* pages_;
        LoginPage* loginPage_;
        QLabel* appPage_;
        QString login_;
    };
}
