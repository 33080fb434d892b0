#include "core/wim/events/fetch_event_small.h"

#include "core/tools/json_helper.h"
#include "core/wim/im.h"

namespace core::wim
{
    int32_t fetch_event_appsdata::parse(const rapidjson::Value& node)
    {
        if (const auto* apps = tools::find_member(node, "appsData"); apps && apps->IsObject())
        {
            const auto* store = tools::find_member(*apps, "store");
            store_changed_ = store && store->IsObject();
        }
        return 0;
    }

    void fetch_event_appsdata::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_appsdata(this, std::move(on_complete));
    }

    int32_t fetch_event_poll_update::parse(const rapidjson::Value& node)
    {
        poll_.unserialize(node);
        return 0;
    }

    void fetch_event_poll_update::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_poll_update(this, std::move(on_complete));
    }

    int32_t fetch_event_async_response::parse(const rapidjson::Value& node)
    {
        tools::unserialize_value(node, "reqId", req_id_);
        answer_.unserialize(node);
        return 0;
    }

    void fetch_event_async_response::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_async_response(this, std::move(on_complete));
    }
}
