#pragma once

// Sign-in with a phone number and a one-time code of the SMS registration service: the typed
// number made canonical ("normalizePhoneNumber"), a code sent to it ("phoneValidation") or
// dictated by a call ("get_code_by_phone_call"), and the sign-in with the number, the code's
// transaction id and the code ("loginWithPhoneNumber") for the authorisation token "a".

#include <memory>

#include "core/login_info.h"
#include "core/wim/packets/client_login.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    // What the four requests share: GET, valid before any session, the base's priority.
    class phone_packet : public wim_packet
    {
    public:
        using wim_packet::wim_packet;

        int32_t get_min_api_version() const override { return 71; }
        bool is_valid() const override { return true; }

    protected:
        // The registration service's address, the script and the query, and the log name.
        void set_address(http_request_simple& request, const QString& script_and_query) const;
    };

    class normalize_phone : public phone_packet
    {
    public:
        normalize_phone(wim_packet_params params, QString country, QString phone);

        const QString& get_normalized_phone() const { return normalized_; }

        std::string_view get_method() const override { return "normalizePhoneNumber"; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        int32_t on_http_client_error() override;

    private:
        QString country_;
        QString phone_;
        QString normalized_;
    };

    class validate_phone : public phone_packet
    {
    public:
        validate_phone(wim_packet_params params, QString phone, QString locale);

        const QString& get_phone() const { return phone_; }
        const QString& get_trans_id() const { return trans_id_; }
        bool is_existing() const { return existing_; }
        int32_t get_code_length() const { return code_length_; }
        const QString& get_ivr_url() const { return ivr_url_; }
        const QString& get_checks() const { return checks_; }

        std::string_view get_method() const override { return "phoneValidation"; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        int32_t on_status_error() override;

    private:
        QString phone_;
        QString locale_;
        QString trans_id_;
        bool existing_ = false;
        int32_t code_length_ = 0;
        QString ivr_url_;
        QString checks_;
    };

    class get_code_by_phone_call : public phone_packet
    {
    public:
        get_code_by_phone_call(wim_packet_params params, QString ivr_url);

        std::string_view get_method() const override { return "get_code_by_phone_call"; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;

    private:
        QString ivr_url_;
    };

    class phone_login : public phone_packet
    {
    public:
        phone_login(wim_packet_params params, const phone_info& info);

        const QString& get_a_token() const { return token_.a; }
        uint32_t get_expires_in() const { return token_.expires_in; }
        uint32_t get_host_time() const { return token_.host_time; }
        int64_t get_time_offset() const { return token_.time_offset; }

        std::string_view get_method() const override { return "loginWithPhoneNumber"; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        int32_t on_status_error() override { return wpie_phone_not_verified; }
        int32_t on_http_client_error() override;

    private:
        std::shared_ptr<phone_info> info_;
        sign_in_token token_;
    };
}
