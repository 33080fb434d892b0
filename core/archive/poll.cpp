#include "core/archive/poll.h"

#include "core/archive/coll_util.h"
#include "core/archive/tlv_form.h"
#include "core/collection_helper.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            id_tlv = 82,
            answer_tlv = 83,
            type_tlv = 84,
        };
    }

    void poll_data::serialize(coll_helper& coll) const
    {
        coll_helper poll(coll->create_collection(), true);
        ibase_ptr<iarray> list(poll->create_array());
        list->reserve(static_cast<int32_t>(answers.size()));
        for (const auto& answer : answers)
        {
            coll_helper item(poll->create_collection(), true);
            item.set_value_as_int64("votes", answer.votes);
            if (!answer.text.empty())
                item.set_value_as_string("answer", answer.text);
            if (!answer.answer_id.empty())
                item.set_value_as_string("answer_id", answer.answer_id);
            coll::push_collection(poll.get(), list.get(), item.get());
        }
        poll.set_value_as_array("answers", list.get());
        if (!my_answer_id.empty())
            poll.set_value_as_string("my_answer_id", my_answer_id);
        if (!id.empty())
            poll.set_value_as_string("id", id);
        if (!type.empty())
            poll.set_value_as_string("type", type);
        poll.set_value_as_bool("can_stop", can_stop);
        poll.set_value_as_bool("closed", closed);
        coll.set_value_as_collection("poll", poll.get());
    }

    bool poll_data::unserialize(const json::value& node)
    {
        if (!node.IsObject())
            return false;
        json::get(node, "id", id);
        json::get(node, "myAnswerId", my_answer_id);
        json::get_flag(node, "closed", closed);
        json::get_flag(node, "canStop", can_stop);
        json::get(node, "type", type);
        if (const auto* list = json::member(node, "answers"); list && list->IsArray())
        {
            for (const auto& element : list->GetArray())
            {
                poll_answer answer;
                json::get(element, "answerId", answer.answer_id);
                json::get(element, "text", answer.text);
                json::get(element, "votes", answer.votes);
                answers.push_back(std::move(answer));
            }
        }
        return true;
    }

    bool poll_data::unserialize(const coll_helper& coll)
    {
        if (coll.is_value_exist("id"))
            id = coll.get_value_as_string("id");
        if (coll.is_value_exist("type"))
            type = coll.get_value_as_string("type");
        if (auto* list = coll.get_value_as_array("answers"))
        {
            for (int32_t i = 0; i < list->size(); ++i)
            {
                const coll_helper item(coll::collection_at(list, i), false);
                poll_answer answer;
                answer.text = item.get_value_as_string("answer");
                answer.votes = item.get_value_as_int64("votes");
                answers.push_back(std::move(answer));
            }
        }
        return true;
    }

    void poll_data::serialize(tlv_form::writer& w) const
    {
        w.text(id_tlv, id);
        for (const auto& answer : answers)
            w.text(answer_tlv, answer.text);
        w.text(type_tlv, type);
    }

    poll_data poll_data::from_pack(const tlv_form::pack_view& pack)
    {
        poll_data poll;
        for (const auto& i : pack.items())
        {
            if (i.type == id_tlv)
                poll.id = i.text();
            else if (i.type == answer_tlv)
                poll.answers.push_back({ 0, i.text(), {} });
            else if (i.type == type_tlv)
                poll.type = i.text();
        }
        return poll;
    }
}
