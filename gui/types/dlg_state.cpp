#include "gui/types/dlg_state.h"

#include "core/collection_helper.h"

namespace Data
{
    DlgState unserializeDlgState(const core::coll_helper& c, const QString& myAimId)
    {
        DlgState state;
        state.aimid = c.get_value_as_qstring("contact").toLower();
        state.unreadCount = c.get_value_as_int64("unreads");
        state.lastReadMention = c.get_value_as_int64("last_read_mention");
        state.lastMsgId = c.get_value_as_int64("last_msg_id");
        state.yoursLastRead = c.get_value_as_int64("yours_last_read");
        state.theirsLastRead = c.get_value_as_int64("theirs_last_read");
        state.theirsLastDelivered = c.get_value_as_int64("theirs_last_delivered");
        state.delUpTo = c.get_value_as_int64("del_up_to");
        state.visible = c.get_value_as_bool("visible");
        state.friendly = c.get_value_as_qstring("friendly");
        state.chat = c.get_value_as_bool("is_chat");
        state.official = c.get_value_as_bool("official");
        state.attention = c.get_value_as_bool("attention");
        state.unreadMentionsCount = c.get_value_as_int("unread_mention_count");
        state.suspicious = c.get_value_as_bool("suspicious");
        state.stranger = c.get_value_as_bool("stranger");
        state.noRecentsUpdate = c.get_value_as_bool("no_recents_update");
        state.hasReactionIndicators = c.get_value_as_bool("has_reaction_indicators");

        if (auto messageCollection = c.get_value_as_collection("message"))
        {
            const core::coll_helper m(messageCollection, false);
            auto message = unserializeMessage(m, state.aimid, myAimId, state.theirsLastDelivered, state.theirsLastRead, QString());
            state.hasMentionMe = message->mentions.contains(myAimId);
            state.senderAimId = message->chatSender;
            state.senderNick = message->chatFriendly;
            state.time = m.get_value_as_int("time");
            state.serverTime = m.get_value_as_int("server_time");
            state.outgoing = m.get_value_as_bool("outgoing");
            state.lastMessage = std::move(message);
        }
        unserializeMessageList(c.get_value_as_array("pinned"), state.aimid, myAimId, -1, -1, state.pinnedMessages, QStringLiteral("pinned"));
        if (c.is_value_exist("members_version"))
            state.membersVersion = c.get_value_as_qstring("members_version");
        if (c.is_value_exist("info_version"))
            state.infoVersion = c.get_value_as_qstring("info_version");
        if (auto draft = c.get_value_as_collection("draft"))
        {
            unserializeDraft(state.draft, core::coll_helper(draft, false), state.aimid);
            state.draftText = state.draft.message.text;
        }
        return state;
    }
}
