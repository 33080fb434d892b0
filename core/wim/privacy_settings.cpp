#include "core/wim/privacy_settings.h"

#include "core/collection_helper.h"
#include "core/configuration/features.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    namespace
    {
        const char* access_text(int32_t value)
        {
            switch (value)
            {
                case privacy_settings::everybody: return "everybody";
                case privacy_settings::my_contacts: return "myContacts";
                case privacy_settings::nobody: return "nobody";
                default: return nullptr;
            }
        }

        int32_t access_value(std::string_view text)
        {
            if (text == "everybody")
                return privacy_settings::everybody;
            if (text == "myContacts")
                return privacy_settings::my_contacts;
            if (text == "nobody")
                return privacy_settings::nobody;
            return privacy_settings::not_set;
        }
    }

    privacy_settings::privacy_settings()
    {
        groups_.push_back({ "lastseen", not_set, std::nullopt, 0 });
        groups_.push_back({ "calls", not_set, std::nullopt, 0 });
        groups_.push_back({ "groups", not_set, std::string("inviteBlacklistSize"), 0 });
        if (core::is_sms_notify_setting_shown())
            groups_.push_back({ "smsNotify", not_set, std::nullopt, 0 });
    }

    bool privacy_settings::set_value(std::string_view name, int32_t value)
    {
        for (auto& g : groups_)
        {
            if (g.name == name)
            {
                g.value = value;
                return true;
            }
        }
        return false;
    }

    int32_t privacy_settings::get_value(std::string_view name) const
    {
        for (const auto& g : groups_)
            if (g.name == name)
                return g.value;
        return not_set;
    }

    void privacy_settings::serialize_json(rapidjson::Value& target, rapidjson::Document::AllocatorType& a) const
    {
        for (const auto& g : groups_)
        {
            const char* text = access_text(g.value);
            if (!text)
                continue;
            rapidjson::Value node(rapidjson::kObjectType);
            node.AddMember("allowTo", rapidjson::StringRef(text), a);
            target.AddMember(tools::make_string(g.name, a), node, a);
        }
    }

    int32_t privacy_settings::unserialize(const rapidjson::Value& results)
    {
        if (!results.IsObject())
            return 0;
        for (const auto& member : results.GetObject())
        {
            const std::string_view name(member.name.GetString(), member.name.GetStringLength());
            for (auto& g : groups_)
            {
                if (g.name != name)
                    continue;
                if (std::string text; tools::unserialize_value(member.value, "allowTo", text))
                    g.value = access_value(text);
                if (g.extra_name && member.value.IsObject())
                {
                    if (const auto* extra = tools::find_member(member.value, g.extra_name->c_str()); extra && extra->IsInt())
                        g.extra_value = extra->GetInt();
                }
            }
        }
        return 0;
    }

    void privacy_settings::serialize(coll_helper& coll) const
    {
        ibase_ptr<iarray> array(coll->create_array());
        for (const auto& g : groups_)
        {
            if (g.value == not_set)
                continue;
            coll_helper item(coll->create_collection(), true);
            item.set_value_as_string("name", g.name);
            item.set_value_as_int("allowTo", g.value);
            item.set_value_as_int("blacklistSize", g.extra_value);
            ibase_ptr<ivalue> value(coll->create_value());
            value->set_as_collection(item.get());
            array->push_back(value.get());
        }
        coll.set_value_as_array("privacy_groups", array.get());
    }
}
