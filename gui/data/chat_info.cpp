#include "gui/data/chat_info.h"

#include "core/collection_helper.h"
#include "gui/core_dispatcher.h"
#include "gui/data/my_info.h"
#include "gui/gui_coll_helper.h"
#include "gui/search/info_storage.h"
#include "gui/utils/features.h"

namespace
{
    // The key's flag, and the feature only when the key is set.
    bool flagWithFeature(const core::coll_helper& c, std::string_view key, bool (*feature)())
    {
        return c.get_value_as_bool(key) && feature();
    }

    template <typename F>
    void forEachElement(core::iarray* array, F&& f)
    {
        if (!array)
            return;
        for (int32_t i = 0; i < array->size(); ++i)
        {
            auto value = array->get_at(i);
            // An element that is not a collection reads as an empty one.
            const core::coll_helper element(value ? value->get_as_collection() : nullptr, false);
            f(element);
        }
    }
}

namespace Data
{
    QVector<ChatMemberInfo> unserializeChatMembers(const core::coll_helper& c, const QString& creator)
    {
        QVector<ChatMemberInfo> members;
        core::iarray* array = c.is_value_exist("members") ? c.get_value_as_array("members") : c.get_value_as_array("subscribers");
        if (!array)
            return members;
        members.reserve(array->size());
        forEachElement(array, [&members, &creator](const core::coll_helper& m)
        {
            ChatMemberInfo member;
            member.aimId = m.get_value_as_qstring("aimid");
            member.role = m.get_value_as_qstring("role");
            member.lastseen = unserializeLastSeen(m);
            member.isCreator = creator.isEmpty() ? member.role == u"admin" : member.aimId == creator;
            if (m.is_value_exist("canRemoveTill") && member.role != u"admin" && member.role != u"moder")
                member.canRemoveTill = QDateTime::fromSecsSinceEpoch(m.get_value_as_int64("canRemoveTill"));
            if (m.is_value_exist("bot"))
            {
                member.bot = m.get_value_as_bool("bot");
                if (member.bot)
                {
                    if (auto dispatcher = Ui::GetDispatcher())
                        dispatcher->getInfoStorage()->addBot(member.aimId);
                }
            }
            members.push_back(std::move(member));
        });
        return members;
    }

    ChatInfo unserializeChatInfo(const core::coll_helper& c)
    {
        ChatInfo info;
        info.aimId = c.get_value_as_qstring("aimid");
        info.name = c.get_value_as_qstring("name").trimmed();
        info.location = c.get_value_as_qstring("location");
        info.about = c.get_value_as_qstring("about");
        info.rules = c.get_value_as_qstring("rules");
        info.yourRole = c.get_value_as_qstring("your_role");
        info.owner = c.get_value_as_qstring("owner");
        info.membersVersion = c.get_value_as_qstring("members_version");
        info.infoVersion = c.get_value_as_qstring("info_version");
        info.stamp = c.get_value_as_qstring("stamp");
        info.creator = c.get_value_as_qstring("creator");
        info.defaultRole = c.get_value_as_qstring("default_role");
        info.inviter = c.get_value_as_qstring("inviter");
        info.createTime = c.get_value_as_int("create_time");
        info.adminsCount = c.get_value_as_int("admins_count");
        info.membersCount = c.get_value_as_int("members_count");
        info.friendsCount = c.get_value_as_int("friend_count");
        info.blockedCount = c.get_value_as_int("blocked_count");
        info.pendingCount = c.get_value_as_int("pending_count");
        info.yourInvitesCount = c.get_value_as_int("your_invites_count");
        info.youBlocked = c.get_value_as_bool("you_blocked");
        info.youPending = c.get_value_as_bool("you_pending");
        info.isPublic = c.get_value_as_bool("public");
        info.joinModeration = c.get_value_as_bool("joinModeration");
        info.threadsEnabled = c.get_value_as_bool("threadsEnabled");
        info.isLive = c.get_value_as_bool("live");
        info.isControlled = c.get_value_as_bool("controlled");
        info.youMember = c.get_value_as_bool("you_member");
        info.trustRequired = flagWithFeature(c, "trustRequired", &Features::isRestrictedFilesEnabled);
        info.threadsAutoSubscribe = flagWithFeature(c, "threadsAutoSubscribe", &Features::isThreadsEnabled);
        info.threadsAutoSubscribeWithExisting = flagWithFeature(c, "threadsAutoSubscribeWithExisting", &Features::isThreadsEnabled);
        info.systemMessagesAdminOnlyDisabled =
            flagWithFeature(c, "systemMessagesAdminOnlyDisabled", &Features::isChatMembersNotificationsManagingEnabled);
        info.messagesViewsCountEnabled = c.get_value_as_qstring("messagesViewsCountEnabled");
        info.messagesViewersListEnabled = c.get_value_as_qstring("messagesViewersListEnabled");
        info.messagesCsvDownloadEnabled = c.get_value_as_qstring("messagesCSVDownloadEnabled");
        info.members = unserializeChatMembers(c, info.creator);
        return info;
    }

    ChatMembersPage unserializeChatMembersPage(const core::coll_helper& c)
    {
        ChatMembersPage page;
        page.aimId = c.get_value_as_qstring("aimid");
        if (c.is_value_exist("cursor"))
            page.cursor = c.get_value_as_qstring("cursor");
        page.members = unserializeChatMembers(c, QString());
        return page;
    }

    ChatContacts unserializeChatContacts(const core::coll_helper& c)
    {
        ChatContacts contacts;
        contacts.aimId = c.get_value_as_qstring("aimid");
        contacts.cursor = c.get_value_as_qstring("cursor");
        forEachElement(c.get_value_as_array("members"), [&contacts](const core::coll_helper& m) { contacts.members.push_back(m.get_value_as_qstring("aimid")); });
        return contacts;
    }

    ChatsHome unserializeChatsHome(const core::coll_helper& c)
    {
        ChatsHome home;
        home.newTag = c.get_value_as_qstring("new_tag");
        home.needRestart = c.get_value_as_bool("need_restart");
        home.finished = c.get_value_as_bool("finished");
        if (auto chats = c.get_value_as_array("chats"))
        {
            home.chats.reserve(chats->size());
            forEachElement(chats, [&home](const core::coll_helper& chat) { home.chats.push_back(unserializeChatInfo(chat)); });
        }
        return home;
    }

    bool isChatAdmin(const ChatInfoSptr& info)
    {
        // An unknown creator is nobody, also before the own id is known.
        return info && (info->yourRole == u"admin" || (!info->creator.isEmpty() && info->creator == Ui::MyInfo()->aimId()));
    }

    bool isChatAdminOrModer(const ChatInfoSptr& info)
    {
        return info && (isChatAdmin(info) || info->yourRole == u"moder");
    }

    bool isChatModer(const ChatInfoSptr& info)
    {
        return info && info->yourRole == u"moder";
    }

    bool isChatMember(const ChatInfoSptr& info)
    {
        return info && (info->youMember || (!info->yourRole.isEmpty() && info->yourRole != u"notamember" && info->yourRole != u"pending"));
    }

    bool isChatControlled(const ChatInfoSptr& info)
    {
        return info && info->isControlled;
    }

    bool isDefaultRoleReadonly(const ChatInfoSptr& info)
    {
        return info && info->defaultRole == u"readonly";
    }
}
