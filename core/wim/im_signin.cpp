// Sign-in requests of the login page other than the password: phone codes, QR sign-in of
// another device, the identity service, the server's session list and the local passcode.
//
// The server requests of the phone attach, QR, identity-service, session-list, key and
// notification operations are not part of this build: each of them logs that and gives the GUI
// the answer of a failed request under its sequence number, so the page never waits for nothing.

#include "core/core_dispatcher.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/wim/packets/phone_login.h"
#include "core/wim/wim_packet.h"

#include <QFile>

namespace core::wim
{
    namespace
    {
        constexpr int32_t request_not_available = wpie_invalid_request;
        // The answer to a phone-code request without a country or a phone.
        constexpr int32_t phone_missing = 7;

        void post_sms_code_failure(int64_t seq, int32_t error)
        {
            auto coll = make_gui_collection();
            coll.set_value_as_bool("result", false);
            coll.set_value_as_int("error", error);
            post_to_gui("login_get_sms_code_result", seq, coll);
        }

        void log_not_available(const char* operation)
        {
            qWarning("%s: the server request is not available in this build", operation);
        }

        // The answer of a failed request: "error" and, when given, more keys.
        void post_failed(std::string_view message, int64_t seq, const std::function<void(coll_helper&)>& more = {})
        {
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", request_not_available);
            if (more)
                more(coll);
            post_to_gui(message, seq, coll);
        }
    }

    void im::login_normalize_phone(int64_t seq, const QString& country, const QString& phone, const QString& locale, bool is_login)
    {
        // An empty country or phone is refused without asking the server.
        if (country.isEmpty() || phone.isEmpty())
        {
            post_sms_code_failure(seq, phone_missing);
            return;
        }
        auto request = std::make_shared<normalize_phone>(make_wim_params(), country, phone);
        post_packet(request)->on_result_ = [weak = weak_from_this(), request, seq, locale, is_login](int32_t error) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (error != 0)
            {
                const bool network = error == wpie_network_error || error == wpie_http_error || error == wpie_network_timeout;
                post_sms_code_failure(seq, network ? 2 : phone_missing);
                return;
            }
            phone_info info;
            info.phone_ = request->get_normalized_phone();
            self->login_get_sms_code(seq, info, locale, is_login);
        };
    }

    void im::login_get_sms_code(int64_t seq, const phone_info& info, const QString& locale, bool is_login)
    {
        auto request = std::make_shared<validate_phone>(make_wim_params(), info.phone_, locale);
        post_packet(request)->on_result_ = [weak = weak_from_this(), request, seq, is_login](int32_t error) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (error != 0)
            {
                const bool network = error == wpie_network_error || error == wpie_network_timeout;
                post_sms_code_failure(seq, network ? 2 : (error == wpie_phone_validation_status_471 ? 8 : 5));
                return;
            }
            phone_info kept;
            kept.phone_ = request->get_phone();
            kept.trans_id_ = request->get_trans_id();
            kept.existing_ = request->is_existing() ? 1 : 0;
            (is_login ? self->phone_registration_ : self->phone_to_attach_) = kept;
            auto coll = make_gui_collection();
            coll.set_value_as_bool("result", true);
            coll.set_value_as_int("code_length", request->get_code_length());
            if (!request->get_ivr_url().isEmpty())
                coll.set_value_as_qstring("ivr_url", request->get_ivr_url());
            if (!request->get_checks().isEmpty())
                coll.set_value_as_qstring("checks", request->get_checks());
            post_to_gui("login_get_sms_code_result", seq, coll);
        };
    }

    void im::login_by_phone(int64_t seq, const phone_info& info)
    {
        if (!phone_registration_)
        {
            qWarning("phone registration data is empty");
            return;
        }
        if (info.sms_code_.isEmpty())
        {
            qWarning("sms code is empty");
            return;
        }
        phone_info registration = *phone_registration_;
        registration.sms_code_ = info.sms_code_;
        auto request = std::make_shared<phone_login>(make_wim_params(), registration);
        post_packet(request)->on_result_ = [weak = weak_from_this(), request, seq](int32_t error) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (error != 0)
            {
                self->post_login_result(seq, error, false);
                return;
            }
            self->take_sign_in_token(request->get_a_token(), request->get_expires_in(), request->get_time_offset(), request->get_params().dev_id);
            self->phone_registration_.reset();
            self->post_login_result(seq, 0, false);
            self->start_session_after_login();
            self->post_time_offset();
        };
    }

    void im::confirm_attach_phone(int64_t, const phone_info&)
    {
        // Attaching a number to the signed-in account is not part of this build.
        log_not_available("confirm_attach_phone");
    }

    void im::phoneinfo(int64_t seq, const QString&, const QString&)
    {
        log_not_available("phoneinfo");
        post_failed("phoneinfo/result", seq, [](coll_helper& coll) { coll.set_value_as_bool("is_phone_valid", false); });
    }

    void im::get_code_by_phone_call(const QString& ivr_url)
    {
        // The service calls the number and dictates the code; nothing comes back.
        post_packet(std::make_shared<wim::get_code_by_phone_call>(make_wim_params(), ivr_url));
    }

    void im::auth_qr_master_init(int64_t seq)
    {
        log_not_available("auth_qr_master_init");
        post_failed("auth/qr/master/init/result", seq);
    }

    void im::auth_qr_master_poll(int64_t seq, const QString&)
    {
        log_not_available("auth_qr_master_poll");
        post_failed("auth/qr/master/poll/result", seq, [](coll_helper& coll) { coll.set_value_as_int("http_code", 0); });
    }

    void im::auth_qr_master_allow(int64_t seq, const QString&, const QString&)
    {
        log_not_available("auth_qr_master_allow");
        post_failed("auth/qr/master/allow/result", seq);
    }

    void im::auth_qr_master_deny(int64_t seq, const QString&, const QString&)
    {
        log_not_available("auth_qr_master_deny");
        post_failed("auth/qr/master/deny/result", seq);
    }

    void im::get_providers_list(int64_t seq)
    {
        log_not_available("get_providers_list");
        post_failed("plexa/providers/result", seq);
    }

    void im::provider_auth_callback(int64_t seq, const QString&, const QString&, const QString&)
    {
        // A failed callback ends in "need_login" with the authorisation error.
        log_not_available("provider_auth_callback");
        post_login_result(seq, wpie_wrong_login_second_factor, true);
    }

    void im::provider_edit_auth_callback(int64_t, const QString&, const QString&, const QString&, const QString&)
    {
        log_not_available("provider_edit_auth_callback");
    }

    void im::get_silent_token(int64_t seq, const QString&)
    {
        log_not_available("get_silent_token");
        qCritical("error: %d", request_not_available);
        auto coll = make_gui_collection();
        coll.set_value_as_string("silent_token_result", std::string_view("{}"));
        post_to_gui("silent_token/get/result", seq, coll);
    }

    void im::get_sessions()
    {
        log_not_available("get_sessions");
        post_failed("sessions/get/result", 0);
    }

    void im::reset_session(const QString& session_id)
    {
        log_not_available("reset_session");
        post_failed("sessions/reset/result", 0, [&session_id](coll_helper& coll) { coll.set_value_as_qstring("session_id", session_id); });
    }

    void im::store_local_pin(const QString& passcode)
    {
        if (g_core)
        {
            g_core->set_local_pin(passcode.toStdString());
            g_core->set_local_pin_enabled(true);
        }
        store_auth_parameters();
    }

    void im::verify_local_pin(int64_t seq, const QString& passcode)
    {
        const bool right = g_core && g_core->check_local_pin(passcode.toStdString());
        auto coll = make_gui_collection();
        coll.set_value_as_bool("result", right);
        post_to_gui("localpin/checked", seq, coll);
        // The right passcode starts the session that `connect` held back, once.
        if (right && waiting_for_local_pin_)
        {
            waiting_for_local_pin_ = false;
            load_auth_and_fetch_parameters();
        }
    }

    void im::remove_kappel_storage() { QFile::remove(core_dispatcher::get_kappel_cache_path()); }

    void im::get_tovu_key(int64_t seq, const QString&)
    {
        // A key that could not be had is not answered at all.
        Q_UNUSED(seq);
        qWarning("get_tovu_key: not available in this build");
    }

    void im::send_notify_sms(const QString&) { log_not_available("send_notify_sms"); }
}
