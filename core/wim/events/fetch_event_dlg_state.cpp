#include "core/wim/events/fetch_event_dlg_state.h"

#include <array>
#include <string_view>

#include <QtGlobal>

#include "core/tools/json_helper.h"
#include "core/wim/im.h"

namespace core::wim
{
    namespace
    {
        // The older-message id of a "tail" or "intro" object; -1 when it has none.
        int64_t older_msg_id(const rapidjson::Value& node)
        {
            int64_t id = -1;
            tools::unserialize_value(node, "olderMsgId", id);
            return id;
        }
    }

    namespace
    {
        // The three shared members of an event come in one allocation; each pointer shares it.
        struct shared_members
        {
            history_messages tail;
            history_messages intro;
            archive::persons_map persons;
        };
    }

    fetch_event_dlg_state::fetch_event_dlg_state()
    {
        const auto members = std::make_shared<shared_members>();
        tail_messages_ = std::shared_ptr<history_messages>(members, &members->tail);
        intro_messages_ = std::shared_ptr<history_messages>(members, &members->intro);
        persons_ = std::shared_ptr<archive::persons_map>(members, &members->persons);
    }

    int32_t fetch_event_dlg_state::parse(const rapidjson::Value& node)
    {
        enum member : size_t
        {
            sn, last_msg_id, unread_cnt, attention, unread_mentions, last_read_mention, yours, theirs, patch_version, del_upto,
            suspicious, stranger, no_recents_update, mchat_state, tail, intro, heads, parent_topic, count
        };
        static constexpr std::array<std::string_view, count> names = {
            "sn", "lastMsgId", "unreadCnt", "attention", "unreadMentionMeCount", "lastReadMention", "yours", "theirs", "patchVersion",
            "delUpto", "suspicious", "stranger", "noRecentsUpdate", "mchatState", "tail", "intro", "lastMessageHeads", "parentTopic",
        };
        // A dialog state carries many members: one pass finds them all.
        const auto m = tools::find_members(node, names);

        std::string aimid;
        int64_t last_msgid = 0;
        if (!tools::value_of(m[sn], aimid) || !tools::value_of(m[last_msg_id], last_msgid))
        {
            qDebug("failed to parse incoming dlg state event");
            return 15;
        }
        aimid_ = std::move(aimid);
        state_.set_last_msgid(last_msgid);

        if (uint32_t unread = 0; tools::value_of(m[unread_cnt], unread))
            state_.set_unread_count(unread);
        tools::flag_value_of(m[attention], state_.attention_);
        if (uint32_t mentions = 0; tools::value_of(m[unread_mentions], mentions))
        {
            const auto unread = state_.get_unread_count();
            if (mentions > unread)
            {
                qWarning("fixing up inconsistent unread numbers: %u unread mentions for %u total unread messages", mentions, unread);
                mentions = unread;
            }
            state_.set_unread_mentions_count(mentions);
        }
        tools::value_of(m[last_read_mention], state_.last_read_mention_);
        if (m[yours])
            tools::unserialize_value(*m[yours], "lastRead", state_.yours_last_read_);
        if (m[theirs])
        {
            tools::unserialize_value(*m[theirs], "lastRead", state_.theirs_last_read_);
            tools::unserialize_value(*m[theirs], "lastDelivered", state_.theirs_last_delivered_);
        }
        if (std::string version; tools::value_of(m[patch_version], version))
        {
            if (version.empty())
                qCritical("patchVersion is empty");
            state_.set_history_patch_version(std::move(version));
        }
        if (int64_t del_up_to = 0; tools::value_of(m[del_upto], del_up_to))
            state_.set_del_up_to(del_up_to);
        tools::flag_value_of(m[suspicious], state_.suspicious_);
        tools::flag_value_of(m[stranger], state_.stranger_);
        tools::flag_value_of(m[no_recents_update], state_.no_recents_update_);
        if (m[mchat_state] && m[mchat_state]->IsObject())
        {
            if (std::string version; tools::unserialize_value(*m[mchat_state], "infoVersion", version))
                state_.info_version_ = std::move(version);
            if (std::string version; tools::unserialize_value(*m[mchat_state], "membersVersion", version))
                state_.members_version_ = std::move(version);
        }

        parse_persons(node, *persons_);

        if (m[tail] && m[tail]->IsObject())
        {
            if (!read_message_list(*m[tail], older_msg_id(*m[tail]), aimid_, *tail_messages_, *persons_, true))
            {
                qDebug("failed to parse incoming tail dlg state messages");
                return 15;
            }
        }
        if (m[intro] && m[intro]->IsObject())
        {
            if (!read_message_list(*m[intro], older_msg_id(*m[intro]), aimid_, *intro_messages_, *persons_, false))
            {
                qDebug("failed to parse incoming intro dlg state messages");
                return 15;
            }
        }

        if (const auto person = persons_->find(aimid_); person != persons_->end())
        {
            state_.friendly_ = person->second.friendly.toStdString();
            state_.official_ = person->second.official.value_or(false);
        }

        if (m[heads] && m[heads]->IsArray())
            state_.set_heads(read_heads(*m[heads], *persons_));

        if (!m[parent_topic] || !m[parent_topic]->IsObject())
            return 0;
        archive::thread_parent_topic topic;
        topic.unserialize(*m[parent_topic]);
        state_.set_parent_topic(std::move(topic));
        return 0;
    }

    void fetch_event_dlg_state::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_dlg_state(this, std::move(on_complete));
    }
}
