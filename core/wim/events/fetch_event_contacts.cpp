#include "core/wim/events/fetch_event_contacts.h"

#include <exception>

#include "core/configuration/features.h"
#include "core/tools/json_helper.h"
#include "core/wim/im.h"

namespace core::wim
{
    namespace
    {
        // A non-empty string member, or an empty text.
        QString non_empty_text(const rapidjson::Value& node, std::string_view name)
        {
            QString text;
            tools::unserialize_value(node, name, text);
            return text;
        }
    }

    int32_t fetch_event_my_info::parse(const rapidjson::Value& node)
    {
        return info_->unserialize(node);
    }

    void fetch_event_my_info::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_my_info(this, std::move(on_complete));
    }

    int32_t fetch_event_presence::parse(const rapidjson::Value& node)
    {
        if (!tools::unserialize_value(node, "aimId", aimid_))
            return 15;
        presence_->unserialize_json(node);
        return 0;
    }

    void fetch_event_presence::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_presence(this, std::move(on_complete));
    }

    int32_t fetch_event_status::parse(const rapidjson::Value& node)
    {
        aimid_ = non_empty_text(node, "sn");
        if (aimid_.isEmpty() || !status_.unserialize(node))
            return 15;
        return 0;
    }

    void fetch_event_status::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_status(this, std::move(on_complete));
    }

    int32_t fetch_event_user_state::parse(const rapidjson::Value& node)
    {
        aimid_ = non_empty_text(node, "sn");
        if (aimid_.isEmpty())
            return 15;
        state_.unserialize(node);
        return 0;
    }

    void fetch_event_user_state::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_user_state(this, std::move(on_complete));
    }

    fetch_event_trust_status::fetch_event_trust_status()
        : trusted_(default_trusted_flag())
    {
    }

    int32_t fetch_event_trust_status::parse(const rapidjson::Value& node)
    {
        const auto* trusted = tools::find_member(node, "trusted");
        if (!trusted)
            return 15;
        if (trusted->IsBool())
            trusted_ = trusted->GetBool();
        else if (trusted->IsInt())
            trusted_ = trusted->GetInt() != 0;
        else
            return 15;
        return 0;
    }

    void fetch_event_trust_status::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_trust_status(this, std::move(on_complete));
    }

    int32_t fetch_event_buddy_list::parse(const rapidjson::Value& node)
    {
        list_ = std::make_shared<contactlist>();
        return list_->unserialize_json(node);
    }

    void fetch_event_buddy_list::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_buddies_list(this, std::move(on_complete));
    }

    fetch_event_diff::fetch_event_diff()
        : diff_(std::make_shared<diff_map>())
        , persons_(std::make_shared<archive::persons_map>())
    {
    }

    int32_t fetch_event_diff::parse(const rapidjson::Value& node)
    {
        if (!node.IsArray())
            return 15;
        try
        {
            for (const auto& entry : node.GetArray())
            {
                if (!entry.IsObject())
                    continue;
                std::string type;
                tools::unserialize_value(entry, "type", type);
                const auto* data = tools::find_member(entry, "data");
                if (!data || !data->IsArray())
                    continue;
                auto fragment = std::make_shared<contactlist>();
                fragment->unserialize_diff_json(*data);
                for (const auto& [aimid, person] : *fragment->get_persons())
                    persons_->emplace(aimid, person);
                diff_->emplace(std::move(type), std::move(fragment));
            }
        }
        catch (const std::exception&)
        {
            return 15;
        }
        return 0;
    }

    void fetch_event_diff::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_diff(this, std::move(on_complete));
    }

    int32_t fetch_event_user_added_to_buddy_list::parse(const rapidjson::Value& node)
    {
        const auto* requester = tools::find_member(node, "requester");
        const auto* display = tools::find_member(node, "displayAIMid");
        if (!requester || !display)
            return -1;
        tools::value_of(requester, requester_);
        tools::value_of(display, display_aimid_);
        return requester_.empty() || display_aimid_.empty() ? -1 : 0;
    }

    void fetch_event_user_added_to_buddy_list::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_user_added_to_buddy_list(this, std::move(on_complete));
    }

    int32_t fetch_event_archived_chats::parse(const rapidjson::Value& node)
    {
        const auto* version = tools::find_member(node, "contentVersion");
        if (!version || !version->IsInt())
            return 15;
        content_version_ = version->GetInt();
        return 0;
    }

    void fetch_event_archived_chats::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_archived_chats(this, std::move(on_complete));
    }
}
