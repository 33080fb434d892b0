#pragma once

// Three JSON-API requests about one message of a chat: its view count ("message/status"), its
// readers ("message/readers") and a read report that the report bot sends as a CSV file
// ("message/csvReadReport").

#include <vector>

#include <QString>

#include "core/archive/persons.h"
#include "core/wim/fortel/fortel_packet.h"

namespace core::wim
{
    // The common part: "params" {"mid", "chatSn"}, both texts; sent again after network failures.
    class message_report_packet : public fortel_packet
    {
    public:
        message_report_packet(wim_packet_params params, QString mid, QString chat_sn);

        int32_t get_min_api_version() const override { return 147; }
        bool is_resendable() const override { return true; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t on_status_error() override;

    protected:
        // The report's own answer to 20100 and 40500; 0 leaves them to the base mapping.
        virtual int32_t in_progress_error() const { return 0; }
        virtual int32_t not_allowed_error() const { return 0; }

    private:
        QString mid_;
        QString chat_sn_;
    };

    class message_status : public message_report_packet
    {
    public:
        using message_report_packet::message_report_packet;

        std::string_view get_method() const override { return "message/status"; }
        int32_t read_results(const rapidjson::Value& results) override;

        int32_t get_views_count() const { return views_count_; }

    private:
        int32_t views_count_ = 0;
    };

    class message_readers : public message_report_packet
    {
    public:
        struct reader
        {
            QString sn;
            int64_t read_at = 0;
        };

        message_readers(wim_packet_params params, QString mid, QString chat_sn);

        std::string_view get_method() const override { return "message/readers"; }
        int32_t read_results(const rapidjson::Value& results) override;

        std::vector<reader> get_readers() const { return readers_; }
        archive::persons_map get_persons() const { return *persons_; }

    private:
        std::vector<reader> readers_;
        std::shared_ptr<archive::persons_map> persons_;
    };

    class message_csv_read_report : public message_report_packet
    {
    public:
        message_csv_read_report(wim_packet_params params, QString mid, QString chat_sn);

        std::string_view get_method() const override { return "message/csvReadReport"; }
        int32_t read_results(const rapidjson::Value& results) override;

        const QString& get_bot_friendly() const { return bot_friendly_; }
        archive::persons_map get_persons() const { return persons_; }

    protected:
        int32_t in_progress_error() const override { return 10415; }
        int32_t not_allowed_error() const override { return 17; }

    private:
        QString bot_friendly_;
        archive::persons_map persons_;
    };
}
