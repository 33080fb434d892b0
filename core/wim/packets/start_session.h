#pragma once

// Session start ("aim/startSession"): presents the client key and the authorisation token,
// describes the client and the events it wants, and receives the session id, the long-poll
// address and the own user id.

#include "core/wim/wim_packet.h"

namespace core::wim
{
    class start_session : public wim_packet
    {
    public:
        start_session(wim_packet_params params, QString device_id, QString language, QString trigger);

        const QString& get_fetch_url() const { return fetch_url_; }
        const QString& get_aimsid() const { return aimsid_; }
        const QString& get_aimid() const { return aimid_; }
        const QString& get_tenant_id() const { return tenant_id_; }
        uint64_t get_ts() const { return ts_; }
        bool need_relogin() const { return need_relogin_; }
        bool need_correct_ts() const { return need_correct_ts_; }

        std::string_view get_method() const override { return "startSession"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 2; }
        bool is_post() const override { return true; }

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t execute_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        void parse_error_data(const rapidjson::Value& data) override;
        int32_t on_status_error() override;

        // The comma-separated lists the request announces.
        static QString events_list();
        static QString presence_fields_list();
        static QString assert_caps_list();
        static QString interest_caps_list();
        // [{"type":"status"}, ...]: the subscriptions every session start asks for; empty when none.
        static QString subscriptions_list();

    private:
        QString device_id_;
        QString language_;
        QString trigger_;
        bool need_relogin_ = false;
        bool need_correct_ts_ = false;
        QString fetch_url_;
        QString aimsid_;
        QString aimid_;
        QString tenant_id_;
        uint64_t ts_ = 0;
    };
}
