#include "core/wim/events/fetch_event_dlg_state.h"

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

    fetch_event_dlg_state::fetch_event_dlg_state()
        : tail_messages_(std::make_shared<history_messages>())
        , intro_messages_(std::make_shared<history_messages>())
        , persons_(std::make_shared<archive::persons_map>())
    {
    }

    int32_t fetch_event_dlg_state::parse(const rapidjson::Value& node)
    {
        std::string aimid;
        int64_t last_msgid = 0;
        if (!tools::unserialize_value(node, "sn", aimid) || !tools::unserialize_value(node, "lastMsgId", last_msgid))
        {
            qDebug("failed to parse incoming dlg state event");
            return 15;
        }
        aimid_ = std::move(aimid);
        state_.set_last_msgid(last_msgid);

        if (uint32_t unread = 0; tools::unserialize_value(node, "unreadCnt", unread))
            state_.set_unread_count(unread);
        tools::unserialize_flag(node, "attention", state_.attention_);
        if (uint32_t mentions = 0; tools::unserialize_value(node, "unreadMentionMeCount", mentions))
        {
            const auto unread = state_.get_unread_count();
            if (mentions > unread)
            {
                qWarning("fixing up inconsistent unread numbers: %u unread mentions for %u total unread messages", mentions, unread);
                mentions = unread;
            }
            state_.set_unread_mentions_count(mentions);
        }
        tools::unserialize_value(node, "lastReadMention", state_.last_read_mention_);
        if (const auto* yours = tools::find_member(node, "yours"))
            tools::unserialize_value(*yours, "lastRead", state_.yours_last_read_);
        if (const auto* theirs = tools::find_member(node, "theirs"))
        {
            tools::unserialize_value(*theirs, "lastRead", state_.theirs_last_read_);
            tools::unserialize_value(*theirs, "lastDelivered", state_.theirs_last_delivered_);
        }
        if (std::string version; tools::unserialize_value(node, "patchVersion", version))
        {
            if (version.empty())
                qCritical("patchVersion is empty");
            state_.set_history_patch_version(std::move(version));
        }
        if (int64_t del_up_to = 0; tools::unserialize_value(node, "delUpto", del_up_to))
            state_.set_del_up_to(del_up_to);
        tools::unserialize_flag(node, "suspicious", state_.suspicious_);
        tools::unserialize_flag(node, "stranger", state_.stranger_);
        tools::unserialize_flag(node, "noRecentsUpdate", state_.no_recents_update_);
        if (const auto* chat_state = tools::find_member(node, "mchatState"); chat_state && chat_state->IsObject())
        {
            if (std::string version; tools::unserialize_value(*chat_state, "infoVersion", version))
                state_.info_version_ = std::move(version);
            if (std::string version; tools::unserialize_value(*chat_state, "membersVersion", version))
                state_.members_version_ = std::move(version);
        }

        persons_ = parse_persons(node);

        if (const auto* tail = tools::find_member(node, "tail"); tail && tail->IsObject())
        {
            if (!read_message_list(*tail, older_msg_id(*tail), aimid_, *tail_messages_, *persons_, true))
            {
                qDebug("failed to parse incoming tail dlg state messages");
                return 15;
            }
        }
        if (const auto* intro = tools::find_member(node, "intro"); intro && intro->IsObject())
        {
            if (!read_message_list(*intro, older_msg_id(*intro), aimid_, *intro_messages_, *persons_, false))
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

        if (const auto* heads = tools::find_member(node, "lastMessageHeads"); heads && heads->IsArray())
            state_.set_heads(read_heads(*heads, *persons_));

        const auto* parent_topic = tools::find_member(node, "parentTopic");
        if (!parent_topic || !parent_topic->IsObject())
            return 0;
        archive::thread_parent_topic topic;
        topic.unserialize(*parent_topic);
        state_.set_parent_topic(std::move(topic));
        return 0;
    }

    void fetch_event_dlg_state::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_dlg_state(this, std::move(on_complete));
    }
}
