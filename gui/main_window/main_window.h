#pragma once

#include "common/text/formatted_text.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMainWindow>

#include <map>

class QAction;
class QDBusVariant;
class QLabel;
class QStackedWidget;

namespace Ui
{
    class LoginPage;
    class TextEditEx;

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

        using FormatActions = std::map<core::data::format_type, QPointer<QAction>>;
        // The format actions that every rich text edit shares, by format type.
        FormatActions getFormatActions() const { return formatActions_; }
        // With set, the edit becomes the target of the format actions and sets their states;
        // without, the edit stops being the target and the actions are disabled.
        void setFormatTarget(TextEditEx* edit, bool set);

    private:
        void updateSignedIn();
        void makeFormatActions();

        QStackedWidget* pages_;
        LoginPage* loginPage_;
        QLabel* appPage_;
        QString login_;
        FormatActions formatActions_;
        QPointer<TextEditEx> formatTarget_;
    };
}
