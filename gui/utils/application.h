#pragma once

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>

#include <memory>

namespace Ui
{
    class MainWindow;
}

namespace voip_proxy
{
    class VoipController;
}

namespace Utils
{
    class CommandLineParser;
    class LocalPeer;
    class SingleInstanceGuard;

    class IMApp : public QApplication
    {
        Q_OBJECT

    Q_SIGNALS:
        void openUrlRequested(const QString& url);
        void openFileRequested(const QString& url);

    public:
        IMApp(int& argc, char** argv);
    };

    // The session-end query (log-off or shut-down) while a call engine runs: the first query is
    // refused and the engine reset started; once the core reports the reset complete, queries
    // pass on to Qt.
    class WindowsEventFilter : public QAbstractNativeEventFilter
    {
    public:
        bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
        static bool handleSessionEnd(voip_proxy::VoipController& voip, qintptr* result);
    };

    // The GUI application object of the main client.
    class Application : public QObject
    {
        Q_OBJECT

    public:
        Application(int& argc, char* argv[]);
        ~Application() override;

        bool isMainInstance() const;
        int switchInstance(const CommandLineParser& parser);
        void init(const CommandLineParser& parser);
        int exec();
        void deleteMainWindow();

        Ui::MainWindow* mainWindow() const { return mainWindow_.get(); }
        LocalPeer* peer() const { return peer_.get(); }
        QString pendingUrlCommand() const { return urlCommand_; }

    private Q_SLOTS:
        void coreLogins(bool hasValidLogin, bool locked, const QString& validOrFirstLogin);
        void initScaleCoefficients();
        void guiSettings();
        void receiveUrlCommand(const QString& urlCommand);
        void receiveOpenCommand(const QString& openCommand);
        void onHwndReceived(uintptr_t hwnd);
        void getHwndAndActivate();

    private:
        std::unique_ptr<Ui::MainWindow> mainWindow_;
        std::unique_ptr<LocalPeer> peer_;
        std::unique_ptr<IMApp> app_;
        QString urlCommand_;
        std::unique_ptr<SingleInstanceGuard> guard_;
    };
}
