#pragma once

// One request of the event long-poll ("fetchEvents"): a GET on the address the server handed
// out, held by the server until it has events or the poll's time runs out. Its events are kept
// in arrival order for the session engine; the reply also gives the next address, when the next
// poll may start, how long it may wait, and the server's clock.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/wim/events/fetch_event_list.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    class fetch_parameters;

    class fetch : public wim_packet
    {
    public:
        // Waits up to the given milliseconds; true means the wait was cut short and the poll
        // must not run.
        using wait_function = std::function<bool(int64_t)>;

        fetch(wim_packet_params params, const fetch_parameters& fetch_params, uint64_t timeout_ms, bool hidden, wait_function wait);

        std::shared_ptr<fetch_event> push_event(std::shared_ptr<fetch_event> event) { return events_->push_event(std::move(event)); }
        std::shared_ptr<fetch_event> pop_event() { return events_->pop_event(); }
        // The parsed events, for the engine's one-at-a-time hand-over.
        const std::shared_ptr<fetch_event_list>& get_events() const { return events_; }

        uint64_t get_fetch_id() const { return fetch_id_; }
        session_end get_session_ended() const { return events_->get_session_ended(); }
        const QString& get_next_fetch_url() const { return next_fetch_url_; }
        int64_t get_next_fetch_time() const { return next_fetch_time_; }
        int64_t get_ts() const { return ts_; }
        int64_t get_time_offset() const { return time_offset_; }
        int64_t get_time_offset_local() const { return time_offset_local_; }
        int64_t get_request_time() const { return request_time_; }
        int64_t get_reply_time() const { return reply_time_; }
        double get_transfer_time() const { return transfer_time_; }
        int64_t get_timezone_offset() const { return timezone_offset_; }
        int32_t get_events_count() const { return events_->get_events_count(); }
        uint64_t get_fetch_timeout() const { return fetch_timeout_; }
        bool is_hotstart_data_complete() const { return hotstart_data_complete_; }

        std::string_view get_method() const override { return "fetchEvents"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 0; }

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t execute_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        int32_t on_status_error() override;

        // The names the long poll announces for suggestion types (1, 2, 3); empty for others.
        static QString suggest_type_name(int32_t type);

        // Bounds of the timing that a reply sets for the next poll: the wait before it and the
        // time the server may hold it. A value beyond them would stall the loop or overflow.
        static constexpr int64_t max_time_to_next_fetch_ms = 60'000;
        static constexpr uint64_t max_fetch_timeout_s = 300;
        static uint64_t bounded_fetch_timeout_s(uint64_t seconds) { return std::min(seconds, max_fetch_timeout_s); }

    private:
        uint64_t fetch_id_;
        QString fetch_url_;
        uint64_t timeout_ms_;
        wait_function wait_;
        int64_t not_before_;
        std::shared_ptr<fetch_event_list> events_;
        QString next_fetch_url_;
        int64_t next_fetch_time_;
        int64_t ts_ = 0;
        int64_t time_offset_ = 0;
        int64_t time_offset_local_ = 0;
        int64_t request_time_ = 0;
        int64_t reply_time_ = 0;
        double transfer_time_ = 0;
        int64_t timezone_offset_ = 0;
        bool hidden_;
        uint64_t fetch_timeout_ = 60;
        uint64_t extra_timeout_s_;
        std::vector<int32_t> suggest_types_;
        bool hotstart_;
        bool hotstart_data_complete_ = false;
    };
}
