#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <QtCore/QString>

#include "gui/types/auth_params.h"

namespace Ui
{
    class core_dispatcher;
}

namespace Utils
{
    // The GUI-wide signal hub.
    class InterConnector : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void schemeUrlClicked(const QString& url);
        void schemeFileOpen(const QString& path);
        void loginCompleted();
        void kappelUpdated();
        void showRecentsPlaceholder();
        void hideRecentsPlaceholder();
        void downloadPathUpdated();
        void themesListChanged();
        void dialogClosed(const QString& aimId, bool isCurrent);
        void logout();
        void setAvatar(qlonglong _seq, int error);
        void setAvatarId(const QString& id);
        void updateMiniAppCounter(const QString& _miniAppId, int _counter);

    public:
        static InterConnector& instance();

        void setLoginComplete(bool complete) { loginComplete_ = complete; }
        bool isLoginComplete() const { return loginComplete_; }

        void connectToDispatcher(Ui::core_dispatcher* dispatcher);
        const Data::AuthParams& authParams() const { return authParams_; }

        void setMainWindow(QWidget* window) { mainWindow_ = window; }
        QWidget* getMainWindow() const { return mainWindow_; }

    private Q_SLOTS:
        void onAuthParamsChanged(const Data::AuthParams& params) { authParams_ = params; }
        // After the remote or host configuration changed, or a sign-in completed: the
        // additional themes are applied again once themes are loaded.
        void onStartupThemeTrigger();

    private:
        InterConnector();

    private:
        QPointer<QWidget> mainWindow_;
        bool loginComplete_ = false;
        Data::AuthParams authParams_;
    };
}
