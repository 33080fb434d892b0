// The dispatcher's side of contacts, presence, user information, statuses and user state.
#include "gui/core_dispatcher.h"

#include "gui/cache/federation_info.h"
#include "gui/cache/friendly_container.h"
#include "gui/cache/status_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/controls/toast.h"
#include "gui/data/my_info.h"
#include "gui/search/info_storage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcUserStateSubscription, "userStateSubscription")

namespace
{
    QString formatDate(const QDate& date, bool withoutYear)
    {
        return QLocale().toString(date, withoutYear ? QStringLiteral("d MMM") : QStringLiteral("d MMM yyyy"));
    }
}

namespace Ui
{
    void core_dispatcher::initContactsMessageMap()
    {
        registerHandler("contactlist", &core_dispatcher::onContactList);
        registerHandler("contactlist/diff", &core_dispatcher::onContactList);
        registerHandler("avatars/get/result", &core_dispatcher::onAvatarsGetResult);
        registerHandler("avatars/presence/updated", &core_dispatcher::onAvatarsPresenceUpdated);
        registerHandler("contact/presence", &core_dispatcher::onContactPresence);
        registerHandler("contact/outgoing_count", &core_dispatcher::onContactOutgoingCount);
        registerHandler("contacts/remove/result", &core_dispatcher::onContactsRemoveResult);
        registerHandler("contacts/get_ignore/result", &core_dispatcher::onContactsGetIgnoreResult);
        registerHandler("contacts/mute/result", &core_dispatcher::onContactsMuteResult);
        registerHandler("contacts/counter/result", &core_dispatcher::onContactsCounterResult);
        registerHandler("contacts/ignore/remove", &core_dispatcher::onContactsIgnoreRemove);
        registerHandler("friendly/update", &core_dispatcher::onFriendlyUpdate);
        registerHandler("idinfo/get/result", &core_dispatcher::onIdInfoGetResult);
        registerHandler("idinfo/getbatch/result", &core_dispatcher::onIdInfoGetBatchResult);
        registerHandler("get_user_info/result", &core_dispatcher::onGetUserInfoResult);
        registerHandler("get_user_last_seen/result", &core_dispatcher::onGetUserLastSeenResult);
        registerHandler("get_user_pbx_info/result", &core_dispatcher::onGetUserPbxInfoResult);
        registerHandler("common_chats/get/result", &core_dispatcher::onCommonChatsGetResult);
        registerHandler("suggest_to_notify_user", &core_dispatcher::onSuggestToNotifyUser);
        registerHandler("status", &core_dispatcher::onStatus);
        registerHandler("userState", &core_dispatcher::onUserState);
        registerHandler("chats/federation_changed", &core_dispatcher::onFederationChanged);
    }

    void core_dispatcher::onFederationChanged(int64_t, core::coll_helper helper)
    {
        federationInfo_->setFederation(helper.get_value_as_qstring("aimId"), helper.get_value_as_bool("isFederation"));
    }

    void core_dispatcher::onContactList(int64_t seq, core::coll_helper helper)
    {
        auto list = std::make_shared<Data::ContactList>();
        QString type;
        Data::unserializeContactList(helper, list, type);
        forEachCollection(helper.get_value_as_array("groups"), [this, seq](core::coll_helper& group)
        {
            forEachCollection(group.get_value_as_array("contacts"), [this, seq](core::coll_helper& contact)
            {
                onStatus(seq, contact);
                const QString aimId = contact.get_value_as_qstring("aimId");
                if (contact.get_value_as_bool("bot"))
                    infoStorage_->addBot(aimId);
                federationInfo_->setFederation(aimId, contact.get_value_as_bool("isFederation"));
            });
        });
        Q_EMIT contactList(list, type);
    }

    void core_dispatcher::onContactsIgnoreRemove(int64_t, core::coll_helper helper)
    {
        auto list = std::make_shared<Data::ContactList>();
        QString type;
        Data::unserializeContactList(helper, list, type);
        Q_EMIT contactList(list, type);
    }

    void core_dispatcher::onContactPresence(int64_t, core::coll_helper helper)
    {
        Q_EMIT presense(Data::unserializeBuddy(helper));
    }

    void core_dispatcher::onContactOutgoingCount(int64_t, core::coll_helper helper)
    {
        Q_EMIT outgoingMsgCount(helper.get_value_as_qstring("aimid"), helper.get_value_as_int("outgoing_count"));
    }

    void core_dispatcher::onContactsRemoveResult(int64_t, core::coll_helper helper)
    {
        Q_EMIT contactRemoved(helper.get_value_as_qstring("contact"));
    }

    void core_dispatcher::onContactsMuteResult(int64_t, core::coll_helper helper)
    {
        if (helper.get_value_as_int("error") != 0)
            return;
        const bool mute = helper.get_value_as_bool("mute");
        Logic::getContactListModel()->setContactMuted(helper.get_value_as_qstring("sn"), mute);
        const int64_t duration = helper.get_value_as_int64("duration");
        if (duration == -1)
        {
            Utils::showToastOverPage(QCoreApplication::translate("mute", "Chat notifications are turned off on all your devices"), 1);
        }
        else if (mute)
        {
            const QDateTime now = QDateTime::currentDateTime();
            const QDateTime end = now.addSecs(duration);
            const QString time = end.toString(QStringLiteral("hh:mm"));
            QString text;
            if (end.date() == now.date())
                text = QCoreApplication::translate("mute", "Chat notifications will be enabled on all your devices today at %1").arg(time);
            else if (end.date() == now.date().addDays(1))
                text = QCoreApplication::translate("mute", "Chat notifications will be enabled on all your devices tomorrow at %1").arg(time);
            else
                text = QCoreApplication::translate("mute", "Chat notifications will be enabled on all your devices on %1 %2")
                           .arg(formatDate(end.date(), end.date().year() == now.date().year()), time);
            Utils::showToastOverPage(text, 1);
        }
        if (helper.is_value_exist("tieCounter") && helper.get_value_as_bool("tieCounter"))
            Q_EMIT enableContactCounter(duration == 0);
    }

    void core_dispatcher::onContactsCounterResult(int64_t, core::coll_helper helper)
    {
        if (helper.get_value_as_int("error") != 0)
            Q_EMIT contactCounterError(true);
    }

    void core_dispatcher::onContactsGetIgnoreResult(int64_t, core::coll_helper helper)
    {
        QStringList ids;
        for (const auto& id : stringList(helper.get_value_as_array("aimids")))
            if (const QString trimmed = id.trimmed(); !trimmed.isEmpty())
                ids << trimmed;
        Logic::updateIgnoredModel(ids);
        Q_EMIT recvPermitDeny(ids.isEmpty());
    }

    void core_dispatcher::onAvatarsGetResult(int64_t seq, core::coll_helper helper)
    {
        QPixmap avatar;
        const bool result = Data::unserializeAvatar(helper, avatar);
        Q_EMIT avatarLoaded(seq, helper.get_value_as_qstring("contact"), avatar, helper.get_value_as_int("size"), result);
    }

    void core_dispatcher::onAvatarsPresenceUpdated(int64_t, core::coll_helper helper)
    {
        Q_EMIT avatarUpdated(helper.get_value_as_qstring("aimid"));
    }

    void core_dispatcher::onFriendlyUpdate(int64_t, core::coll_helper helper)
    {
        forEachCollection(helper.get_value_as_array("friendly_list"), [this](core::coll_helper& entry)
        {
            Data::Friendly friendly;
            friendly.name = entry.get_value_as_qstring("friendly").trimmed();
            friendly.nick = entry.get_value_as_qstring("nick");
            friendly.official = entry.get_value_as_bool("official");
            friendly.isDefault = false;
            Q_EMIT friendlyUpdate(entry.get_value_as_qstring("sn"), friendly);
        });
    }

    void core_dispatcher::onGetUserInfoResult(int64_t seq, core::coll_helper helper)
    {
        const QString aimId = helper.get_value_as_qstring("aimid");
        const Data::UserInfo info = Data::unserializeUserInfo(helper);
        if (helper.get_value_as_int("error") == 0)
        {
            if (info.isBot)
                infoStorage_->addBot(aimId);
            federationInfo_->setFederation(aimId, helper.get_value_as_bool("isFederation"));
        }
        Q_EMIT userInfo(seq, aimId, info);
    }

    void core_dispatcher::onGetUserLastSeenResult(int64_t seq, core::coll_helper helper)
    {
        std::map<QString, Data::LastSeen> lastSeens;
        forEachCollection(helper.get_value_as_array("ids"), [&lastSeens](core::coll_helper& entry)
        {
            lastSeens.emplace(entry.get_value_as_qstring("aimid"), Data::unserializeLastSeen(entry));
        });
        if (!lastSeens.empty())
            Q_EMIT userLastSeen(seq, lastSeens);
    }

    void core_dispatcher::onGetUserPbxInfoResult(int64_t seq, core::coll_helper helper)
    {
        const QStringList numbers = stringList(helper.get_value_as_array("pbx_numbers"));
        const QString aimId = helper.get_value_as_qstring("aimid");
        if (aimId == MyInfo()->aimId())
            Q_EMIT myPbxInfo(seq, numbers);
        else
            Q_EMIT userPbxInfo(seq, aimId, numbers);
    }

    void core_dispatcher::onIdInfoGetResult(int64_t seq, core::coll_helper helper)
    {
        const Data::IdInfo info = Data::unserializeIdInfo(helper);
        if (info.isBot)
            infoStorage_->addBot(info.sn);
        Q_EMIT idInfo(seq, info);
    }

    void core_dispatcher::onIdInfoGetBatchResult(int64_t, core::coll_helper helper)
    {
        if (helper.get_value_as_int("error") != 0)
            return;
        forEachCollection(helper.get_value_as_array("responses"), [this](core::coll_helper& entry)
        {
            const QString id = entry.get_value_as_qstring("id");
            const Data::IdInfo info = Data::unserializeIdInfo(entry);
            if (id.isEmpty() || info.type == Data::IdInfo::Type::none || info.type == Data::IdInfo::Type::chat)
                return;
            if (info.isBot)
                infoStorage_->addBot(info.sn);
            Logic::getFriendlyContainer()->updateFriendly(id, info.displayName(), info.nick);
        });
    }

    void core_dispatcher::onCommonChatsGetResult(int64_t seq, core::coll_helper helper)
    {
        core::iarray* chats = helper.get_value_as_array("chats");
        if (!chats)
            return;
        QList<Data::CommonChatInfo> list;
        forEachCollection(chats, [&list](core::coll_helper& chat)
        {
            list.push_back(Data::CommonChatInfo{chat.get_value_as_qstring("aimid"), chat.get_value_as_qstring("friendly"),
                                                chat.get_value_as_int("membersCount")});
        });
        Q_EMIT commonChatsGetResult(seq, list);
    }

    void core_dispatcher::onSuggestToNotifyUser(int64_t, core::coll_helper helper)
    {
        Q_EMIT suggestNotifyUser(helper.get_value_as_qstring("contact"), helper.get_value_as_qstring("smsNotifyContext"));
    }

    void core_dispatcher::onStatus(int64_t, core::coll_helper helper)
    {
        auto statusCollection = helper.get_value_as_collection("status");
        if (!statusCollection)
            return;
        Statuses::Status status;
        status.unserialize(core::coll_helper(statusCollection, false));
        Q_EMIT updateStatus(helper.get_value_as_qstring("aimId"), status);
    }

    void core_dispatcher::onUserState(int64_t, core::coll_helper helper)
    {
        if (!helper.is_value_exist("lastseen"))
            return;
        Q_EMIT updateUserState(helper.get_value_as_qstring("aimId"), Data::unserializeLastSeen(helper));
    }

    qint64 core_dispatcher::contactSwitched(const QString& contact)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        return postMessageToCore("contact/switched", collection.get());
    }

    qint64 core_dispatcher::getUserInfo(const QString& contact)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        return postMessageToCore("get_user_info", collection.get());
    }

    qint64 core_dispatcher::getUserLastSeen(const std::set<QString>& ids)
    {
        gui_coll_helper collection(createCollection(), true);
        makeStringSetArray(collection, "contacts", ids);
        return postMessageToCore("get_user_last_seen", collection.get());
    }

    qint64 core_dispatcher::getUserPbxInfo(const QString& contact)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        return postMessageToCore("get_user_pbx_info", collection.get());
    }

    qint64 core_dispatcher::getIdInfo(const QString& id)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("id", id);
        return postMessageToCore("idinfo/get", collection.get());
    }

    qint64 core_dispatcher::getIdInfoBatch(const QStringList& ids)
    {
        gui_coll_helper collection(createCollection(), true);
        makeStringArray(collection, "ids", ids);
        return postMessageToCore("idinfo/getbatch", collection.get());
    }

    void core_dispatcher::updateRecentAvatarsSize()
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_int("size", int32_t(recentsAvatarSize()));
        postMessageToCore("recent_avatars_size/update", collection.get());
    }

    qint64 core_dispatcher::setStatus(const QString& status, qint64 duration, const QString& description)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("status", status);
        collection.set_value_as_int64("duration", duration);
        if (!description.isEmpty())
            collection.set_value_as_qstring("description", description);

        Statuses::Status own(status, description);
        const QDateTime now = QDateTime::currentDateTime();
        own.setStartTime(now);
        if (duration != 0)
            own.setEndTime(now.addSecs(duration));
        Logic::getStatusContainer()->setStatus(MyInfo()->aimId(), own);

        return postMessageToCore("status/set", collection.get());
    }

    qint64 core_dispatcher::subscribeStatus(const QStringList& contacts)
    {
        gui_coll_helper collection(createCollection(), true);
        makeStringArray(collection, "contacts", contacts);
        return postMessageToCore("subscribe/status", collection.get());
    }

    qint64 core_dispatcher::unsubscribeStatus(const QStringList& contacts)
    {
        gui_coll_helper collection(createCollection(), true);
        makeStringArray(collection, "contacts", contacts);
        return postMessageToCore("unsubscribe/status", collection.get());
    }

    qint64 core_dispatcher::subscribeUserState(const QStringList& contacts)
    {
        if (contacts.isEmpty())
            return 0;
        gui_coll_helper collection(createCollection(), true);
        makeStringArray(collection, "contacts", contacts);
        return postMessageToCore("subscribe/userState", collection.get());
    }

    qint64 core_dispatcher::unsubscribeUserState(const QStringList& contacts)
    {
        if (contacts.isEmpty())
            return 0;
        qCInfo(lcUserStateSubscription) << "Unsubscribe for user state for:" << contacts;
        gui_coll_helper collection(createCollection(), true);
        makeStringArray(collection, "contacts", contacts);
        return postMessageToCore("unsubscribe/userState", collection.get());
    }
}
