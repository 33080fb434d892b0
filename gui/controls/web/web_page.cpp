#include "gui/controls/web/web_page.h"

#include "common/log/log_categories.h"
#include "core/utils.h"
#include "gui/main_window/mini_apps/mini_app_ids.h"
#include "gui/url_config.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/link_helpers.h"
#include "gui/utils/open_url.h"
#include "gui/utils/product_values.h"
#include "gui/utils/small_dialogs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QMetaEnum>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>
#include <QtGui/QPageLayout>
#include <QtGui/QPageRanges>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <chrono>

namespace
{
    constexpr int unloadTimeoutMs = 60000;
    constexpr double printMarginInch = 0.4;

    QByteArray masked(const QString& _text)
    {
        return QByteArray::fromStdString(core::tools::hide_aimsid(_text.toStdString()));
    }

    QByteArray masked(const QUrl& _url) { return masked(_url.toString()); }

    // Steady time in 100 ns ticks.
    qint64 nowTicks()
    {
        using ticks = std::chrono::duration<qint64, std::ratio<1, 10000000>>;
        return std::chrono::duration_cast<ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    QString readResource(const QString& _path)
    {
        QFile file(_path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    QString downloadFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }

    bool containsBaseUrl(const QString& _text)
    {
        const QString base = Ui::getUrlConfig().getUrlBase();
        return !base.isEmpty() && _text.contains(base);
    }

    // The client's own links: its base address, sticker links and video-room links. (This product's
    // configuration lists no further links.)
    bool isInternalLink(const QString& _text)
    {
        return containsBaseUrl(_text) || Utils::isStickerPackLink(_text) || Utils::isZmsRoomLink(_text);
    }

    QUrl decodedUserUrl(const QString& _encodedValue)
    {
        return QUrl::fromUserInput(QUrl::fromPercentEncoding(_encodedValue.toUtf8()));
    }

    // Schemes that a middle click may hand to the system's browser.
    bool isWebScheme(const QUrl& _url)
    {
        const QString scheme = _url.scheme().toLower();
        return scheme == QLatin1String("http") || scheme == QLatin1String("https");
    }
}

namespace Ui
{
    WebPage::WebPage(QWebEngineProfile* _profile, int _confirmExternalLinks, const QString& _appId, QObject* _parent)
        : QWebEnginePage(_profile, _parent)
        , unloadTimer_(new QTimer(this))
        , confirmExternalLinks_(_confirmExternalLinks)
        , appId_(_appId)
        , logCategoryName_(Utils::makeMiniappLogCategory(_appId))
        , logCategory_(logCategoryName_.constData(), QtDebugMsg)
    {
        unloadTimer_->setSingleShot(true);
        unloadTimer_->setInterval(unloadTimeoutMs);

        connect(this, &QWebEnginePage::loadingChanged, this, &WebPage::onLoadingChanged);
        connect(this, &QWebEnginePage::linkHovered, this, &WebPage::onLinkHovered);
        connect(this, &QWebEnginePage::printRequested, this, &WebPage::onPrintRequested);
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this, &WebPage::onFileSystemAccessRequested);
        connect(unloadTimer_, &QTimer::timeout, this, &WebPage::unload);

        auto pageSettings = settings();
        pageSettings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
        pageSettings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
        pageSettings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    }

    WebPage::~WebPage() = default;

    void WebPage::onLoadingChanged(const QWebEngineLoadingInfo& _info)
    {
        if (isLoading())
        {
            loadStartTicks_ = nowTicks();
            if (url().isEmpty())
                qCInfo(logCategory_, "[LOADING]: Received QWebEngine::loadStarted, but url is empty");
            else
                qCInfo(logCategory_, "[LOADING]: QWebEnginePage start loaded url: %s", masked(url()).constData());
            return;
        }

        const qint64 elapsedMs = (nowTicks() - loadStartTicks_) / 10000;
        if (_info.errorCode() == 200)
        {
            qCInfo(logCategory_, "%s",
                   qUtf8Printable(QStringLiteral("[LOADING]: QWebEnginePage load success; loading time: %1 ms. Url: %2")
                                      .arg(elapsedMs)
                                      .arg(QString::fromUtf8(masked(_info.url())))));
        }
        else
        {
            qCWarning(logCategory_, "%s",
                      qUtf8Printable(QStringLiteral("[LOADING]: QWebEnginePage load failed; code %1; reason %2; loading time: %3 ms. Url: %4")
                                         .arg(_info.errorCode())
                                         .arg(_info.errorString())
                                         .arg(elapsedMs)
                                         .arg(QString::fromUtf8(masked(_info.url())))));
        }
    }

    void WebPage::injectBridgeScripts(bool _serviceWorkersEnabled)
    {
        QString source = readResource(QStringLiteral("://resources/js/qwebchannel.js")) + readResource(QStringLiteral("://resources/js/sdk_injection.js"));
        if (_serviceWorkersEnabled)
        {
            qCInfo(logCategory_, "[SERVICE WORKER]: enable registration");
        }
        else
        {
            qCInfo(logCategory_, "[SERVICE WORKER]: disable registration");
            source += QStringLiteral("window.removeServiceWorker()");
        }

        QWebEngineScript script;
        script.setSourceCode(source);
        script.setName(QStringLiteral("qwebchannel.js"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        scripts().insert(script);
    }

    void WebPage::disableServiceWorkers()
    {
        qCInfo(logCategory_, "[SERVICE WORKER]: disable registration");
        runJavaScript(QStringLiteral("window.removeServiceWorker()"), QWebEngineScript::MainWorld);
    }

    void WebPage::runCall(const char* _function, const QJsonObject& _argument)
    {
        const QString script = QLatin1String(_function) + u'(' + QString::fromUtf8(QJsonDocument(_argument).toJson(QJsonDocument::Compact)) + u')';
        runJavaScript(script, QWebEngineScript::MainWorld);
    }

    void WebPage::sendFunctionCallReply(const QJsonObject& _reply) { runCall("window.sendFunctionCallReply", _reply); }

    void WebPage::sendFunctionCallBack(const QJsonObject& _event) { runCall("window.sendFunctionCallBack", _event); }

    void WebPage::updateSubscription(JsBridgeSubscription _subscription, const QString& _id)
    {
        qCInfo(logCategory_, "update web page subscription, page_id: %s, subscription: %s, id: %s", qUtf8Printable(appId_),
               qUtf8Printable(subscriptionName(_subscription)), qUtf8Printable(_id));
        subscriptions_.insert(_subscription, _id);
    }

    void WebPage::removeSubscription(JsBridgeSubscription _subscription)
    {
        qCInfo(logCategory_, "remove web page subscription, page_id: %s, subscription: %s, id: %s", qUtf8Printable(appId_),
               qUtf8Printable(subscriptionName(_subscription)), qUtf8Printable(subscriptions_.value(_subscription)));
        subscriptions_.remove(_subscription);
    }

    bool WebPage::subscriptionExists(JsBridgeSubscription _subscription) const { return subscriptions_.contains(_subscription); }

    QString WebPage::getSubscriptionId(JsBridgeSubscription _subscription) const { return subscriptions_.value(_subscription); }

    QString WebPage::subscriptionName(JsBridgeSubscription _subscription)
    {
        switch (_subscription)
        {
        case JsBridgeSubscription::ThemeSettings:
            return QStringLiteral("ThemeSettings");
        case JsBridgeSubscription::BackButtonPressed:
            return QStringLiteral("BackButtonPressed");
        case JsBridgeSubscription::Language:
            return QStringLiteral("Language");
        case JsBridgeSubscription::ButtonPressed:
            return QStringLiteral("ButtonPressed");
        }
        return QStringLiteral("UnknownSubscription");
    }

    void WebPage::setJavaScriptLogEnabled(bool _enabled)
    {
        if (jsLogEnabled_ == _enabled)
            return;
        jsLogEnabled_ = _enabled;
        qCInfo(logCategory_, "javascript message log %s", _enabled ? "enabled" : "disabled");
    }

    void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel _level, const QString& _message, int, const QString&)
    {
        if (!jsLogEnabled_)
            return;
        const QByteArray text = _message.simplified().toUtf8();
        switch (_level)
        {
        case InfoMessageLevel:
            qCInfo(logCategory_, "[WEBCONSOLE]: %s", text.constData());
            break;
        case WarningMessageLevel:
            qCWarning(logCategory_, "[WEBCONSOLE]: %s", text.constData());
            break;
        case ErrorMessageLevel:
            qCCritical(logCategory_, "[WEBCONSOLE]: %s", text.constData());
            break;
        }
    }

    void WebPage::setRequestedUrl(const QUrl& _url)
    {
        qCInfo(logCategory_, "[LOADING]: set requested url: %s", masked(_url).constData());
        requestedUrl_ = _url;
        skipNextRedirect_ = true;
    }

    bool WebPage::acceptNavigationRequest(const QUrl& _url, NavigationType _type, bool _isMainFrame)
    {
        if (_type == NavigationTypeFormSubmitted || _type == NavigationTypeRedirect)
        {
            qCInfo(logCategory_, "Redirect to: %s", masked(_url).constData());
            if (skipNextRedirect_)
            {
                skipNextRedirect_ = false;
            }
            else
            {
                const bool matched = _url.matches(requestedUrl_, QUrl::RemovePath | QUrl::RemoveQuery);
                skipNextRedirect_ = matched;
                if (matched && Logic::MiniApps::hasSelfAuth(appId_))
                {
                    qCInfo(logCategory_, "selfauth detected, reload miniapps requested");
                    Q_EMIT Utils::InterConnector::instance().appSelfAuthorized(appId_);
                }
            }
        }
        return QWebEnginePage::acceptNavigationRequest(_url, _type, _isMainFrame);
    }

    void WebPage::onLinkHovered(const QString& _url) { hoveredLink_ = _url; }

    QWebEnginePage* WebPage::makeBackgroundPage(QWebEngineProfile* _profile)
    {
        backgroundPage_ = new QWebEnginePage(_profile, this);
        return backgroundPage_;
    }

    QWebEnginePage* WebPage::createWindow(WebWindowType _type)
    {
        qCInfo(logCategory_, "Create WebWindow of type %s", QMetaEnum::fromType<WebWindowType>().valueToKey(_type));
        switch (_type)
        {
        case WebBrowserTab:
        {
            qCInfo(logCategory_, "Requested create new page");
            if (!hoveredLink_.isEmpty())
            {
                openExternalUrl();
                unload();
                return nullptr;
            }
            unload();
            auto page = makeBackgroundPage(profile());
            connect(page, &QWebEnginePage::printRequested, this, &WebPage::onPrintRequestedByBackgroundPage);
            connect(page, &QWebEnginePage::urlChanged, this, &WebPage::onNewWindowUrlChanged);
            unloadTimer_->start();
            return page;
        }
        case WebBrowserBackgroundTab:
            openExternalUrlOnMiddleClick();
            return nullptr;
        default:
            return nullptr;
        }
    }

    void WebPage::onNewWindowUrlChanged(const QUrl& _url)
    {
        qCInfo(logCategory_, "Request to open new window with url: %s", masked(_url).constData());
        if (_url.path(QUrl::FullyDecoded).contains(QLatin1String("/print/")))
            return;
        hoveredLink_ = _url.toString();
        openExternalUrl();
        unload();
    }

    void WebPage::openExternalUrl()
    {
        if (hoveredLink_.isEmpty())
            return;
        qCInfo(logCategory_, "Open external url: %s", masked(hoveredLink_).constData());
        Utils::openUrl(extractExternalUrl(hoveredLink_), static_cast<Utils::OpenUrlConfirm>(confirmExternalLinks_ ? 1 : 0), appId_);
    }

    void WebPage::openExternalUrlOnMiddleClick()
    {
        if (hoveredLink_.isEmpty())
            return;
        qCInfo(logCategory_, "Open external url on middle button click: %s", masked(hoveredLink_).constData());
        const QUrl target(extractExternalUrl(hoveredLink_));
        // A page decides what its links point at: only web addresses go to the system's browser
        // unasked, never local files or other handlers.
        if (!isWebScheme(target))
        {
            qCWarning(logCategory_, "not a web address, not opened: %s", masked(target).constData());
            return;
        }
        QDesktopServices::openUrl(target);
    }

    QString WebPage::extractExternalUrl(const QString& _link)
    {
        const QUrl url(_link);
        if (url.hasQuery())
        {
            const QUrlQuery query(url);
            for (const auto& item : query.queryItems(QUrl::FullyEncoded))
            {
                const QUrl inner = decodedUserUrl(item.second);
                if (inner.hasQuery())
                {
                    const QUrlQuery innerQuery(inner);
                    for (const auto& innerItem : innerQuery.queryItems(QUrl::FullyEncoded))
                    {
                        const QString text = decodedUserUrl(innerItem.second).toString();
                        if (isInternalLink(text))
                            return text;
                    }
                }
                else
                {
                    const QString text = inner.toString();
                    if (isInternalLink(text))
                        return text;
                }
            }
        }
        return _link;
    }

    QStringList WebPage::chooseFiles(FileSelectionMode _mode, const QStringList& _oldFiles, const QStringList&)
    {
        QWidget* parent = Utils::InterConnector::instance().getMainWindow();
        switch (_mode)
        {
        case FileSelectOpen:
        {
            const QString file = QFileDialog::getOpenFileName(parent, QString(), _oldFiles.isEmpty() ? QString() : _oldFiles.first());
            return file.isEmpty() ? QStringList() : QStringList{file};
        }
        case FileSelectOpenMultiple:
            return QFileDialog::getOpenFileNames(parent);
        case FileSelectUploadFolder:
        {
            const QString folder = QFileDialog::getExistingDirectory(parent, QCoreApplication::translate("Ui::WebPage", "Select folder to upload"), QString(),
                                                                     QFileDialog::ShowDirsOnly);
            return folder.isEmpty() ? QStringList() : QStringList{folder};
        }
        case FileSelectSave:
        {
            const QString proposed = downloadFolder() + QDir::separator() + (_oldFiles.isEmpty() ? QString() : _oldFiles.first());
            const QString file = QFileDialog::getSaveFileName(parent, QString(), proposed);
            return file.isEmpty() ? QStringList() : QStringList{file};
        }
        }
        return {};
    }

    bool WebPage::javaScriptConfirm(const QUrl&, const QString& _message)
    {
        return Utils::getConfirmation(QCoreApplication::translate("popup_window", "Cancel"), QCoreApplication::translate("popup_window", "Confirm"), _message,
                                      QString(), nullptr);
    }

    void WebPage::onFileSystemAccessRequested(QWebEngineFileSystemAccessRequest _request)
    {
        using Flag = QWebEngineFileSystemAccessRequest::AccessFlag;
        const auto flags = _request.accessFlags();
        QString access;
        if (flags == Flag::Read)
            access = QCoreApplication::translate("web_app", "read");
        else if (flags == Flag::Write)
            access = QCoreApplication::translate("web_app", "write");
        else if (flags == (Flag::Read | Flag::Write))
            access = QCoreApplication::translate("web_app", "read and write");
        if (access.isEmpty())
        {
            qCWarning(logCategory_, "unknown access type requested: %d", int(flags));
            _request.reject();
            return;
        }

        const QString path = _request.filePath().toLocalFile();
        qCInfo(logCategory_, "file system access requested for \"%s\"", qUtf8Printable(path));

        QMessageBox box;
        box.setWindowTitle(QCoreApplication::translate("web_app", "File system access request"));
        box.setText(QCoreApplication::translate("web_app", "Give %1 %2 access to %3?").arg(Utils::appTitle(), access, path));
        auto yes = box.addButton(QCoreApplication::translate("web_app", "Yes"), QMessageBox::YesRole);
        box.addButton(QCoreApplication::translate("web_app", "No"), QMessageBox::NoRole);
        box.exec();

        if (box.clickedButton() == yes)
        {
            qCInfo(logCategory_, "file system access request accepted");
            _request.accept();
        }
        else
        {
            qCInfo(logCategory_, "file system access request rejected");
            _request.reject();
        }
    }

    void WebPage::printInBackground(const QUrl& _url, QWebEngineProfile* _profile)
    {
        unload();
        auto page = makeBackgroundPage(_profile);
        page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
        connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool _ok) {
            if (page != backgroundPage_)
                return;
            if (_ok)
                onPrintRequestedByBackgroundPage();
            else
                qCWarning(logCategory_, "cannot load printed document");
        });
        page->load(_url);
        unloadTimer_->start();
    }

    void WebPage::onPrintRequested()
    {
        qCInfo(logCategory_, "print requested");
        printInBackground(url(), profile());
    }

    void WebPage::onPrintRequestedByFrame(const QUrl& _frameUrl)
    {
        qCInfo(logCategory_, "print by frame requested");
        printInBackground(_frameUrl, QWebEngineProfile::defaultProfile());
    }

    void WebPage::onPrintRequestedByBackgroundPage()
    {
        qCInfo(logCategory_, "print by background page requested");
        if (!backgroundPage_)
            return;

        unloadTimer_->stop();
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        const bool isPdf = backgroundPage_->url().path(QUrl::FullyDecoded).toLower().endsWith(QLatin1String(".pdf"));
        if (isPdf)
            printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
        else
            printer_->setPageMargins(QMarginsF(printMarginInch, printMarginInch, printMarginInch, printMarginInch), QPageLayout::Inch);
        qCInfo(logCategory_, "%s document detected for printing", isPdf ? "PDF" : "HTML");

        QPrintDialog dialog(printer_.get(), nullptr);
        dialog.setWindowTitle(QCoreApplication::translate("web_app", "Print"));
        qCInfo(logCategory_, "printer dialog created");
        bool accepted = dialog.exec() == QDialog::Accepted;

        if (accepted && printer_->outputFileName() == QLatin1String("FILE:"))
        {
            const QString file = QFileDialog::getSaveFileName(Utils::InterConnector::instance().getMainWindow(),
                                                              QCoreApplication::translate("WebAppPrinter", "Print to file"),
                                                              QStringLiteral("%1/print.pdf").arg(downloadFolder()),
                                                              QCoreApplication::translate("WebAppPrinter", "PDF files (*.pdf)"));
            if (file.isEmpty())
            {
                accepted = false;
            }
            else
            {
                qCInfo(logCategory_, "want print to file '%s'", qUtf8Printable(file));
                printer_->setOutputFormat(QPrinter::PdfFormat);
                printer_->setOutputFileName(file);
            }
        }

        if (!accepted || !backgroundPage_)
        {
            qCInfo(logCategory_, "printer dialog rejected");
            unload();
            return;
        }

        auto view = new QWebEngineView(backgroundPage_.data());
        // The view goes before the page it shows: both are deleted later, in this order.
        auto finish = [this, view]() {
            view->deleteLater();
            unload();
        };
        if (printer_->outputFormat() == QPrinter::PdfFormat)
        {
            connect(view, &QWebEngineView::pdfPrintingFinished, this, finish);
            view->printToPdf(printer_->outputFileName(), printer_->pageLayout(), QPageRanges());
        }
        else
        {
            connect(view, &QWebEngineView::printFinished, this, finish);
            view->print(printer_.get());
        }
    }

    void WebPage::unload()
    {
        qCInfo(logCategory_, "Unload background page");
        if (backgroundPage_)
            backgroundPage_->deleteLater();
        backgroundPage_.clear();
        printer_.reset();
        hoveredLink_.clear();
    }
}
