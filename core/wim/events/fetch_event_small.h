#pragma once

// Small server events: app data, poll updates and late answers.

#include <QString>

#include "core/archive/poll.h"
#include "core/wim/callback_answer.h"
#include "core/wim/events/fetch_event.h"

namespace core::wim
{
    // "apps": when the apps data hold a "store" object, the sticker metadata is reloaded.
    class fetch_event_appsdata : public fetch_event
    {
    public:
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        bool is_store_changed() const { return store_changed_; }

    private:
        bool store_changed_ = false;
    };

    // "pollUpdate": the state of a poll changed.
    class fetch_event_poll_update : public fetch_event
    {
    public:
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        const archive::poll_data& get_poll() const { return poll_; }

    private:
        archive::poll_data poll_;
    };

    // "asyncResponse": an answer that arrives apart from its request, named by the request id.
    class fetch_event_async_response : public fetch_event
    {
    public:
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        const QString& get_req_id() const { return req_id_; }
        const callback_answer& get_answer() const { return answer_; }

    private:
        QString req_id_;
        callback_answer answer_;
    };
}
