#include "core/wim/events/fetch_event_mention_me.h"

#include "core/tools/json_helper.h"
#include "core/wim/im.h"

namespace core::wim
{
    fetch_event_mention_me::fetch_event_mention_me()
        : persons_(std::make_shared<archive::persons_map>())
    {
    }

    int32_t fetch_event_mention_me::parse(const rapidjson::Value& node)
    {
        if (!tools::unserialize_value(node, "sn", contact_))
            return 15;
        const auto* message = tools::find_member(node, "message");
        if (!message || !message->IsObject())
            return 15;
        message_ = std::make_shared<archive::history_message>();
        if (message_->unserialize(*message, contact_.toStdString()) != 0)
            return 15;

        const auto* topic = tools::find_member(node, "parentTopic");
        has_parent_topic_ = topic && topic->IsObject();
        parse_persons(node, *persons_);
        message_->apply_persons_to_mentions(*persons_);
        return 0;
    }

    void fetch_event_mention_me::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_mention_me(this, std::move(on_complete));
    }
}
