#include "core/wim/packets/get_user_info.h"

#include "core/collection_helper.h"
#include "core/http/http_request.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    namespace
    {
        void take_text(const rapidjson::Value& node, std::string_view name, QString& out) { tools::unserialize_value(node, name, out); }

        void take_bool(const rapidjson::Value& node, std::string_view name, bool& out)
        {
            if (const auto* v = tools::find_member(node, name); v && v->IsBool())
                out = v->GetBool();
        }

        // An object member, or null when it is missing or of another kind.
        const rapidjson::Value* object_member(const rapidjson::Value& node, std::string_view name)
        {
            const auto* v = tools::find_member(node, name);
            return v && v->IsObject() ? v : nullptr;
        }
    }

    int32_t user_info::unserialize(const rapidjson::Value& results)
    {
        take_text(results, "firstName", first_name);
        take_text(results, "middleName", middle_name);
        take_text(results, "lastName", last_name);
        take_text(results, "friendly", friendly);
        take_text(results, "nick", nick);
        take_text(results, "about", about);
        take_text(results, "phone", phone);
        take_text(results, "avatarId", avatar_id);
        if (results.IsObject())
        {
            if (const auto* v = tools::find_member(results, "commonChats"); v && v->IsInt())
                common_chats = v->GetInt();
        }
        take_bool(results, "mute", mute);
        take_bool(results, "counterEnabled", counter_enabled);
        take_bool(results, "official", official);
        take_bool(results, "bot", bot);
        take_bool(results, "isFederation", federation);
        seen.unserialize(results);
        return 0;
    }

    void user_info::serialize(coll_helper& coll) const
    {
        coll.set_value_as_qstring("firstName", first_name);
        coll.set_value_as_qstring("middleName", middle_name);
        coll.set_value_as_qstring("lastName", last_name);
        coll.set_value_as_qstring("friendly", friendly);
        coll.set_value_as_qstring("nick", nick);
        coll.set_value_as_qstring("about", about);
        coll.set_value_as_qstring("phone", phone);
        coll.set_value_as_int("commonChats", common_chats);
        coll.set_value_as_bool("mute", mute);
        coll.set_value_as_bool("counterEnabled", counter_enabled);
        coll.set_value_as_bool("official", official);
        coll.set_value_as_bool("bot", bot);
        coll.set_value_as_bool("isFederation", federation);
        seen.serialize(coll);
    }

    int32_t id_info::unserialize(const rapidjson::Value& results)
    {
        if (const auto* user = object_member(results, "user"))
        {
            if (!tools::unserialize_value(*user, "sn", sn) || sn.isEmpty())
                return 0;
            take_text(*user, "about", description);
            take_text(*user, "friendly", name);
            take_text(*user, "nick", nick);
            take_bool(*user, "bot", bot);
            take_text(*user, "firstName", first_name);
            take_text(*user, "middleName", middle_name);
            take_text(*user, "lastName", last_name);
            type = kind::user;
        }
        else if (const auto* chat = object_member(results, "chat"))
        {
            if (!tools::unserialize_value(*chat, "sn", sn) || sn.isEmpty())
                return 0;
            take_text(*chat, "about", description);
            take_text(*chat, "name", name);
            tools::unserialize_value(*chat, "memberCount", member_count);
            take_text(*chat, "stamp", stamp);
            take_bool(*chat, "public", is_public);
            type = kind::chat;
        }
        return 0;
    }

    void id_info::serialize(coll_helper& coll) const
    {
        if (type == kind::none)
            return;
        coll_helper child(coll->create_collection(), true);
        child.set_value_as_qstring("sn", sn);
        child.set_value_as_qstring("name", name);
        child.set_value_as_qstring("description", description);
        child.set_value_as_qstring("first_name", first_name);
        child.set_value_as_qstring("middle_name", middle_name);
        child.set_value_as_qstring("last_name", last_name);
        if (type == kind::user)
        {
            child.set_value_as_qstring("nick", nick);
            child.set_value_as_bool("bot", bot);
            coll.set_value_as_collection("user", child.get());
        }
        else
        {
            child.set_value_as_qstring("stamp", stamp);
            child.set_value_as_int64("member_count", member_count);
            child.set_value_as_bool("public", is_public);
            coll.set_value_as_collection("chat", child.get());
        }
    }

    archive::person id_info::to_person() const
    {
        archive::person person;
        person.friendly = name;
        person.nick = nick;
        person.first_name = first_name;
        person.middle_name = middle_name;
        person.last_name = last_name;
        return person;
    }

    namespace
    {
        // The body {"params": {`name`: `value`}}.
        rapidjson::Document params_with_text(const char* name, const QString& value)
        {
            rapidjson::Document doc(rapidjson::kObjectType);
            auto& a = doc.GetAllocator();
            rapidjson::Value params(rapidjson::kObjectType);
            params.AddMember(rapidjson::StringRef(name), tools::make_string(value, a), a);
            doc.AddMember("params", params, a);
            return doc;
        }
    }

    get_user_info::get_user_info(wim_packet_params params, QString contact)
        : fortel_packet(std::move(params))
        , contact_(std::move(contact))
    {
    }

    int32_t get_user_info::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        auto doc = params_with_text("sn", contact_);
        setup_request(doc, doc.GetAllocator(), *request, get_method());
        return 0;
    }

    int32_t get_user_info::read_results(const rapidjson::Value& results)
    {
        info_.unserialize(results);
        if (!contact_.isEmpty())
        {
            archive::person person;
            person.friendly = info_.friendly;
            person.nick = info_.nick;
            person.official = info_.official;
            person.is_federation = info_.federation;
            persons_ = std::make_shared<archive::persons_map>();
            persons_->emplace(contact_.toStdString(), std::move(person));
        }
        return 0;
    }

    int32_t get_user_info::on_status_error()
    {
        // "Not now": the engine sends the request again later.
        if (get_status_code() == 40500)
            return wpie_error_too_fast_sending;
        return fortel_packet::on_status_error();
    }

    get_user_pbx_info::get_user_pbx_info(wim_packet_params params, QString contact)
        : fortel_packet(std::move(params))
        , contact_(std::move(contact))
    {
    }

    int32_t get_user_pbx_info::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        auto doc = params_with_text("sn", contact_);
        setup_request(doc, doc.GetAllocator(), *request, get_method());
        return 0;
    }

    int32_t get_user_pbx_info::read_results(const rapidjson::Value& results)
    {
        const auto* endpoints = tools::find_member(results, "endpoints");
        if (!endpoints || !endpoints->IsArray())
            return 0;
        for (const auto& endpoint : endpoints->GetArray())
        {
            QString number;
            if (endpoint.IsObject() && tools::unserialize_value(endpoint, "number", number))
                numbers_.push_back(std::move(number));
        }
        return 0;
    }

    get_id_info::get_id_info(wim_packet_params params, QString id)
        : fortel_packet(std::move(params))
        , id_(std::move(id))
    {
    }

    int32_t get_id_info::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        auto doc = params_with_text("id", id_);
        setup_request(doc, doc.GetAllocator(), *request, get_method());
        return 0;
    }

    int32_t get_id_info::read_results(const rapidjson::Value& results)
    {
        info_.unserialize(results);
        if (info_.type != id_info::kind::none)
        {
            persons_ = std::make_shared<archive::persons_map>();
            persons_->emplace(info_.sn.toStdString(), info_.to_person());
        }
        return 0;
    }

    get_id_info_batch::get_id_info_batch(wim_packet_params params, std::shared_ptr<const std::vector<QString>> ids)
        : fortel_packet(std::move(params))
        , ids_(ids ? std::move(ids) : std::make_shared<const std::vector<QString>>())
    {
    }

    int32_t get_id_info_batch::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value ids(rapidjson::kArrayType);
        ids.Reserve(static_cast<rapidjson::SizeType>(ids_->size()), a);
        for (const auto& id : *ids_)
            ids.PushBack(tools::make_string(id, a), a);
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("ids", ids, a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }

    int32_t get_id_info_batch::read_results(const rapidjson::Value& results)
    {
        if (!results.IsObject())
            return 0;
        for (const auto& member : results.GetObject())
        {
            const std::string id(member.name.GetString(), member.name.GetStringLength());
            if (id.empty() || !member.value.IsObject())
                continue;
            id_info info;
            info.unserialize(member.value);
            if (info.type == id_info::kind::none)
                continue;
            if (info.type == id_info::kind::user)
            {
                if (!persons_)
                    persons_ = std::make_shared<archive::persons_map>();
                (*persons_)[info.sn.toStdString()] = info.to_person();
            }
            if (infos_.find(id) == infos_.end())
                order_.push_back(id);
            infos_[id] = std::move(info);
        }
        return 0;
    }
}
