#pragma once

#include <QtWidgets/QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui
{
    // The page the main window shows while no account is signed in: sign-in with a corporate
    // e-mail address in two steps, first the address, then the password or one-time code. It
    // reaches the core only through named messages.
    class LoginPage : public QWidget
    {
        Q_OBJECT

    Q_SIGNALS:
        void loggedIn();

    public Q_SLOTS:
        void nextPage();
        void loginResult(int64_t _seq, int _result);
        void authError(int _result);
        void onUrlConfigError(int _error);
        void switchLoginType();

    public:
        explicit LoginPage(QWidget* _parent = nullptr);

        // 0 the e-mail step, 1 the password step.
        int loginType() const { return loginType_.value_or(0); }
        // The login as entered, without the configuration host after a "#".
        QString enteredLogin() const;

    protected:
        void keyPressEvent(QKeyEvent* _event) override;

    private:
        void applyThemedStyle();
        void updateBackIcon();
        void setLoginType(int _type);
        void updateNextButton();
        void sendLoginRequest();
        void applyLoginResult(int _code);
        void setErrorText(int _code);
        void setErrorMessage(const QString& _text);
        void clearErrors();
        void focusInput();
        void completeLogin();
        void saveKeepLoggedIn(bool _keep);
        void askHostname();
        QString login() const;

        QLabel* titleLabel_;
        QLabel* entryHint_;
        QLineEdit* uinInput_;
        QLineEdit* passwordInput_;
        QCheckBox* keepLogged_;
        QLabel* errorLabel_;
        QPushButton* nextButton_;
        QPushButton* changePageButton_;

        qint64 loginSeq_ = 0;
        std::optional<int> loginType_;
        bool gdprAccepted_ = false;
        bool userAgreementAccepted_ = false;
        bool authViaGost_ = false;
    };
}
