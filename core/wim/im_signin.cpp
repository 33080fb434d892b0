// Sign-in requests of the login page other than the password: phone codes, QR sign-in of
// another device, the identity service, the server's session list and the local passcode.
//
// The server requests of the phone, QR, identity-service, session-list, key and notification
// operations are not part of this build: each of them logs that and gives the GUI the answer
// of a failed request under its sequence number, so the page never waits for nothing.

#include "core/core_dispatcher.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/wim/wim_packet.h"

#include <QFile>

namespace core::wim
{
    namespace
    {
        constexpr int32_t request_not_available = wpie_invalid_request;
        // The answer to a phone-code request without a country or a phone.
        constexpr int32_t phone_missing = 7;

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

    void im::login_normalize_phone(int64_t seq, const QString& country, const QString& phone, const QString&, bool)
    {
        auto coll = make_gui_collection();
        coll.set_value_as_bool("result", false);
        // An empty country or phone is refused without asking the server.
        coll.set_value_as_int("error", country.isEmpty() || phone.isEmpty() ? phone_missing : request_not_available);
        if (!country.isEmpty() && !phone.isEmpty())
            log_not_available("login_normalize_phone");
        post_to_gui("login_get_sms_code_result", seq, coll);
    }

    void im::login_by_phone(int64_t, const phone_info& info)
    {
        // No phone-code request can have succeeded here, so the registration data is empty.
        if (info.sms_code_.isEmpty())
            qWarning("sms code is empty");
        qWarning("phone registration data is empty");
    }

    void im::confirm_attach_phone(int64_t, const phone_info&)
    {
        // Only a pending phone attach is confirmed, and none can be pending without the
        // phone-code request.
        qWarning("confirm_attach_phone: no phone attach is pending");
    }

    void im::phoneinfo(int64_t seq, const QString&, const QString&)
    {
        log_not_available("phoneinfo");
        post_failed("phoneinfo/result", seq, [](coll_helper& coll) { coll.set_value_as_bool("is_phone_valid", false); });
    }

    void im::get_code_by_phone_call(const QString&) { log_not_available("get_code_by_phone_call"); }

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
        auto coll = make_gui_collection();
        coll.set_value_as_bool("result", g_core && g_core->check_local_pin(passcode.toStdString()));
        post_to_gui("localpin/checked", seq, coll);
    }

    void im::remove_kappel_storage() { QFile::remove(core_dispatcher::get_kappel_cache_path()); }

    void im::get_tovu_key(int64_t seq, const QString&)
    {
        log_not_available("get_tovu_key");
        post_failed("tovu/get_key/result", seq);
    }

    void im::send_notify_sms(const QString&) { log_not_available("send_notify_sms"); }
}
