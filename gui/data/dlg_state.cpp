#include "gui/data/dlg_state.h"

#include "core/collection_helper.h"
#include "gui/cache/friendly_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"
#include "gui/search/info_storage.h"
#include "gui/utils/features.h"
#include "gui/utils/text_formatting.h"

namespace Data
{
    QString DlgState::typingsText() const
    {
        QStringList names;
        names.reserve(typings.size());
        for (const auto& typing : typings)
        {
            const QString name = typing.chatterName.simplified();
            names.push_back(name.section(u' ', 0, 0));
        }
        return names.join(QStringLiteral(", "));
    }

    bool isDraftShown(const DlgState& state)
    {
        if (state.draft.isEmpty() || !Features::isThreadsApiSupported())
            return false;
        const auto dispatcher = Ui::GetDispatcher();
        const auto storage = dispatcher ? dispatcher->getInfoStorage() : nullptr;
        return !(storage && storage->isContactDeleted(state.aimid));
    }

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
        state.isMuted = Logic::getContactListModel()->isMuted(state.aimid);

        if (auto messageCollection = c.get_value_as_collection("message"))
        {
            const core::coll_helper m(messageCollection, false);
            if (auto message = unserializeMessage(m, state.aimid, myAimId, state.theirsLastDelivered, state.theirsLastRead, QString()))
            {
                state.hasMentionMe = message->mentions.contains(myAimId);
                if (c.get_value_as_bool("serialize_message"))
                {
                    auto preview = Utils::messagePreviewText(*message);
                    state.mediaType = preview.mediaType;
                    state.setText(std::move(preview.text));
                    state.links = std::move(preview.links);
                    state.mentionMsgId = message->id;
                    state.isLastMessageDelivered = message->id != -1;
                }
                state.senderAimId = message->chatSender;
                state.senderNick = message->chatFriendly;
                state.time = m.get_value_as_int("time");
                state.serverTime = m.get_value_as_int("server_time");
                state.outgoing = m.get_value_as_bool("outgoing");
                state.setLastMessage(std::move(message));
            }
        }
        if (auto pinned = c.get_value_as_array("pinned"))
        {
            MessageBuddies list;
            unserializeMessageList(pinned, state.aimid, myAimId, -1, -1, list, QStringLiteral("pinned"));
            state.setPinnedMessages(std::move(list));
        }
        if (auto heads = c.get_value_as_array("heads"))
        {
            state.heads.reserve(heads->size());
            Ui::forEachCollection(heads, [&state](const core::coll_helper& head)
            {
                const QString id = head.get_value_as_qstring("aimid");
                state.heads.push_back(DlgStateHead{id, Logic::getFriendlyContainer()->getFriendly(id)});
            });
        }
        if (c.is_value_exist("members_version"))
            state.membersVersion = c.get_value_as_qstring("members_version");
        if (c.is_value_exist("info_version"))
            state.infoVersion = c.get_value_as_qstring("info_version");
        if (auto draft = c.get_value_as_collection("draft"))
        {
            unserializeDraft(state.draft, core::coll_helper(draft, false), state.aimid);
            state.draftText = Utils::replaceMentions(state.draft.message.text.string(), state.draft.message.mentions.toStdMap());
        }
        if (c.is_value_exist("parentTopic"))
        {
            if (auto topic = createParentTopic(readParentTopicType(c)))
            {
                topic->unserialize(c);
                state.setParentTopic(std::move(topic));
            }
        }
        return state;
    }
}
