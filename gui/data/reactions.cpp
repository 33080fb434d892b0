#include "gui/data/reactions.h"

#include "gui/gui_coll_helper.h"

#include <algorithm>

namespace Data
{
    void Reactions::Reaction::unserialize(Reaction& r, const core::coll_helper& c)
    {
        r.reaction = c.get_value_as_qstring("reaction");
        r.count = c.get_value_as_int64("count");
    }

    void Reactions::Reaction::serialize(const Reaction& r, core::icollection* collection)
    {
        Ui::gui_coll_helper c(collection, false);
        c.set_value_as_qstring("reaction", r.reaction);
        c.set_value_as_int64("count", r.count);
    }

    void Reactions::unserialize(Reactions& r, const core::coll_helper& c)
    {
        r.msgId = c.get_value_as_int64("msg_id");
        r.myReaction = c.get_value_as_qstring("my_reaction");
        if (auto array = c.get_value_as_array("reactions"))
            r.reactions.reserve(r.reactions.size() + array->size());
        Ui::forEachCollection(c.get_value_as_array("reactions"), [&r](const core::coll_helper& element)
        {
            Reaction reaction;
            Reaction::unserialize(reaction, element);
            r.reactions.push_back(std::move(reaction));
        });
    }

    bool Reactions::isEmpty() const
    {
        return std::none_of(reactions.cbegin(), reactions.cend(), [](const Reaction& r) { return r.count != 0; });
    }

    bool Reactions::operator==(const Reactions& other) const
    {
        return msgId == other.msgId && myReaction == other.myReaction && reactions == other.reactions;
    }

    void ReactionsPage::unserialize(ReactionsPage& page, const core::coll_helper& c)
    {
        page.exhausted = c.get_value_as_bool("exhausted");
        page.newest = c.get_value_as_qstring("newest");
        page.oldest = c.get_value_as_qstring("oldest");
        Ui::forEachCollection(c.get_value_as_array("reactions"), [&page](const core::coll_helper& element)
        {
            page.reactions.push_back(Reaction{element.get_value_as_qstring("user"), element.get_value_as_qstring("reaction"),
                                              element.get_value_as_int64("time")});
        });
    }

    void AllowedReactions::unserialize(AllowedReactions& allowed, const core::coll_helper& c)
    {
        allowed.version = c.get_value_as_int64("version");
        allowed.chatId = c.get_value_as_qstring("chat_id");
        allowed.policy = c.get_value_as_int("policy");
        allowed.emojis += Ui::stringList(c.get_value_as_array("emojis"));
    }

    void readReactionsExist(bool& exist, const core::coll_helper& c)
    {
        if (c.is_value_exist("exist"))
            exist = c.get_value_as_bool("exist");
    }

    QDebug operator<<(QDebug dbg, const Reactions::Reaction& r)
    {
        QDebugStateSaver saver(dbg);
        dbg.nospace() << "Reaction(" << r.reaction << ", " << r.count << ")";
        return dbg;
    }
}
