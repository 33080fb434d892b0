#pragma once

// "checkNick"/"setNick" for the account's nickname and "checkGroupStamp" for a group's public
// nick. Their refusals have codes of their own, and no failure of theirs asks for a new token
// or a new session.

#include <QString>

#include "core/wim/fortel/fortel_packet.h"

namespace core::wim
{
    class nick_packet : public fortel_packet
    {
    public:
        // 40000 a malformed nick, 40600 a nick that is taken, 40100 a nick that may not be had.
        static constexpr int32_t invalid_nick = 9000;
        static constexpr int32_t nick_taken = 9001;
        static constexpr int32_t nick_not_allowed = 9002;

        using fortel_packet::fortel_packet;

        int32_t get_min_api_version() const override { return 71; }
        int32_t on_status_error() override;
        // An expired token is one more refusal here: it asks for no refresh.
        int32_t execute() override;

    protected:
        // "params" {key: value}.
        void build_nick_request(http_request_simple& request, std::string_view key, const QString& value);
    };

    class check_nick : public nick_packet
    {
    public:
        check_nick(wim_packet_params params, QString nick, bool set);

        std::string_view get_method() const override { return set_ ? "setNick" : "checkNick"; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;

    private:
        QString nick_;
        bool set_;
    };

    class check_group_nick : public nick_packet
    {
    public:
        check_group_nick(wim_packet_params params, QString stamp);

        std::string_view get_method() const override { return "checkGroupStamp"; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;

    private:
        QString stamp_;
    };
}
