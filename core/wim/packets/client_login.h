#pragma once

// Password sign-in ("auth/clientLogin"): a login and a password (or an agent token in its
// place) for the long-lived authorisation token "a" and the server's clock. In the one-time-
// code-by-e-mail mode no secret is sent.

#include "core/wim/wim_packet.h"

namespace core::wim
{
    enum class token_type : int32_t
    {
        longterm = 0,
        otp_via_email = 1,
    };

    // The reply's server time "hostTime" and its token {"a", "expiresIn"}, and the clock offset
    // they give: what a password or phone sign-in reads from the reply's data.
    struct sign_in_token
    {
        QString a;
        uint32_t expires_in = 0;
        uint32_t host_time = 0;
        int64_t time_offset = 0;

        // 5 (unreadable reply) when a member is missing or of another type.
        int32_t read(const rapidjson::Value& data);
    };

    class client_login : public wim_packet
    {
    public:
        client_login(wim_packet_params params, QString login, QString password, token_type type);

        void set_installation_token(QString token) { installation_token_ = std::move(token); }

        const QString& get_a_token() const { return token_.a; }
        uint32_t get_expires_in() const { return token_.expires_in; }
        uint32_t get_host_time() const { return token_.host_time; }
        int64_t get_time_offset() const { return token_.time_offset; }

        std::string_view get_method() const override { return "authClientLogin"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 2; }
        bool is_post() const override { return true; }
        // Sent before any session exists.
        bool is_valid() const override { return true; }

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t execute_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        int32_t on_empty_data() override;
        int32_t on_status_error() override;

    private:
        QString login_;
        QString password_;
        token_type token_type_;
        QString installation_token_;
        sign_in_token token_;
    };
}
