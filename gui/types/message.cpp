#include "gui/types/message.h"

#include "gui/my_info.h"

#include "core/collection_helper.h"
#include "gui/gui_coll_helper.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>

namespace
{
    QString withoutRtlOverride(QString text)
    {
        return text.remove(QChar(0x202E));
    }

    int64_t pendingIdOf(const QString& internalId)
    {
        const auto dash = internalId.lastIndexOf(QLatin1Char('-'));
        bool ok = false;
        const qint64 value = internalId.mid(dash + 1).toLongLong(&ok);
        return ok ? value : 0;
    }

    Data::Quote readQuote(const core::coll_helper& q)
    {
        Data::Quote quote;
        if (q.is_value_exist("text"))
            quote.text = withoutRtlOverride(q.get_value_as_qstring("text"));
        if (q.is_value_exist("sender"))
            quote.senderId = q.get_value_as_qstring("sender");
        if (q.is_value_exist("chatId"))
            quote.chatId = q.get_value_as_qstring("chatId");
        if (q.is_value_exist("time"))
            quote.time = q.get_value_as_int("time");
        if (q.is_value_exist("msg"))
            quote.msgId = q.get_value_as_int64("msg");
        if (q.is_value_exist("forward"))
            quote.isForward = q.get_value_as_bool("forward");
        if (q.is_value_exist("setId"))
            quote.setId = q.get_value_as_int("setId");
        if (q.is_value_exist("stickerId"))
            quote.stickerId = q.get_value_as_int("stickerId");
        if (q.is_value_exist("stamp"))
            quote.chatStamp = q.get_value_as_qstring("stamp");
        if (q.is_value_exist("url"))
            quote.url = withoutRtlOverride(q.get_value_as_qstring("url"));
        if (q.is_value_exist("description"))
            quote.description = withoutRtlOverride(q.get_value_as_qstring("description"));
        return quote;
    }
}

namespace Data
{
    void MessageBuddy::setUpdatePatchVersion(const QString& version, int32_t offline)
    {
        updatePatchVersion = version;
        offlineVersion = offline;
        if (!version.isEmpty() || offline > 0)
            edited = true;
    }

    QString MessageBuddy::getSenderAimId() const
    {
        if (isChat && !chatSender.isEmpty())
        {
            const auto at = chatSender.indexOf(QLatin1String("@uin.zibbo"));
            return at < 0 ? chatSender : chatSender.left(at);
        }
        return aimId;
    }

    MessageBuddySptr unserializeMessage(const core::coll_helper& c, const QString& contact, const QString& myAimId,
                                        int64_t lastDelivered, int64_t lastRead, const QString& sourceName)
    {
        auto message = std::make_shared<MessageBuddy>();
        message->pending = sourceName == QLatin1String("pending_messages");
        message->id = c.get_value_as_int64("id");
        message->internalId = c.get_value_as_qstring("internal_id");
        message->prev = c.get_value_as_int64("prev_id");
        message->aimId = contact;
        if (c.is_value_exist("entry_point"))
            message->entryPoint = c.get_value_as_qstring("entry_point");
        message->outgoing = c.get_value_as_bool("outgoing");
        message->deleted = c.get_value_as_bool("deleted");
        message->restoredPatch = c.get_value_as_bool("restored_patch");
        message->setUpdatePatchVersion(c.get_value_as_qstring("update_patch_version"), c.get_value_as_int("offline_version"));

        if (message->outgoing && message->id != -1)
            message->notReadByPeer = message->id > lastRead;
        if (message->id == -1 && !message->internalId.isEmpty())
            message->pendingId = pendingIdOf(message->internalId);

        int64_t time = c.get_value_as_int("time");
        if (auto meta = c.get_value_as_collection("scheduled_meta"))
        {
            core::coll_helper scheduled(meta, false);
            message->isScheduled = true;
            message->id = scheduled.get_value_as_int64("id");
            time = scheduled.get_value_as_int64("time");
            message->edited = scheduled.get_value_as_bool("is_edited");
            message->sendFailed = scheduled.get_value_as_bool("is_failed");
        }
        message->time = int32_t(time);
        message->serverTime = c.get_value_as_int("server_time");
        if (c.is_value_exist("text"))
            message->text = withoutRtlOverride(c.get_value_as_qstring("text"));
        message->date = QDateTime::fromSecsSinceEpoch(message->time).date();
        if (c.is_value_exist("description"))
            message->description = withoutRtlOverride(c.get_value_as_qstring("description"));
        if (c.is_value_exist("url"))
            message->url = withoutRtlOverride(c.get_value_as_qstring("url"));
        if (c.is_value_exist("deeplink"))
            message->deeplink = c.get_value_as_qstring("deeplink");
        message->dlpBlocked = c.is_value_exist("send_error") && c.get_value_as_int("send_error") == 57;

        qDebug("unserialized message id=<%lld> last_delivered=<%lld> outgoing=<%s> notification_key=<%s> delivered_to_client=<%s> delivered_to_server=<%s>",
               (long long)message->id, (long long)lastDelivered, message->outgoing ? "yes" : "no", qUtf8Printable(message->internalId), "no",
               message->id == -1 ? "no" : "yes");

        if (auto chat = c.get_value_as_collection("chat"); chat && !chat->empty())
        {
            core::coll_helper chatHelper(chat, false);
            message->isChat = true;
            message->chatSender = chatHelper.get_value_as_qstring("sender");
            message->chatFriendly = chatHelper.get_value_as_qstring("friendly");
            if (message->chatFriendly.isEmpty() && message->chatSender != myAimId)
                message->chatFriendly = message->chatSender;
        }

        if (c.get_value_as_bool("unsupported"))
        {
            message->text = QCoreApplication::translate("message", "The message is not supported on your version. Update the app to see the message");
            message->url.clear();
            message->description.clear();
            message->unsupported = true;
            return message;
        }

        if (auto quotes = c.get_value_as_array("quotes"))
        {
            message->quotes.reserve(quotes->size());
            Ui::forEachCollection(quotes, [&message](const core::coll_helper& q)
            {
                Quote quote = readQuote(q);
                quote.quoterId = message->isChat ? message->chatSender : message->aimId;
                message->quotes.push_back(quote);
            });
        }
        Ui::forEachCollection(c.get_value_as_array("mentions"), [&message](const core::coll_helper& mention)
        {
            if (const QString sn = mention.get_value_as_qstring("sn"); !sn.isEmpty())
                message->mentions.insert(sn, mention.get_value_as_qstring("friendly"));
        });
        if (c.is_value_exist("hide_edit"))
            message->hideEdit = c.get_value_as_bool("hide_edit");
        if (c.is_value_exist("thread_id"))
            message->threadId = c.get_value_as_qstring("thread_id");
        // Service lines (members joined, the chat renamed, ...) carry their event record.
        if (c.is_value_exist("chat_event"))
            message->type = MessageType::chat_event;
        return message;
    }

    void unserializeMessageList(core::iarray* array, const QString& contact, const QString& myAimId, int64_t lastDelivered,
                                int64_t lastRead, MessageBuddies& target, const QString& sourceName)
    {
        if (!array)
            return;
        qDebug("unserializing messages collection, size=<%d>, last_delivered=<%lld>", array->size(), (long long)lastDelivered);
        target.reserve(target.size() + array->size());
        Ui::forEachCollection(array, [&](const core::coll_helper& message)
        {
            target.push_back(unserializeMessage(message, contact, myAimId, lastDelivered, lastRead, sourceName));
        });
    }

    namespace
    {
        int64_t markOrNone(const core::coll_helper& c, const char* name)
        {
            return c.is_value_exist(name) ? c.get_value_as_int64(name) : -1;
        }
    }

    MessagesData unserializeMessages(const core::coll_helper& c, const QString& myAimId)
    {
        MessagesData data;
        data.contact = c.get_value_as_qstring("contact");
        if (c.is_value_exist("result") && !c.get_value_as_bool("result"))
            return data;
        const int64_t lastDelivered = markOrNone(c, "theirs_last_delivered");
        const int64_t lastRead = markOrNone(c, "theirs_last_read");
        unserializeMessageList(c.get_value_as_array("messages"), data.contact, myAimId, lastDelivered, lastRead, data.messages, QStringLiteral("messages"));
        if (c.is_value_exist("pending_messages"))
        {
            unserializeMessageList(c.get_value_as_array("pending_messages"), data.contact, myAimId, lastDelivered, lastRead, data.messages, QStringLiteral("pending_messages"));
            data.havePending = true;
        }
        unserializeMessageList(c.get_value_as_array("intro_messages"), data.contact, myAimId, lastDelivered, lastRead, data.introMessages, QString());
        unserializeMessageList(c.get_value_as_array("modified"), data.contact, myAimId, lastDelivered, lastRead, data.modified, QString());
        data.lastMsgInIndex = markOrNone(c, "last_msg_in_index");
        return data;
    }

    MessagesData unserializeScheduledMessages(const core::coll_helper& c, const QString& myAimId)
    {
        MessagesData data;
        data.contact = c.get_value_as_qstring("contact");
        unserializeMessageList(c.get_value_as_array("messages"), data.contact, myAimId, -1, -1, data.messages, QStringLiteral("messages"));
        if (c.is_value_exist("pending_messages"))
        {
            unserializeMessageList(c.get_value_as_array("pending_messages"), data.contact, myAimId, -1, -1, data.messages, QStringLiteral("pending_messages"));
            data.havePending = true;
        }
        return data;
    }

    MessagesChanges unserializeMessagesChanges(const core::coll_helper& c)
    {
        MessagesChanges changes;
        if (c.is_value_exist("result") && !c.get_value_as_bool("result"))
            return changes;
        changes.contact = c.get_value_as_qstring("contact");
        changes.ids = Ui::int64List(c.get_value_as_array("ids"));
        const QString myAimId = c.get_value_as_qstring("my_aimid");
        const int64_t lastDelivered = markOrNone(c, "theirs_last_delivered");
        const int64_t lastRead = markOrNone(c, "theirs_last_read");
        unserializeMessageList(c.get_value_as_array("deleted"), changes.contact, myAimId, lastDelivered, lastRead, changes.deleted, QString());
        unserializeMessageList(c.get_value_as_array("modified"), changes.contact, myAimId, lastDelivered, lastRead, changes.modified, QString());
        return changes;
    }

    PatchedMessageIds unserializePatchedIds(const core::coll_helper& c)
    {
        return PatchedMessageIds{c.get_value_as_qstring("contact"), Ui::int64List(c.get_value_as_array("msg_ids"))};
    }

    void unserializeDraft(Draft& draft, const core::coll_helper& c, const QString& contact)
    {
        draft.localTimestamp = c.get_value_as_int64("local_timestamp");
        draft.serverTimestamp = c.get_value_as_int("server_timestamp");
        draft.synced = c.get_value_as_bool("synced");
        if (auto message = c.get_value_as_collection("message"))
            draft.message = *unserializeMessage(core::coll_helper(message, false), contact, Ui::MyInfo()->aimId(), -1, -1, QString());
    }
}

namespace Data
{
    void serializeFormat(core::icollection* collection, std::string_view key)
    {
        core::ibase_ptr<core::iarray> formats(collection->create_array());
        core::coll_helper(collection, false).set_value_as_array(key, formats.get());
    }

    void serializeQuotes(core::icollection* collection, const QuotesVec& quotes)
    {
        if (quotes.isEmpty())
            return;
        Ui::gui_coll_helper helper(collection, false);
        core::ibase_ptr<core::iarray> array(collection->create_array());
        array->reserve(int32_t(quotes.size()));
        for (const auto& quote : quotes)
        {
            Ui::appendCollection(collection, array.get(), [&quote](Ui::gui_coll_helper& q)
            {
                q.set_value_as_qstring("text", quote.text);
                q.set_value_as_qstring("sender", quote.senderId);
                q.set_value_as_qstring("chatId", quote.chatId);
                q.set_value_as_qstring("senderFriendly", quote.senderFriendly);
                q.set_value_as_int("time", quote.time);
                q.set_value_as_int64("msg", quote.msgId);
                q.set_value_as_bool("forward", quote.isForward);
                q.set_value_as_int("setId", quote.setId);
                q.set_value_as_int("stickerId", quote.stickerId);
                q.set_value_as_qstring("stamp", quote.chatStamp);
                q.set_value_as_qstring("chatName", QString());
                q.set_value_as_qstring("url", quote.url);
                q.set_value_as_qstring("description", quote.description);
            });
        }
        helper.set_value_as_array("quotes", array.get());
    }

    void serializeMentions(core::icollection* collection, const MentionMap& mentions)
    {
        if (mentions.isEmpty())
            return;
        core::ibase_ptr<core::iarray> array(collection->create_array());
        array->reserve(int32_t(mentions.size()));
        for (auto it = mentions.cbegin(); it != mentions.cend(); ++it)
        {
            Ui::appendCollection(collection, array.get(), [&it](Ui::gui_coll_helper& m)
            {
                m.set_value_as_qstring("aimid", it.key());
                m.set_value_as_qstring("friendly", it.value());
            });
        }
        core::coll_helper(collection, false).set_value_as_array("mentions", array.get());
    }

    void PollData::serialize(core::icollection* collection) const
    {
        Ui::gui_coll_helper poll(collection->create_collection(), true);
        poll.set_value_as_qstring("id", id);
        core::ibase_ptr<core::iarray> array(collection->create_array());
        array->reserve(int32_t(answers.size()));
        for (const auto& answer : answers)
            Ui::appendCollection(collection, array.get(), [&answer](Ui::gui_coll_helper& a) { a.set_value_as_qstring("answer", answer); });
        poll.set_value_as_array("answers", array.get());
        core::coll_helper(collection, false).set_value_as_collection("poll", poll.get());
    }

    void MessageBuddy::serialize(core::icollection* collection) const
    {
        Ui::gui_coll_helper c(collection, false);
        c.set_value_as_bool("is_scheduled", isScheduled);
        if (id > 0)
            c.set_value_as_int64("id", id);
        if (isScheduled || id > 0)
            c.set_value_as_int64("msg_time", time);
        c.set_value_as_qstring("contact", aimId);
        c.set_value_as_qstring("message", text);
        c.set_value_as_qstring("description", description);
        c.set_value_as_qstring("url", url);
        c.set_value_as_qstring("chat_sender", chatSender);
        if (!internalId.isEmpty())
            c.set_value_as_qstring("internal_id", internalId);
        if (!updatePatchVersion.isEmpty())
        {
            c.set_value_as_qstring("update_patch_version", updatePatchVersion);
            c.set_value_as_int("offline_version", offlineVersion);
        }
        serializeQuotes(collection, quotes);
        serializeMentions(collection, mentions);
    }
}
