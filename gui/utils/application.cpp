#include "gui/utils/application.h"

#include "gui/cache/emoji/emoji_db.h"

#include "gui/styles/fonts.h"
#include "gui/utils/utils.h"

#include "gui/cache/emoji/emoji_images.h"
#include "gui/cache/friendly_container.h"
#include "gui/cache/status_container.h"
#include "gui/cache/stickers/stickers.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_settings.h"
#include "gui/main_window/main_window.h"
#include "gui/data/my_info.h"
#include "gui/utils/command_line_parser.h"
#include "gui/utils/graphics_setup.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/launch/url_masking.h"
#include "gui/utils/local_peer.h"
#include "gui/utils/single_instance_guard.h"
#include "gui/voip/voip_proxy.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmapCache>
#include <QtGui/QScreen>
#include <QtWebEngineCore/QWebEngineUrlScheme>

namespace Utils
{
    IMApp::IMApp(int& argc, char** argv)
        : QApplication(argc, argv)
    {
    }

    bool WindowsEventFilter::handleSessionEnd(voip_proxy::VoipController& voip, qintptr* result)
    {
        if (voip.isResetComplete())
            return false;
        voip.voipReset();
        if (result)
            *result = 0;
        return true;
    }

    bool WindowsEventFilter::nativeEventFilter(const QByteArray&, void*, qintptr*)
    {
        // The log-off and shut-down queries are window messages of another platform; this
        // platform's session manager does not reach the program through native events.
        return false;
    }

    Application::Application(int& argc, char* argv[])
    {
        QWebEngineUrlScheme scheme("pellum-messenger");
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);

        app_ = std::make_unique<IMApp>(argc, argv);

        qInfo("RHI mode = %s", qUtf8Printable(getRhiModeName()));
        qInfo("RHI driver details = %s", qUtf8Printable(getRhiDetails()));
        qInfo("OpenGL mode = %s", qUtf8Printable(getOpenGlType()));
        qInfo("OpenGL details = %s", qUtf8Printable(getOpenGlDetails()));

        guard_ = std::make_unique<SingleInstanceGuard>(SingleInstanceGuard::Kind::Application);
        qInfo("single instance guard: is_valid=%d, is_main_instance=%d, error=%d, key=%s", guard_->isValid(),
              guard_->isMainInstance(), guard_->error(), qUtf8Printable(guard_->key()));

        peer_ = std::make_unique<LocalPeer>(nullptr, isMainInstance());

        auto& hub = InterConnector::instance();
        connect(peer_.get(), &LocalPeer::schemeUrl, &hub, &InterConnector::schemeUrlClicked, Qt::QueuedConnection);
        connect(&hub, &InterConnector::schemeUrlClicked, this, &Application::receiveUrlCommand);
        connect(peer_.get(), &LocalPeer::schemeFile, &hub, &InterConnector::schemeFileOpen, Qt::QueuedConnection);
        connect(&hub, &InterConnector::schemeFileOpen, this, &Application::receiveOpenCommand);
        connect(app_.get(), &IMApp::openUrlRequested, this, &Application::receiveUrlCommand);
        connect(app_.get(), &IMApp::openFileRequested, this, &Application::receiveOpenCommand);
    }

    Application::~Application()
    {
        if (mainWindow_)
        {
            mainWindow_->prepareToClose();
            mainWindow_.reset();
        }
        // Global models and caches go with the application, through the event loop's deferred delete.
        Logic::resetContactListModel();
        Logic::resetFriendlyContainer();
        Logic::resetStatusContainer();
        Ui::Stickers::resetCache();
        Emoji::clearEmojiCache();
        Ui::ResetMyInfo();
        guard_.reset();
        app_.reset();
        peer_.reset();
    }

    bool Application::isMainInstance() const
    {
        return !guard_ || guard_->isMainInstance();
    }

    int Application::switchInstance(const CommandLineParser& parser)
    {
        const QString url = parser.getUrlCommand();
        const QString file = parser.getFileToOpen();
        QTimer::singleShot(0, this, [this, url, file]()
        {
            connect(peer_.get(), &LocalPeer::error, this, []()
            {
                qDebug("switchInstance: LocalPeer error, exiting...");
                QCoreApplication::quit();
            });
            if (!url.isEmpty())
            {
                connect(peer_.get(), &LocalPeer::commandSent, this, &Application::getHwndAndActivate);
                peer_->sendUrlCommand(url);
            }
            else if (!file.isEmpty())
            {
                connect(peer_.get(), &LocalPeer::commandSent, this, &Application::getHwndAndActivate);
                peer_->sendFileCommand(file);
            }
            else
            {
                getHwndAndActivate();
            }
        });
        return QApplication::exec();
    }

    void Application::getHwndAndActivate()
    {
        connect(peer_.get(), &LocalPeer::hwndReceived, this, &Application::onHwndReceived);
        peer_->requestHwndAndActivate();
    }

    void Application::onHwndReceived(uintptr_t)
    {
        // The running instance raised its own window when it answered.
        QCoreApplication::quit();
    }

    void Application::init(const CommandLineParser& parser)
    {
        if (urlCommand_.isEmpty())
            urlCommand_ = parser.getUrlCommand();

        Fonts::initApplicationFonts();
        Ui::createDispatcher();
        auto dispatcher = Ui::GetDispatcher();
        InterConnector::instance().connectToDispatcher(dispatcher);
        QCoreApplication::setAttribute(Qt::AA_SynthesizeMouseForUnhandledTouchEvents, false);
        QPixmapCache::setCacheLimit(0);
        connect(dispatcher, &Ui::core_dispatcher::guiSettings, this, &Application::guiSettings, Qt::DirectConnection);
        connect(dispatcher, &Ui::core_dispatcher::coreLogins, this, &Application::coreLogins, Qt::DirectConnection);
    }

    int Application::exec()
    {
        WindowsEventFilter filter;
        app_->installNativeEventFilter(&filter);
        const int result = QApplication::exec();
        app_->removeNativeEventFilter(&filter);
        return result;
    }

    void Application::deleteMainWindow()
    {
        mainWindow_.reset();
    }

    void Application::guiSettings()
    {
        Ui::migrateDownloadDirectory();
    }

    // The screen's density suggests the basic coefficient; the user's "scale_coefficient"
    // setting, when stored, chooses the one in force. Both stay fixed for the run.
    void Application::initScaleCoefficients()
    {
        const auto screen = QGuiApplication::primaryScreen();
        const double basic = screen ? std::min(screen->logicalDotsPerInchX() / 96.0, 3.0) : 1.0;
        setBasicScaleCoefficient(basic);
        setScaleCoefficient(Ui::get_gui_settings()->getValue<double>("scale_coefficient", getBasicScaleCoefficient()));
    }

    void Application::coreLogins(bool hasValidLogin, bool locked, const QString& validOrFirstLogin)
    {
        Ui::get_gui_settings()->setShadowWidth(10);
        initScaleCoefficients();
        // The emoji table is read once the core has answered; lookups before see no emoji.
        Emoji::buildTable();

        bool show = true;
        if (Ui::get_gui_settings()->getValue<bool>("start_minimazed", false)
            && QCoreApplication::arguments().contains(QLatin1String("/startup")))
            show = false;

        if (!mainWindow_)
            mainWindow_ = std::make_unique<Ui::MainWindow>(hasValidLogin, locked, validOrFirstLogin);
        mainWindow_->initWindow(show);
        if (show)
        {
            mainWindow_->show();
            mainWindow_->raise();
            mainWindow_->activateWindow();
        }
        connect(peer_.get(), &LocalPeer::needActivate, mainWindow_.get(), &Ui::MainWindow::needActivate, Qt::UniqueConnection);
        peer_->setMainWindow(mainWindow_.get());
        InterConnector::instance().setMainWindow(mainWindow_.get());
    }

    void Application::receiveUrlCommand(const QString& urlCommand)
    {
        // URL commands run once the main page exists; until then the latest one waits.
        qInfo("parsing \"%s\"", qUtf8Printable(maskedUrl(urlCommand)));
        urlCommand_ = urlCommand;
    }

    void Application::receiveOpenCommand(const QString& openCommand)
    {
        qInfo("parsing open command \"%s\"", qUtf8Printable(openCommand));
    }
}
