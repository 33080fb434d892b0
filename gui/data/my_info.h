#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QTimer;

namespace core
{
    class coll_helper;
}

namespace Ui
{
    // The popup that asks the user to attach a phone number.
    struct PhoneAttachPopupInfo
    {
        bool show = false;
        bool closeButton = false;
        int32_t timeoutSec = -1;
        QString text;
        QString title;
        QString aimId;

        bool operator==(const PhoneAttachPopupInfo& other) const = default;
    };

    // Shows the phone-attach popup modally; the main window's dialogs provide it.
    class PhonePopupPresenter
    {
    public:
        virtual ~PhonePopupPresenter() = default;
        // Runs the popup; true when the number was confirmed or the user signed out from it.
        virtual bool run(const PhoneAttachPopupInfo& info) = 0;
        virtual bool isOpen() const = 0;
        // Closes an open popup as rejected.
        virtual void reject() = 0;
    };

    // The signed-in user's own profile, one object for the whole GUI.
    class my_info : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void received();
        void onAimId();
        void needGDPR();
        // The own info carries a phone number.
        void phoneAttached(bool attached);

    public:
        my_info();
        ~my_info() override;

        // Reads the core's "my_info".
        void unserialize(const core::coll_helper& collection);
        // Asks for the own avatar again when its id changed with the last "my_info".
        void updateAvatarIfChanged();

        void setAimId(const QString& aimId);
        void setTenantId(const QString& tenantId) { state_.tenantId = tenantId; }
        void setTimeOffset(int64_t offset) { state_.timeOffset = offset; }

        QString aimId() const { return state_.aimId; }
        QString tenantId() const { return state_.tenantId; }
        QString nick() const { return state_.nick; }
        QString friendly() const { return state_.friendly; }
        QString state() const { return state_.state; }
        QString userType() const { return state_.userType; }
        QString phoneNumber() const { return state_.attachedPhoneNumber; }
        uint32_t globalFlags() const { return state_.globalFlags; }
        QString largeIconId() const { return state_.largeIconId; }
        bool hasVuzi() const { return state_.hasVuzi; }
        bool isTrusted() const { return state_.trusted; }
        int64_t timeOffset() const { return state_.timeOffset; }
        QList<int32_t> userAgreement() const { return state_.userAgreement; }
        bool isEmailLogin() const { return state_.aimId.contains(u'@'); }
        bool phonePopupSuppressed() const { return false; }
        const PhoneAttachPopupInfo& phonePopupInfo() const { return popupInfo_; }
        bool isPhonePopupPending() const { return pending_; }
        bool isPhonePopupTimerActive() const;

        void startPhonePopupTimer();
        void stopPhonePopupTimer();

        // The presenter of the popup; without one the popup is not available and never finishes.
        void setPhonePopupPresenter(std::unique_ptr<PhonePopupPresenter> presenter);

    private:
        struct State
        {
            QString aimId;
            QString tenantId;
            QString nick;
            QString friendly;
            QString state;
            QString userType;
            QString attachedPhoneNumber;
            uint32_t globalFlags = 0;
            QString largeIconId;
            bool hasVuzi = false;
            bool trusted = false;
            int64_t timeOffset = 0;
            QList<int32_t> userAgreement;
        };

        bool runPhoneAttachPopup();
        void onPhonePopupTimer();
        // Shows the popup when nothing stands in the way; false when it stays pending.
        void showPhonePopupIfDue();

        State state_;
        State previous_;
        PhoneAttachPopupInfo popupInfo_;
        QTimer* popupTimer_ = nullptr;
        bool showing_ = false;
        bool pending_ = false;
        std::unique_ptr<PhonePopupPresenter> presenter_;
    };

    my_info* MyInfo();
    void ResetMyInfo();
    bool isMyInfoKnown();
}
