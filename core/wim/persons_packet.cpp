#include "core/wim/persons_packet.h"

#include "core/tools/json_helper.h"

namespace core::wim
{
    namespace
    {
        // The domain that old-style numeric ids carry.
        constexpr std::string_view numeric_id_suffix = "@uin.zibbo";

        bool has_official_honour(const rapidjson::Value& person)
        {
            const auto* honours = tools::find_member(person, "honours");
            if (!honours || !honours->IsArray())
                return false;
            for (const auto& honour : honours->GetArray())
            {
                if (honour.IsString() && tools::string_view_of(honour) == "official")
                    return true;
            }
            return false;
        }
    }

    std::shared_ptr<archive::persons_map> parse_persons(const rapidjson::Value& node)
    {
        auto persons = std::make_shared<archive::persons_map>();
        parse_persons(node, *persons);
        return persons;
    }

    void parse_persons(const rapidjson::Value& node, archive::persons_map& persons)
    {
        persons.clear();
        const auto* list = tools::find_member(node, "persons");
        if (!list || !list->IsArray())
            return;

        bool federation = false;
        if (const auto* flag = tools::find_member(node, "isFederation"); flag && flag->IsBool())
            federation = flag->GetBool();

        for (const auto& element : list->GetArray())
        {
            std::string aimid;
            archive::person person;
            if (!tools::unserialize_value(element, "sn", aimid) || !tools::unserialize_value(element, "friendly", person.friendly))
                continue;
            if (aimid.size() > numeric_id_suffix.size() && aimid.ends_with(numeric_id_suffix))
                aimid.resize(aimid.size() - numeric_id_suffix.size());
            tools::unserialize_value(element, "nick", person.nick);
            if (const auto* official = tools::find_member(element, "official"); official && official->IsBool())
                person.official = official->GetBool();
            else
                person.official = has_official_honour(element);
            person.is_federation = federation;
            persons.emplace(std::move(aimid), std::move(person));
        }
    }
}
