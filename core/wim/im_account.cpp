// The session engine's small account operations: the user agreement, the time zone, the own
// info for the GUI, the local passcode switch and the download priority.

#include <QtGlobal>

#include "core/async_task.h"
#include "core/core_dispatcher.h"
#include "core/http/curl_handler.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/fortel/gdpr_agreement.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/wim/my_info.h"
#include "core/wim/packets/set_state.h"
#include "core/wim/packets/set_timezone.h"

namespace core::wim
{
    namespace
    {
        // Report states of the accepted user agreement.
        constexpr int32_t agreement_reported_state = 0;
        constexpr int32_t agreement_reporting_state = 1;
        constexpr int32_t agreement_failed_state = 2;
        constexpr std::chrono::milliseconds agreement_wait{ 1000 };
    }

    void im::accept_gdpr_agreement(int64_t seq)
    {
        if (!g_core)
            return;
        g_core->set_user_has_agreed(true);
        g_core->set_user_agreement_state(agreement_reporting_state);
        send_user_agreement(seq);
    }

    void im::send_user_agreement(int64_t seq)
    {
        if (!is_messenger_enabled())
            return;
        if (agreement_reported_ && agreement_pending_)
            return;

        if (auth_params_->aimsid.isEmpty())
        {
            if (g_core)
            {
                g_core->add_single_shot_timer(
                    [weak = weak_from_this(), seq]() {
                        if (const auto self = weak.lock())
                            self->send_user_agreement(seq);
                    },
                    agreement_wait);
            }
            return;
        }

        auto request = std::make_shared<gdpr_agreement>(make_wim_params(), gdpr_agreement::accept);
        post_packet(request)->on_result_ = [weak = weak_from_this(), seq](int32_t error) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->agreement_pending_ = error != 0;
            if (error == 0)
                self->agreement_reported_ = true;
            if (g_core)
                g_core->set_user_agreement_state(error == 0 ? agreement_reported_state : agreement_failed_state);
            if (seq != 0)
                post_to_gui("user_accept_gdpr_result", seq, coll_helper(nullptr, false));
        };
    }

    std::shared_ptr<async_task_handlers> im::send_timezone()
    {
        auto handlers = std::make_shared<async_task_handlers>();
        post_packet(std::make_shared<set_timezone>(make_wim_params()))->on_result_ = [handlers](int32_t error) {
            if (handlers->on_result_)
                handlers->on_result_(error);
        };
        return handlers;
    }

    void im::post_my_info()
    {
        auto coll = make_gui_collection();
        if (const auto info = my_info_cache_->get_info())
            info->serialize(coll);
        const bool still_sending = g_core && g_core->get_user_has_agreed() && g_core->get_user_agreement_state() != agreement_reported_state;
        coll.set_value_as_bool("gdpr_agreed_but_still_sending", still_sending);
        post_to_gui("my_info", 0, coll);
    }

    void im::disable_local_pin()
    {
        if (g_core)
            g_core->set_local_pin_enabled(false);
        store_auth_parameters();
    }

    void im::raise_download_priority(int64_t download_id)
    {
        curl_handler::instance().raise_task(download_id);
    }

    void im::on_ui_activity(int64_t time)
    {
        last_user_activity_ = time * 10'000'000;
    }

    void im::check_user_activity()
    {
        constexpr int64_t active_window = 50'000'000;
        const bool recent = current_time_ticks() - last_user_activity_ <= active_window;
        if (recent == user_active_)
            return;
        user_active_ = recent;
        post_packet(std::make_shared<set_state>(make_wim_params(), recent ? profile_state::online : profile_state::offline));
    }
}
