#include "core/wim/packets/event_subscribe.h"

#include <QStringList>

#include "core/http/http_request.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    event_subscribe::event_subscribe(wim_packet_params params, const std::vector<subscription_ptr>& subscriptions)
        : fortel_packet(std::move(params))
    {
        for (const auto& s : subscriptions)
        {
            if (s)
                groups_[s->get_type()].push_back(s);
        }
    }

    int32_t event_subscribe::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value entries(rapidjson::kArrayType);
        for (const auto& [type, group] : groups_)
        {
            rapidjson::Value data(rapidjson::kObjectType);
            const auto key = group.front()->data_key();
            if (!key.empty())
            {
                rapidjson::Value ids(rapidjson::kArrayType);
                for (const auto& s : group)
                {
                    ids.Reserve(ids.Size() + static_cast<rapidjson::SizeType>(s->get_ids().size()), a);
                    for (const auto& id : s->get_ids())
                        ids.PushBack(tools::make_string(id, a), a);
                }
                data.AddMember(tools::make_string(key, a), ids, a);
            }
            rapidjson::Value entry(rapidjson::kObjectType);
            entry.AddMember("type", tools::make_string(subscriptions::subscription_type_name(type), a), a);
            entry.AddMember("data", data, a);
            entries.PushBack(entry, a);
        }
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("subscriptions", entries, a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }

    void event_subscribe::mark_all_active()
    {
        for (const auto& [type, group] : groups_)
            for (const auto& s : group)
                s->mark_active();
    }

    void event_subscribe::reset_requested()
    {
        for (const auto& [type, group] : groups_)
            for (const auto& s : group)
                if (s->get_state() == subscriptions::subscription_base::state::requested)
                    s->reset();
    }

    QString event_subscribe::types_text() const
    {
        QStringList names;
        for (const auto& [type, group] : groups_)
        {
            const auto name = subscriptions::subscription_type_name(type);
            names.push_back(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        }
        return names.join(QStringLiteral(", "));
    }
}
