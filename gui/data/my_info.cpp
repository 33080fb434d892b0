#include "gui/data/my_info.h"

#include "core/collection_helper.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"
#include "gui/gui_settings.h"
#include "gui/utils/features.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>

namespace
{
    Ui::my_info*& holder()
    {
        static Ui::my_info* info = nullptr;
        return info;
    }

    // The core's code of the privacy-policy agreement ("gdpr_pp").
    constexpr int32_t gdprAgreementCode = 0;
}

namespace Ui
{
    my_info::my_info()
        : popupTimer_(new QTimer(this))
    {
        state_.trusted = !Features::isRestrictedFilesEnabled();
        previous_ = state_;
        popupTimer_->setSingleShot(true);
        connect(popupTimer_, &QTimer::timeout, this, &my_info::onPhonePopupTimer);
    }

    my_info::~my_info() = default;

    void my_info::setAimId(const QString& aimId)
    {
        state_.aimId = aimId;
        Q_EMIT onAimId();
    }

    void my_info::unserialize(const core::coll_helper& c)
    {
        previous_ = state_;

        state_.aimId = c.get_value_as_qstring("aimId");
        state_.nick = c.get_value_as_qstring("nick");
        state_.friendly = c.get_value_as_qstring("friendly");
        state_.state = c.get_value_as_qstring("state");
        state_.userType = c.get_value_as_qstring("userType");
        state_.attachedPhoneNumber = c.get_value_as_qstring("attachedPhoneNumber");

        if (!state_.attachedPhoneNumber.isEmpty())
            Q_EMIT phoneAttached(true);

        if (state_.attachedPhoneNumber.isEmpty() && Features::isPhoneAllowed())
        {
            if (!showing_ && !state_.aimId.isEmpty())
                pending_ = true;
        }
        else
        {
            if (popupInfo_ != PhoneAttachPopupInfo())
                popupInfo_ = PhoneAttachPopupInfo();
            // A popup that became due before the phone was attached is no longer due.
            pending_ = false;
        }

        state_.globalFlags = c.get_value_as_uint("globalFlags");
        state_.largeIconId = c.get_value_as_qstring("largeIconId");
        state_.hasVuzi = c.get_value_as_bool("hasVuzi");
        state_.trusted = c.get_value_as_bool("trusted");

        get_gui_settings()->setValue<QString>(QStringLiteral("login_page_last_entered_uin"), state_.aimId);

        state_.userAgreement.clear();
        if (auto agreements = c.get_value_as_array("userAgreement"))
        {
            state_.userAgreement.reserve(agreements->size());
            for (int32_t i = 0; i < agreements->size(); ++i)
                if (auto value = agreements->get_at(i))
                    state_.userAgreement.push_back(value->get_as_int());
        }

        const bool stillSending = c.get_value_as_bool("gdpr_agreed_but_still_sending");
        if (state_.userAgreement.contains(gdprAgreementCode) && !stillSending && Features::isGdprEnabled())
        {
            pending_ = pending_ || showing_;
            if (presenter_ && presenter_->isOpen())
                presenter_->reject();
            Q_EMIT needGDPR();
        }

        if (pending_ && Features::showAttachPhoneNumberPopup())
        {
            PhoneAttachPopupInfo info;
            info.show = true;
            info.closeButton = Features::attachPhoneNumberPopupCloseButton();
            info.timeoutSec = Features::attachPhoneNumberPopupShowTimeout();
            info.text = Features::attachPhoneNumberPopupText();
            info.title = Features::attachPhoneNumberPopupTitle();
            info.aimId = state_.aimId;
            if (info != popupInfo_)
                popupInfo_ = info;
            showPhonePopupIfDue();
        }

        Q_EMIT received();
    }

    void my_info::showPhonePopupIfDue()
    {
        if (popupTimer_->isActive() || !popupInfo_.show || (presenter_ && presenter_->isOpen()))
            return;
        showing_ = true;
        const bool finished = runPhoneAttachPopup();
        if (!finished)
            startPhonePopupTimer();
        showing_ = false;
        pending_ = false;
    }

    void my_info::onPhonePopupTimer()
    {
        showPhonePopupIfDue();
    }

    bool my_info::runPhoneAttachPopup()
    {
        if (!presenter_)
        {
            qWarning("phone attach popup: not available in this build");
            return false;
        }
        return presenter_->run(popupInfo_);
    }

    void my_info::startPhonePopupTimer()
    {
        // A negative timeout repeats nothing.
        if (popupInfo_.timeoutSec < 0)
            return;
        popupTimer_->start(std::chrono::milliseconds(int64_t(popupInfo_.timeoutSec) * 1000));
    }

    void my_info::stopPhonePopupTimer()
    {
        popupTimer_->stop();
    }

    bool my_info::isPhonePopupTimerActive() const
    {
        return popupTimer_->isActive();
    }

    void my_info::setPhonePopupPresenter(std::unique_ptr<PhonePopupPresenter> presenter)
    {
        presenter_ = std::move(presenter);
    }

    void my_info::updateAvatarIfChanged()
    {
        if (state_.largeIconId == previous_.largeIconId)
            return;
        if (auto dispatcher = GetDispatcher())
        {
            gui_coll_helper collection(dispatcher->createCollection(), true);
            collection.set_value_as_qstring("contact", state_.aimId);
            dispatcher->postMessageToCore("avatars/remove", collection.get());
        }
        // The avatar cache reloads the own avatar when it is part of the build.
        qInfo("own avatar reload: not available in this build");
    }

    my_info* MyInfo()
    {
        auto& info = holder();
        if (!info)
            info = new my_info();
        return info;
    }

    void ResetMyInfo()
    {
        auto& info = holder();
        if (info)
            info->deleteLater();
        info = nullptr;
    }

    bool isMyInfoKnown()
    {
        return !MyInfo()->aimId().isEmpty();
    }
}
