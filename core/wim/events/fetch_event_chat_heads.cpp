#include "core/wim/events/fetch_event_chat_heads.h"

#include "core/tools/json_helper.h"
#include "core/wim/im.h"

namespace core::wim
{
    fetch_event_chat_heads::fetch_event_chat_heads()
        : heads_(std::make_shared<chat_heads>())
    {
    }

    int32_t fetch_event_chat_heads::parse(const rapidjson::Value& node)
    {
        if (!tools::unserialize_value(node, "sn", heads_->chat))
            return 15;

        if (const auto* reset = tools::find_member(node, "resetState"))
        {
            if (tools::is_flag(*reset))
                heads_->reset_state = tools::flag_of(*reset);
        }
        parse_persons(node, *heads_->persons);

        const auto* positions = tools::find_member(node, "positions");
        if (!positions || !positions->IsArray())
            return 0;

        for (const auto& position : positions->GetArray())
        {
            const auto* members = tools::find_member(position, "heads");
            int64_t msg_id = 0;
            if (!members || !members->IsArray() || !tools::unserialize_value(position, "msgId", msg_id))
                continue;
            QList<QString> ids;
            for (const auto& member : members->GetArray())
            {
                if (QString aimid; tools::unserialize_value(member, "sn", aimid))
                    ids.push_back(std::move(aimid));
            }
            if (!ids.isEmpty())
                heads_->heads[msg_id] = std::move(ids);
        }
        return 0;
    }

    void fetch_event_chat_heads::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_chat_heads(this, std::move(on_complete));
    }
}
