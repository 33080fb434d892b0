#include "gui/data/poll_data.h"

#include "gui/gui_coll_helper.h"

namespace Data
{
    void PollData::unserialize(PollData& poll, const core::coll_helper& c)
    {
        if (c.is_value_exist("my_answer_id"))
            poll.myAnswerId = c.get_value_as_qstring("my_answer_id");
        if (c.is_value_exist("id"))
            poll.id = c.get_value_as_qstring("id");
        if (c.is_value_exist("can_stop"))
            poll.canStop = c.get_value_as_bool("can_stop");
        if (c.is_value_exist("closed"))
            poll.closed = c.get_value_as_bool("closed");
        if (c.is_value_exist("type"))
        {
            const QString type = c.get_value_as_qstring("type");
            poll.type = type == u"public" ? Type::public_poll : (type == u"anon" ? Type::anonymous : Type::none);
        }
        if (c.is_value_exist("answers"))
        {
            int64_t total = 0;
            auto array = c.get_value_as_array("answers");
            if (array)
                poll.answers.reserve(poll.answers.size() + array->size());
            Ui::forEachCollection(array, [&poll, &total](const core::coll_helper& a)
            {
                auto answer = std::make_shared<Answer>();
                if (a.is_value_exist("answer"))
                    answer->text = a.get_value_as_qstring("answer");
                if (a.is_value_exist("answer_id"))
                    answer->answerId = a.get_value_as_qstring("answer_id");
                if (a.is_value_exist("votes"))
                    answer->votes = a.get_value_as_int64("votes");
                total += answer->votes;
                if (!answer->answerId.isEmpty())
                    poll.answersById.insert(answer->answerId, answer);
                poll.answers.push_back(std::move(answer));
            });
            poll.votes = total;
        }
    }

    void PollData::serialize(const PollData& poll, core::icollection* collection)
    {
        Ui::gui_coll_helper p(collection->create_collection(), true);
        p.set_value_as_qstring("id", poll.id);
        core::ibase_ptr<core::iarray> array(collection->create_array());
        array->reserve(int32_t(poll.answers.size()));
        for (const auto& answer : poll.answers)
        {
            const QString text = answer ? answer->text : QString();
            Ui::appendCollection(collection, array.get(), [&text](Ui::gui_coll_helper& a) { a.set_value_as_qstring("answer", text); });
        }
        p.set_value_as_array("answers", array.get());
        core::coll_helper(collection, false).set_value_as_collection("poll", p.get());
    }
}
