#include "gui/main_window/login_page.h"

#include "gui/styles/fonts.h"
#include "gui/styles/style_templates.h"
#include "gui/utils/utils.h"
#include "gui/utils/styled_pixmap.h"
#include "gui/styles/themes_container.h"

#include "common/config/configuration.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"
#include "gui/gui_settings.h"

#include <algorithm>

#include <QtGui/QIcon>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Ui
{
    namespace
    {
        QString loginText(const char* _text, const char* _context = "login_page")
        {
            return QCoreApplication::translate(_context, _text);
        }

        constexpr int fieldWidth = 300;
    }

    LoginPage::LoginPage(QWidget* _parent)
        : QWidget(_parent)
    {
        setObjectName(QStringLiteral("LoginPage"));
        setAttribute(Qt::WA_StyledBackground);
        applyThemedStyle();

        changePageButton_ = new QPushButton(this);
        changePageButton_->setObjectName(QStringLiteral("changePageButton"));
        changePageButton_->setFocusPolicy(Qt::NoFocus);
        changePageButton_->setFlat(true);
        connect(changePageButton_, &QPushButton::clicked, this, &LoginPage::switchLoginType);
        updateBackIcon();
        connect(&Styling::getThemesContainer(), &Styling::ThemesContainer::globalThemeChanged, this, &LoginPage::updateBackIcon);

        titleLabel_ = new QLabel(this);
        titleLabel_->setObjectName(QStringLiteral("hint"));
        titleLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        titleLabel_->setFixedWidth(fieldWidth);
        titleLabel_->setFont(Fonts::appFontScaled(23, Fonts::FontWeight::SemiBold));

        entryHint_ = new QLabel(this);
        entryHint_->setObjectName(QStringLiteral("entryHint"));
        entryHint_->setAlignment(Qt::AlignHCenter);
        entryHint_->setWordWrap(true);
        entryHint_->setFixedWidth(fieldWidth);

        uinInput_ = new QLineEdit(this);
        uinInput_->setObjectName(QStringLiteral("uinInput"));
        uinInput_->setPlaceholderText(loginText("Login"));
        uinInput_->setFixedWidth(fieldWidth);
        uinInput_->setText(get_gui_settings()->getValue<QString>("login_page_last_entered_uin", QString()));

        passwordInput_ = new QLineEdit(this);
        passwordInput_->setObjectName(QStringLiteral("passwordInput"));
        passwordInput_->setPlaceholderText(loginText("Password"));
        passwordInput_->setEchoMode(QLineEdit::Password);
        passwordInput_->setFixedWidth(fieldWidth);

        keepLogged_ = new QCheckBox(loginText("Keep me signed in"), this);
        keepLogged_->setObjectName(QStringLiteral("keepLogged"));
        keepLogged_->setFixedWidth(fieldWidth);
        keepLogged_->setChecked(get_gui_settings()->getValue<bool>("keep_logged_in", true));

        errorLabel_ = new QLabel(this);
        errorLabel_->setObjectName(QStringLiteral("errorLabel"));
        errorLabel_->setAlignment(Qt::AlignHCenter);
        errorLabel_->setWordWrap(true);
        errorLabel_->setFixedWidth(fieldWidth);
        errorLabel_->setMinimumHeight(24);
        errorLabel_->setFont(Fonts::appFontScaled(15));
        errorLabel_->hide();

        nextButton_ = new QPushButton(loginText("Sign in"), this);
        nextButton_->setObjectName(QStringLiteral("nextButton"));
        nextButton_->setMinimumHeight(40);
        nextButton_->setCursor(Qt::PointingHandCursor);
        nextButton_->setAutoDefault(false);
        nextButton_->setDefault(false);

        auto topBar = new QHBoxLayout();
        topBar->setContentsMargins(20, 12, 12, 0);
        topBar->addWidget(changePageButton_);
        topBar->addStretch();

        auto column = new QVBoxLayout();
        column->setSpacing(0);
        column->addWidget(titleLabel_, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        column->addWidget(entryHint_, 0, Qt::AlignHCenter);
        column->addSpacing(17);
        column->addWidget(uinInput_, 0, Qt::AlignHCenter);
        column->addSpacing(6);
        column->addWidget(passwordInput_, 0, Qt::AlignHCenter);
        column->addSpacing(5);
        column->addWidget(errorLabel_, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        column->addWidget(keepLogged_, 0, Qt::AlignHCenter);
        column->addSpacing(28);
        column->addWidget(nextButton_, 0, Qt::AlignHCenter);

        auto root = new QVBoxLayout(this);
        root->setContentsMargins(0, 0, 0, 0);
        root->addLayout(topBar);
        root->addStretch();
        root->addLayout(column);
        root->addStretch();

        connect(nextButton_, &QPushButton::clicked, this, &LoginPage::nextPage);
        connect(uinInput_, &QLineEdit::textChanged, this, &LoginPage::clearErrors);
        connect(passwordInput_, &QLineEdit::textEdited, this, [this](const QString& _text)
        {
            // The password field takes no spaces: each one typed is removed at once.
            if (_text.contains(QLatin1Char(' ')))
            {
                const int cursor = passwordInput_->cursorPosition();
                QString filtered = _text;
                filtered.remove(QLatin1Char(' '));
                passwordInput_->setText(filtered);
                passwordInput_->setCursorPosition(std::min(cursor, int(filtered.size())));
            }
            clearErrors();
        });
        connect(passwordInput_, &QLineEdit::textChanged, this, &LoginPage::updateNextButton);
        connect(keepLogged_, &QCheckBox::toggled, this, &LoginPage::saveKeepLoggedIn);

        if (auto dispatcher = GetDispatcher())
        {
            connect(dispatcher, &core_dispatcher::loginResult, this, &LoginPage::loginResult, Qt::DirectConnection);
            connect(dispatcher, &core_dispatcher::externalUrlConfigUpdated, this, &LoginPage::onUrlConfigError);
            connect(dispatcher, &core_dispatcher::guiSettings, this, [this]()
            {
                uinInput_->setText(get_gui_settings()->getValue<QString>("login_page_last_entered_uin", QString()));
            });
        }

        setLoginType(0);
    }

    // The page's look follows the theme: its own colours, the inputs' underline, the error text
    // and the primary button are generated from the current theme's roles.
    void LoginPage::applyThemedStyle()
    {
        using Styling::StyleVariable;
        static const QString controls = QStringLiteral(
            "QLabel#entryHint{color: %1; font-size: 15dip;}"
            "QLabel#errorLabel{color: %2;}"
            "QLineEdit{font-size: 18dip; color: %3; background-color: transparent; border-style: none;"
            "border-bottom-color: %4; border-bottom-width: 1dip; border-bottom-style: solid; min-height: 40dip;}"
            "QLineEdit:focus{border-bottom-color: %5;}"
            "QCheckBox{font-size: 15dip; color: %3; spacing: 8dip;}"
            "QCheckBox::indicator{width: 14dip; height: 14dip; border-radius: 3dip; border: 2dip solid %1; background-color: transparent;}"
            "QCheckBox::indicator:checked{border: 2dip solid %5; background-color: %5; image: url(:/controls/check_mark);}"
            "QPushButton#nextButton{font-size: 16dip; font-weight: %FONT_WEIGHT_MEDIUM%; color: %6; background-color: %5;"
            "border: none; border-radius: 20dip; min-width: 200dip; min-height: 40dip;}"
            "QPushButton#nextButton:hover{background-color: %7;}"
            "QPushButton#nextButton:pressed{background-color: %8;}"
            "QPushButton#nextButton:disabled{background-color: %9; color: %1;}"
            "QPushButton#changePageButton{font-size: 22dip; color: %5; background-color: transparent; border: none;}");
        std::vector<Styling::StyleSheetGeneratorPtr> parts;
        parts.push_back(Styling::getLoginPageStyle());
        parts.push_back(std::make_unique<Styling::ArrayStyleSheetGenerator>(
            controls, std::vector<Styling::ThemeColorKey>{
                          Styling::ThemeColorKey(StyleVariable::BASE_PRIMARY), Styling::ThemeColorKey(StyleVariable::SECONDARY_ATTENTION),
                          Styling::ThemeColorKey(StyleVariable::TEXT_SOLID), Styling::ThemeColorKey(StyleVariable::BASE_BRIGHT),
                          Styling::ThemeColorKey(StyleVariable::PRIMARY), Styling::ThemeColorKey(StyleVariable::PRIMARY_INVERSE),
                          Styling::ThemeColorKey(StyleVariable::PRIMARY_HOVER), Styling::ThemeColorKey(StyleVariable::PRIMARY_ACTIVE),
                          Styling::ThemeColorKey(StyleVariable::BASE_BRIGHT) }));
        Styling::setStyleSheet(this, std::make_unique<Styling::CombinedStyleSheetGenerator>(std::move(parts)));
    }

    // The back arrow is our own icon in the theme's primary colour, drawn again for a new theme.
    void LoginPage::updateBackIcon()
    {
        const QSize size = Utils::scaleValue(QSize(24, 24));
        changePageButton_->setIcon(QIcon(Utils::renderSvg(QStringLiteral(":/controls/back_arrow"), size,
                                                          Styling::getColor(Styling::StyleVariable::PRIMARY))));
        changePageButton_->setIconSize(size);
    }

    QString LoginPage::login() const
    {
        return uinInput_->text().trimmed().toLower();
    }

    QString LoginPage::enteredLogin() const
    {
        return login().section(QLatin1Char('#'), 0, 0);
    }

    void LoginPage::setLoginType(int _type)
    {
        loginType_ = _type;
        uinInput_->setVisible(_type != 1);
        passwordInput_->setVisible(_type == 1);
        passwordInput_->clear();
        keepLogged_->setVisible(_type != 1);

        if (_type == 1)
        {
            titleLabel_->setText(loginText("Enter password"));
            // The address as the user knows it, without the configuration host typed after "#".
            entryHint_->setText(loginText("Enter one-time password sent to email") + QLatin1Char(' ') + enteredLogin());
            changePageButton_->show();
        }
        else
        {
            titleLabel_->setText(loginText("Enter\ncorporate email"));
            entryHint_->clear();
            changePageButton_->hide();
        }
        entryHint_->setVisible(!entryHint_->text().isEmpty());
        // The hint grows to the lines its text needs.
        entryHint_->setFixedHeight(std::max(0, entryHint_->heightForWidth(fieldWidth)));
        focusInput();
        updateNextButton();
    }

    void LoginPage::focusInput()
    {
        if (uinInput_->isVisible() && uinInput_->text().isEmpty())
            uinInput_->setFocus();
        else if (passwordInput_->isVisible())
            passwordInput_->setFocus();
        else
            uinInput_->setFocus();
    }

    void LoginPage::updateNextButton()
    {
        const bool enabled = !uinInput_->text().isEmpty() && (loginType() != 1 || !passwordInput_->text().isEmpty());
        nextButton_->setEnabled(enabled);
        nextButton_->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void LoginPage::clearErrors()
    {
        errorLabel_->hide();
        errorLabel_->setMinimumHeight(24);
        updateNextButton();
    }

    void LoginPage::saveKeepLoggedIn(bool _keep)
    {
        auto settings = get_gui_settings();
        if (settings->getValue<bool>("keep_logged_in", true) != _keep)
            settings->setValue<bool>(QStringLiteral("keep_logged_in"), _keep);
    }

    void LoginPage::nextPage()
    {
        saveKeepLoggedIn(keepLogged_->isChecked());
        setEnabled(true);
        setFocus();
        clearErrors();
        sendLoginRequest();
    }

    void LoginPage::sendLoginRequest()
    {
        auto dispatcher = GetDispatcher();
        if (!dispatcher)
            return;
        gui_coll_helper collection(dispatcher->createCollection(), true);
        collection.set_value_as_qstring("login", login());
        collection.set_value_as_qstring("password", passwordInput_->text());
        collection.set_value_as_bool("save_auth_data", keepLogged_->isChecked());
        collection.set_value_as_bool("user_agreement_accepted", userAgreementAccepted_);
        collection.set_value_as_bool("gdpr_accepted", gdprAccepted_);
        if (loginType() == 0)
            collection.set_value_as_int("token_type", 1);
        collection.set_value_as_bool("auth_via_gost", authViaGost_);
        // The core writes none of these values to its log.
        collection.set_value_as_bool("not_log", true);
        loginSeq_ = dispatcher->postMessageToCore("login_by_password", collection.get());

        uinInput_->setEnabled(true);
        // While the server configuration loads, the button waits for the outcome.
        if (config::get().is_on(config::features::external_url_config))
            nextButton_->setEnabled(false);
    }

    void LoginPage::applyLoginResult(int _code)
    {
        nextButton_->show();
        uinInput_->setEnabled(true);
        passwordInput_->setEnabled(true);
        errorLabel_->setVisible(_code != 0);
        setErrorText(_code);
        passwordInput_->clear();
        focusInput();
    }

    void LoginPage::setErrorText(int _code)
    {
        errorLabel_->setMinimumHeight(24);
        if (_code == 0)
            errorLabel_->clear();
        else
            errorLabel_->setText(loginText("Error occurred, try again later"));
    }

    void LoginPage::setErrorMessage(const QString& _text)
    {
        errorLabel_->setMinimumHeight(24);
        errorLabel_->setText(_text);
    }

    void LoginPage::loginResult(int64_t _seq, int _result)
    {
        if (loginSeq_ >= 1 && _seq != loginSeq_)
            return;
        applyLoginResult(_result);
        if (_result == 0)
        {
            if (loginType() == 1)
                completeLogin();
            else
                setLoginType(1);
            return;
        }
        if (loginType() == 0)
        {
            setLoginType(0);
            setErrorMessage(loginText("Wrong Email"));
        }
        else
        {
            setLoginType(1);
            setErrorMessage(loginText("Invalid login or password"));
        }
        errorLabel_->show();
    }

    void LoginPage::authError(int _result)
    {
        applyLoginResult(_result);
    }

    void LoginPage::completeLogin()
    {
        clearErrors();
        Q_EMIT loggedIn();
        setLoginType(0);
    }

    void LoginPage::switchLoginType()
    {
        setFocus();
        clearErrors();
        setLoginType(0);
    }

    void LoginPage::keyPressEvent(QKeyEvent* _event)
    {
        if ((_event->key() == Qt::Key_Return || _event->key() == Qt::Key_Enter) && nextButton_->isEnabled())
            nextButton_->click();
        QWidget::keyPressEvent(_event);
    }

    void LoginPage::onUrlConfigError(int _error)
    {
        if (_error == 0)
        {
            nextButton_->setEnabled(false);
            return;
        }
        if (_error >= 1 && _error <= 3)
        {
            nextButton_->setEnabled(true);
            askHostname();
            return;
        }

        QString title = loginText("Configuration error");
        QString message;
        QString button = loginText("OK");
        if (_error == 5)
            message = loginText("It is necessary to supplement the server configuration for the application to work. Contact system administrator");
        else if (_error == 6 || _error == 7)
            message = loginText("Invalid server configuration format. Contact system administrator");
        else if (_error == 8)
        {
            title.clear();
            message = loginText("An error occurred during authorization. Please try again later");
            button = loginText("Close");
        }
        else
            message = loginText("Unknown error. Contact system administrator");

        QMessageBox box(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("configurationErrorDialog"));
        box.addButton(button, QMessageBox::AcceptRole);
        box.exec();
        nextButton_->setEnabled(true);
    }

    // The core found no server configuration for the login: the user names the configuration
    // host, which travels inside the login after a "#".
    void LoginPage::askHostname()
    {
        QDialog dialog(this);
        dialog.setObjectName(QStringLiteral("hostnameDialog"));
        dialog.setWindowTitle(loginText("Configuration error"));
        auto layout = new QVBoxLayout(&dialog);
        auto header = new QLabel(loginText("Configuration error"), &dialog);
        header->setFont(Fonts::appFontScaled(18, Fonts::FontWeight::SemiBold));
        auto text = new QLabel(loginText("Invalid server configuration hostname. Contact system administrator"), &dialog);
        text->setWordWrap(true);
        text->setContentsMargins(0, 12, 0, 0);
        auto field = new QLineEdit(&dialog);
        field->setObjectName(QStringLiteral("hostnameInput"));
        field->setPlaceholderText(loginText("Enter hostname"));
        field->setText(config::get().string(config::values::external_config_preset_url));
        auto buttons = new QDialogButtonBox(&dialog);
        buttons->addButton(loginText("Cancel"), QDialogButtonBox::RejectRole);
        buttons->addButton(loginText("OK"), QDialogButtonBox::AcceptRole);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        connect(field, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
        layout->addWidget(header);
        layout->addWidget(text);
        layout->addWidget(field);
        layout->addWidget(buttons);

        if (dialog.exec() != QDialog::Accepted)
            return;
        const QString host = field->text().trimmed();
        if (host.isEmpty())
            return;
        QString typed = login();
        if (const auto hash = typed.indexOf(QLatin1Char('#')); hash >= 0)
            typed.truncate(hash);
        uinInput_->setText(typed + QLatin1Char('#') + host);
        nextButton_->click();
    }
}
