#include "gui/main_window/main_window.h"

#include "gui/cache/stickers/stickers.h"
#include "gui/core_dispatcher.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/cache/friendly_container.h"
#include "gui/main_window/login_page.h"
#include "gui/data/my_info.h"
#include "gui/styles/style_sheet_container.h"
#include "gui/styles/themes_container.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusVariant>
#include "gui/utils/product_values.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>

namespace Ui
{
    MainWindow::MainWindow(bool hasValidLogin, bool, const QString& validOrFirstLogin)
        : login_(validOrFirstLogin)
    {
        setObjectName(QStringLiteral("MainWindow"));
        setWindowTitle(Utils::appTitle());

        pages_ = new QStackedWidget(this);
        pages_->setObjectName(QStringLiteral("mainPages"));
        loginPage_ = new LoginPage(pages_);
        appPage_ = new QLabel(pages_);
        appPage_->setObjectName(QStringLiteral("appPage"));
        appPage_->setAlignment(Qt::AlignCenter);
        Styling::setStyleSheet(appPage_, std::make_unique<Styling::ArrayStyleSheetGenerator>(
                                             QStringLiteral("QLabel#appPage{font-size: 28dip; color: %1; background-color: %2;}"),
                                             std::vector<Styling::ThemeColorKey>{ Styling::ThemeColorKey(Styling::StyleVariable::TEXT_SOLID),
                                                                                  Styling::ThemeColorKey(Styling::StyleVariable::APP_PRIMARY) }));
        pages_->addWidget(loginPage_);
        pages_->addWidget(appPage_);
        setCentralWidget(pages_);
        resize(1000, 680);

        connect(loginPage_, &LoginPage::loggedIn, this, &MainWindow::showAppsOrPin);
        connect(MyInfo(), &my_info::onAimId, this, &MainWindow::updateSignedIn);
        // The contact list and the display names are kept from the first messages the core sends
        // after sign-in, so their keepers exist before.
        Logic::getContactListModel();
        Logic::getFriendlyContainer();
        if (auto dispatcher = GetDispatcher())
            connect(dispatcher, &core_dispatcher::needLogin, this, &MainWindow::showLoginPage);

        // The desktop tells when its colour scheme changes; a scheme that follows it switches.
        QDBusConnection::sessionBus().connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                                              QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                                              SLOT(onDesktopSettingChanged(QString,QString,QDBusVariant)));

        makeFormatActions();
        updateSignedIn();
        pages_->setCurrentWidget(hasValidLogin ? static_cast<QWidget*>(appPage_) : loginPage_);
    }

    void MainWindow::onDesktopSettingChanged(const QString& group, const QString& key, const QDBusVariant&)
    {
        if (group == u"org.freedesktop.appearance" && key == u"color-scheme" && Styling::getThemesContainer().getSchemeMode() == 2)
            Styling::getThemesContainer().followSystemColorScheme();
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

    void MainWindow::showLoginPage(bool _isAuthError)
    {
        // The signed-in user's caches go with their pages.
        Ui::Stickers::resetCache();
        pages_->setCurrentWidget(loginPage_);
        if (_isAuthError)
            loginPage_->authError(1);
    }

    void MainWindow::showAppsOrPin()
    {
        if (const QString entered = loginPage_->enteredLogin(); !entered.isEmpty())
            login_ = entered;
        updateSignedIn();
        pages_->setCurrentWidget(appPage_);
    }

    bool MainWindow::isLoginPageShown() const
    {
        return pages_->currentWidget() == loginPage_;
    }

    QString MainWindow::signedInText() const
    {
        return appPage_->text();
    }

    void MainWindow::updateSignedIn()
    {
        const QString who = MyInfo()->aimId().isEmpty() ? login_ : MyInfo()->aimId();
        appPage_->setText(who.isEmpty() ? Utils::appTitle()
                                        : QCoreApplication::translate("main_window", "Signed in as %1").arg(who));
    }
}
