#include "core/archive/reactions.h"

#include <algorithm>
#include <limits>

#include <QDebug>

#include "core/archive/coll_util.h"
#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            msg_id_tlv = 1,
            my_reaction_tlv = 2,
            counters_tlv = 3,
            counter_reaction_tlv = 4,
            counter_count_tlv = 5,
            version_tlv = 6,
            update_kind_tlv = 7,
        };

        // Lowers the counter of the reaction the user had, dropping it when it reaches 0.
        void take_back(reactions_data& data)
        {
            const auto it = std::find_if(data.reactions.begin(), data.reactions.end(),
                                         [&](const reaction_counter& c) { return c.reaction == data.my_reaction; });
            data.my_reaction.clear();
            if (it == data.reactions.end())
                return;
            if (--it->count < 1)
                data.reactions.erase(it);
        }
    }

    void reactions_data::serialize(tools::binary_stream& out) const
    {
        tlv_form::writer w(out);
        w.i64(msg_id_tlv, msg_id);
        w.text(my_reaction_tlv, my_reaction);
        w.i64(version_tlv, version);
        w.i32(update_kind_tlv, update_kind);
        const auto list = w.begin(counters_tlv);
        for (const auto& counter : reactions)
        {
            // Each counter is one record of the list; its own pack holds the reaction and the count.
            const auto item = w.begin(0);
            w.text(counter_reaction_tlv, counter.reaction);
            w.i64(counter_count_tlv, counter.count);
            w.end(item);
        }
        w.end(list);
    }

    bool reactions_data::unserialize(const tools::binary_stream& in)
    {
        const tlv_form::pack_view pack(tlv_form::unread(in));
        if (!pack.ok())
            return false;
        for (const auto& i : pack.items())
        {
            switch (i.type)
            {
            case msg_id_tlv:
                msg_id = i.i64();
                break;
            case my_reaction_tlv:
                my_reaction = i.text();
                break;
            case version_tlv:
                version = i.i64();
                break;
            case update_kind_tlv:
                update_kind = i.i32();
                break;
            case counters_tlv:
            {
                const tlv_form::pack_view list(i);
                for (const auto& entry : list.items())
                {
                    const tlv_form::pack_view counter(entry);
                    const auto* reaction = counter.find(counter_reaction_tlv);
                    if (!reaction)
                        continue;
                    const auto* count = counter.find(counter_count_tlv);
                    reactions.push_back({ reaction->text(), count ? count->i64() : 0 });
                }
                break;
            }
            default:
                break;
            }
        }
        return msg_id != 0;
    }

    void reactions_data::serialize(coll_helper& coll) const
    {
        ibase_ptr<iarray> list(coll->create_array());
        list->reserve(static_cast<int32_t>(reactions.size()));
        for (const auto& counter : reactions)
        {
            coll_helper item(coll->create_collection(), true);
            if (!counter.reaction.empty())
                item.set_value_as_string("reaction", counter.reaction);
            item.set_value_as_int64("count", counter.count);
            coll::push_collection(coll.get(), list.get(), item.get());
        }
        coll.set_value_as_array("reactions", list.get());
        if (!my_reaction.empty())
            coll.set_value_as_string("my_reaction", my_reaction);
        coll.set_value_as_int64("msg_id", msg_id);
        coll.set_value_as_int64("version", version);
    }

    bool reactions_data::unserialize_v1(const json::value& node)
    {
        if (!node.IsObject())
            return false;
        const bool has_id = json::get(node, "msgId", msg_id);
        const bool has_chat = json::get(node, "chatId", chat_id);
        json::get(node, "version", version);
        json::get(node, "myReaction", my_reaction);
        if (const auto* list = json::member(node, "reactions"); list && list->IsArray())
        {
            for (const auto& element : list->GetArray())
            {
                reaction_counter counter;
                if (json::get(element, "reaction", counter.reaction) && json::get(element, "counter", counter.count))
                    reactions.push_back(std::move(counter));
            }
        }
        return has_id && has_chat;
    }

    bool reactions_data::unserialize_own(const json::value& node)
    {
        const bool has_chat = json::get(node, "chatSn", chat_id);
        const bool has_version = json::get(node, "version", version);
        const bool has_id = json::get(node, "msgId", msg_id);
        if (!has_chat || !has_version || !has_id)
            return false;
        const auto* mine = json::member(node, "myReactions");
        if (!mine || !mine->IsArray() || mine->Empty() || !(*mine)[0].IsString())
            return false;
        my_reaction = std::string(json::view((*mine)[0]));
        return true;
    }

    bool reactions_data::unserialize_v2(const json::value& node)
    {
        const bool has_id = json::get(node, "msgId", msg_id);
        const bool has_chat = json::get(node, "chatSn", chat_id);
        const bool has_version = json::get(node, "version", version);
        if (const auto* mine = json::member(node, "myReactions"))
        {
            if (mine->IsArray() && !mine->Empty() && (*mine)[0].IsString())
                my_reaction = std::string(json::view((*mine)[0]));
            else if (mine->IsString())
                my_reaction = std::string(json::view(*mine));
        }
        if (int32_t sub_code = 0; json::get(node, "subCode", sub_code))
            qWarning("error receiving rection for msg %lld, status code %d", static_cast<long long>(msg_id), sub_code);
        if (const auto* list = json::member(node, "counters"); list && list->IsArray())
        {
            for (const auto& element : list->GetArray())
            {
                if (!element.IsObject())
                    continue;
                for (auto m = element.MemberBegin(); m != element.MemberEnd(); ++m)
                {
                    if (m->value.IsInt64())
                        reactions.push_back({ std::string(json::view(m->name)), m->value.GetInt64() });
                }
            }
        }
        return has_id && has_chat && has_version;
    }

    void reactions_data::set_my_reaction(const std::string& reaction)
    {
        if (!my_reaction.empty())
        {
            update_kind = 0;
            take_back(*this);
        }
        update_kind = 0;
        my_reaction = reaction;
        const auto it = std::find_if(reactions.begin(), reactions.end(), [&](const reaction_counter& c) { return c.reaction == reaction; });
        if (it != reactions.end())
            ++it->count;
        else
            reactions.push_back({ reaction, 1 });
    }

    bool reactions_data::remove_my_reaction()
    {
        if (my_reaction.empty())
            return false;
        update_kind = 0;
        take_back(*this);
        return true;
    }

    void reactions_data::sort_reactions(std::vector<reaction_counter>& counters, const QHash<QString, int>& order)
    {
        const auto rank = [&order](const reaction_counter& c) {
            return order.value(QString::fromStdString(c.reaction), std::numeric_limits<int32_t>::max());
        };
        std::stable_sort(counters.begin(), counters.end(), [&](const reaction_counter& a, const reaction_counter& b) { return rank(a) < rank(b); });
    }

    void reactions_state::unserialize(const json::value& node)
    {
        json::get_flag(node, "exist", exist);
        if (const auto* data_node = json::member(node, "data"); data_node && data_node->IsObject())
        {
            reactions_data read;
            read.unserialize_v1(*data_node);
            data = std::move(read);
        }
    }
}
