#include "core/archive/dlg_state.h"

#include <ctime>

#include <QDebug>

#include "core/archive/coll_util.h"
#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            unread_count_tlv = 1,
            last_msgid_tlv = 2,
            yours_last_read_tlv = 3,
            theirs_last_read_tlv = 4,
            theirs_last_delivered_tlv = 5,
            last_message_tlv = 7,
            visible_tlv = 8,
            history_patch_version_tlv = 10,
            del_up_to_tlv = 11,
            friendly_tlv = 12,
            official_tlv = 13,
            last_message_unsent_tlv = 14,
            hidden_msgid_tlv = 15,
            unread_mentions_tlv = 16,
            pinned_tlv = 17,
            attention_tlv = 18,
            suspicious_tlv = 19,
            heads_tlv = 20,
            head_id_tlv = 21,
            head_friendly_tlv = 22,
            last_read_mention_tlv = 23,
            stranger_tlv = 24,
            info_version_tlv = 25,
            no_recents_update_tlv = 26,
            members_version_tlv = 27,
            parent_topic_tlv = 28,
            reaction_indicators_tlv = 29,
        };

        constexpr int64_t visible_fetch_window = 1800;
    }

    dlg_state::dlg_state()
        : last_message_(std::make_unique<history_message>())
    {
    }

    dlg_state::~dlg_state() = default;

    dlg_state::dlg_state(const dlg_state& other)
        : last_message_(std::make_unique<history_message>())
    {
        *this = other;
    }

    dlg_state& dlg_state::operator=(const dlg_state& other)
    {
        if (this == &other)
            return *this;
        unread_count_ = other.unread_count_;
        unread_mentions_count_ = other.unread_mentions_count_;
        info_version_ = other.info_version_;
        members_version_ = other.members_version_;
        last_read_mention_ = other.last_read_mention_;
        yours_last_read_ = other.yours_last_read_;
        theirs_last_read_ = other.theirs_last_read_;
        theirs_last_delivered_ = other.theirs_last_delivered_;
        hidden_msgid_ = other.hidden_msgid_;
        visible_ = other.visible_;
        last_message_unsent_ = other.last_message_unsent_;
        official_ = other.official_;
        suspicious_ = other.suspicious_;
        attention_ = other.attention_;
        stranger_ = other.stranger_;
        no_recents_update_ = other.no_recents_update_;
        has_reaction_indicators_ = other.has_reaction_indicators_;
        friendly_ = other.friendly_;
        heads_ = other.heads_;
        set_last_msgid(other.last_msgid_);
        del_up_to_ = other.del_up_to_;
        last_message_ = std::make_unique<history_message>(*other.last_message_);
        pinned_messages_ = other.pinned_messages_;
        draft_ = other.draft_;
        if (draft_ && draft_->message)
            draft_->message = std::make_shared<history_message>(*draft_->message);
        parent_topic_ = other.parent_topic_;
        history_patch_version_ = other.history_patch_version_;
        dlg_patch_version_ = other.dlg_patch_version_;
        return *this;
    }

    void dlg_state::set_history_patch_version(std::string v)
    {
        if (v.empty())
            qCritical("empty patch version");
        history_patch_version_ = std::move(v);
    }

    void dlg_state::serialize(tools::binary_stream& out) const
    {
        tlv_form::writer w(out);
        w.u32(unread_count_tlv, get_unread_count());
        w.i64(last_msgid_tlv, last_msgid_);
        w.i64(yours_last_read_tlv, yours_last_read_);
        w.i64(theirs_last_read_tlv, theirs_last_read_);
        w.i64(theirs_last_delivered_tlv, theirs_last_delivered_);
        w.flag(visible_tlv, visible_);
        w.text(friendly_tlv, friendly_);
        w.flag(official_tlv, official_);
        w.flag(suspicious_tlv, suspicious_);
        w.flag(last_message_unsent_tlv, last_message_unsent_);
        w.i64(hidden_msgid_tlv, hidden_msgid_);
        w.u32(unread_mentions_tlv, get_unread_mentions_count());
        w.flag(attention_tlv, attention_);
        w.i64(last_read_mention_tlv, last_read_mention_);
        w.flag(stranger_tlv, stranger_);
        w.flag(no_recents_update_tlv, no_recents_update_);
        w.flag(reaction_indicators_tlv, has_reaction_indicators_);
        if (info_version_)
            w.text(info_version_tlv, *info_version_);
        if (members_version_)
            w.text(members_version_tlv, *members_version_);
        w.text(history_patch_version_tlv, history_patch_version_);
        if (del_up_to_ > 0)
            w.i64(del_up_to_tlv, del_up_to_);

        const auto last = w.begin(last_message_tlv);
        last_message_->serialize(out);
        w.end(last);

        if (!pinned_messages_.empty())
        {
            const auto pinned = w.begin(pinned_tlv);
            for (const auto& message : pinned_messages_)
            {
                const auto item = w.begin(0);
                message->serialize(out);
                w.end(item);
            }
            w.end(pinned);
        }
        if (!heads_.empty())
        {
            const auto heads = w.begin(heads_tlv);
            for (const auto& [id, friendly] : heads_)
            {
                const auto item = w.begin(0);
                w.text(head_id_tlv, id);
                w.text(head_friendly_tlv, friendly);
                w.end(item);
            }
            w.end(heads);
        }
        if (parent_topic_)
        {
            const auto topic = w.begin(parent_topic_tlv);
            parent_topic_->serialize(out);
            w.end(topic);
        }
    }

    bool dlg_state::unserialize(const tools::binary_stream& in)
    {
        const tlv_form::pack_view pack(tlv_form::unread(in));
        if (!pack.ok())
            return false;
        for (uint32_t required : { unread_count_tlv, last_msgid_tlv, yours_last_read_tlv, theirs_last_read_tlv, theirs_last_delivered_tlv,
                                   last_message_tlv, visible_tlv })
        {
            if (!pack.has(required))
                return false;
        }

        unread_count_ = pack.find(unread_count_tlv)->u32();
        set_last_msgid(pack.find(last_msgid_tlv)->i64());
        yours_last_read_ = pack.find(yours_last_read_tlv)->i64();
        theirs_last_read_ = pack.find(theirs_last_read_tlv)->i64();
        theirs_last_delivered_ = pack.find(theirs_last_delivered_tlv)->i64();
        visible_ = pack.find(visible_tlv)->flag();

        if (const auto* i = pack.find(info_version_tlv))
            info_version_ = i->text();
        if (const auto* i = pack.find(members_version_tlv))
            members_version_ = i->text();
        if (const auto* i = pack.find(last_read_mention_tlv))
            last_read_mention_ = i->i64();
        if (const auto* i = pack.find(friendly_tlv))
            friendly_ = i->text();
        if (const auto* i = pack.find(history_patch_version_tlv))
            set_history_patch_version(i->text());
        if (const auto* i = pack.find(del_up_to_tlv))
            del_up_to_ = i->i64();
        if (const auto* i = pack.find(official_tlv))
            official_ = i->flag();
        if (const auto* i = pack.find(suspicious_tlv))
            suspicious_ = i->flag();
        if (const auto* i = pack.find(last_message_unsent_tlv))
            last_message_unsent_ = i->flag();
        if (const auto* i = pack.find(hidden_msgid_tlv))
            hidden_msgid_ = i->i64();
        if (const auto* i = pack.find(unread_mentions_tlv))
            unread_mentions_count_ = i->u32();
        if (const auto* i = pack.find(stranger_tlv))
            stranger_ = i->flag();
        if (const auto* i = pack.find(no_recents_update_tlv))
            no_recents_update_ = i->flag();
        if (const auto* i = pack.find(reaction_indicators_tlv))
            has_reaction_indicators_ = i->flag();
        if (const auto* i = pack.find(attention_tlv))
            attention_ = i->flag();

        last_message_->unserialize(pack.find(last_message_tlv)->view());

        if (const auto* i = pack.find(pinned_tlv))
        {
            const tlv_form::pack_view pinned(*i);
            if (pinned.ok())
            {
                history_block messages;
                for (const auto& item : pinned.items())
                {
                    auto message = std::make_shared<history_message>();
                    if (message->unserialize(item.view()) == 0)
                        messages.push_back(std::move(message));
                }
                pinned_messages_ = std::move(messages);
            }
        }
        if (const auto* i = pack.find(heads_tlv))
        {
            const tlv_form::pack_view heads(*i);
            if (heads.ok())
            {
                for (const auto& item : heads.items())
                {
                    const tlv_form::pack_view head(item);
                    const auto* id = head.find(head_id_tlv);
                    const auto* friendly = head.find(head_friendly_tlv);
                    if (id && friendly)
                        heads_.emplace_back(id->text(), friendly->text());
                }
            }
        }
        if (const auto* i = pack.find(parent_topic_tlv))
        {
            if (!parent_topic_)
                parent_topic_.emplace();
            parent_topic_->unserialize(i->view());
        }
        return true;
    }

    void dlg_state::serialize(coll_helper& coll, int64_t time_offset, int64_t last_fetch_time, bool serialize_message) const
    {
        coll.set_value_as_int64("unreads", get_unread_count());
        coll.set_value_as_int("unread_mention_count", static_cast<int32_t>(get_unread_mentions_count()));
        coll.set_value_as_int64("last_read_mention", last_read_mention_);
        coll.set_value_as_int64("last_msg_id", last_msgid_);
        coll.set_value_as_int64("yours_last_read", yours_last_read_);
        coll.set_value_as_int64("theirs_last_read", theirs_last_read_);
        coll.set_value_as_int64("theirs_last_delivered", theirs_last_delivered_);
        coll.set_value_as_int64("del_up_to", del_up_to_);
        if (!friendly_.empty())
            coll.set_value_as_string("friendly", friendly_);
        coll.set_value_as_bool("serialize_message", serialize_message);
        coll.set_value_as_bool("official", official_);
        coll.set_value_as_bool("suspicious", suspicious_);
        coll.set_value_as_bool("attention", attention_);
        coll.set_value_as_bool("stranger", stranger_);
        coll.set_value_as_bool("no_recents_update", no_recents_update_);
        coll.set_value_as_bool("has_reaction_indicators", has_reaction_indicators_);
        if (info_version_ && !info_version_->empty())
            coll.set_value_as_string("info_version", *info_version_);
        if (members_version_ && !members_version_->empty())
            coll.set_value_as_string("members_version", *members_version_);
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        coll.set_value_as_bool("visible", visible_ && (now + time_offset - last_fetch_time) < visible_fetch_window);

        coll_helper message(coll->create_collection(), true);
        last_message_->serialize(message, time_offset, serialize_message);
        coll.set_value_as_collection("message", message.get());

        if (!pinned_messages_.empty())
        {
            ibase_ptr<iarray> list(coll->create_array());
            for (const auto& pinned : pinned_messages_)
            {
                coll_helper item(coll->create_collection(), true);
                pinned->serialize(item, time_offset, true);
                coll::push_collection(coll.get(), list.get(), item.get());
            }
            coll.set_value_as_array("pinned", list.get());
        }
        if (!heads_.empty())
        {
            ibase_ptr<iarray> list(coll->create_array());
            for (size_t i = 0; i < heads_.size() && i < 3; ++i)
            {
                coll_helper item(coll->create_collection(), true);
                if (!heads_[i].first.empty())
                    item.set_value_as_string("aimid", heads_[i].first);
                coll::push_collection(coll.get(), list.get(), item.get());
            }
            coll.set_value_as_array("heads", list.get());
        }
        if (draft_)
        {
            coll_helper d(coll->create_collection(), true);
            draft_->serialize(d, time_offset);
            coll.set_value_as_collection("draft", d.get());
        }
        if (parent_topic_)
            parent_topic_->serialize(coll);
    }
}
