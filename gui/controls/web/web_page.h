#pragma once
// The web-engine page of a web mini-app: bridge scripts, subscriptions, calls into the app's
// scripts, per-app logging, links opened outside, printing through a hidden page, and native
// answers to file choosers, confirmations and file-system access requests.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWebEngineCore/QWebEngineFileSystemAccessRequest>
#include <QtWebEngineCore/QWebEnginePage>

#include <memory>

class QPrinter;
class QTimer;
class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace Ui
{
    // The kinds of events a mini-app page can subscribe to.
    enum class JsBridgeSubscription : qint32
    {
        ThemeSettings = 0,
        BackButtonPressed = 1,
        Language = 2,
        ButtonPressed = 3,
    };

    class WebPage : public QWebEnginePage
    {
        Q_OBJECT

    public:
        WebPage(QWebEngineProfile* _profile, int _confirmExternalLinks, const QString& _appId, QObject* _parent);
        ~WebPage() override;

        void injectBridgeScripts(bool _serviceWorkersEnabled);
        void disableServiceWorkers();
        void setRequestedUrl(const QUrl& _url);
        void setJavaScriptLogEnabled(bool _enabled);

        void updateSubscription(JsBridgeSubscription _subscription, const QString& _id);
        void removeSubscription(JsBridgeSubscription _subscription);
        bool subscriptionExists(JsBridgeSubscription _subscription) const;
        QString getSubscriptionId(JsBridgeSubscription _subscription) const;
        static QString subscriptionName(JsBridgeSubscription _subscription);

        void sendFunctionCallReply(const QJsonObject& _reply);
        void sendFunctionCallBack(const QJsonObject& _event);

        void openExternalUrl();
        void openExternalUrlOnMiddleClick();
        static QString extractExternalUrl(const QString& _link);

        // The hidden page of the current print or new-window request, null when there is none.
        QWebEnginePage* backgroundPage() const { return backgroundPage_; }
        QString hoveredLink() const { return hoveredLink_; }
        const QLoggingCategory& logCategory() const { return logCategory_; }

    public Q_SLOTS:
        void onLinkHovered(const QString& _url);
        void unload();
        void onPrintRequestedByBackgroundPage();
        void onPrintRequested();
        // Prints a frame of the page given by its address (this engine reports no frame print requests itself).
        void onPrintRequestedByFrame(const QUrl& _frameUrl);
        void onFileSystemAccessRequested(QWebEngineFileSystemAccessRequest _request);

    protected:
        QWebEnginePage* createWindow(WebWindowType _type) override;
        QStringList chooseFiles(FileSelectionMode _mode, const QStringList& _oldFiles, const QStringList& _acceptedMimeTypes) override;
        bool javaScriptConfirm(const QUrl& _securityOrigin, const QString& _message) override;
        void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel _level, const QString& _message, int _lineNumber, const QString& _sourceID) override;
        bool acceptNavigationRequest(const QUrl& _url, NavigationType _type, bool _isMainFrame) override;

    private:
        void onLoadingChanged(const QWebEngineLoadingInfo& _info);
        void onNewWindowUrlChanged(const QUrl& _url);
        void printInBackground(const QUrl& _url, QWebEngineProfile* _profile);
        QWebEnginePage* makeBackgroundPage(QWebEngineProfile* _profile);
        void runCall(const char* _function, const QJsonObject& _argument);

        QHash<JsBridgeSubscription, QString> subscriptions_;
        QString hoveredLink_;
        QPointer<QWebEnginePage> backgroundPage_;
        std::unique_ptr<QPrinter> printer_;
        QTimer* unloadTimer_;
        int confirmExternalLinks_;
        qint64 loadStartTicks_ = 0;
        QUrl requestedUrl_;
        bool skipNextRedirect_ = false;
        QString appId_;
        QByteArray logCategoryName_;
        QLoggingCategory logCategory_;
        bool jsLogEnabled_ = true;
    };
}
