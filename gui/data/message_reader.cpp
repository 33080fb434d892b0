#include "gui/data/message_reader.h"

#include "common/log/log_categories.h"
#include "common/utils/chat_id.h"
#include "gui/cache/friendly_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/data/kappel_mirror.h"
#include "gui/gui_coll_helper.h"
#include "gui/history_control/chat_event_info.h"
#include "gui/history_control/file_sharing_info.h"
#include "gui/history_control/sticker_info.h"
#include "gui/history_control/voip_event_info.h"
#include "gui/data/my_info.h"
#include "gui/utils/text_formatting.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>

namespace
{
    QString withoutRtlOverride(QString text)
    {
        Utils::removeRightToLeftOverride(text);
        return text;
    }

    Data::FString plainWithoutRtlOverride(const QString& text)
    {
        Data::FString result(text);
        Utils::removeRightToLeftOverride(result);
        return result;
    }

    int64_t markOrNone(const core::coll_helper& c, std::string_view name)
    {
        return c.is_value_exist(name) ? c.get_value_as_int64(name) : -1;
    }

    template <typename T, typename Read>
    void readCollectionList(core::iarray* array, QList<T>& target, Read&& read)
    {
        if (!array)
            return;
        target.reserve(target.size() + array->size());
        Ui::forEachCollection(array, [&target, &read](const core::coll_helper& element) { target.push_back(read(element)); });
    }
}

namespace Data
{
    core::data::format_list unserializeFormats(core::iarray* array)
    {
        core::data::format_list formats;
        if (!array)
            return formats;
        Ui::forEachCollection(array, [&formats](const core::coll_helper& f)
        {
            core::data::range_format range;
            if (f.is_value_exist("offset"))
            {
                if (const auto offset = f.get_value_as_int("offset"); offset >= 0)
                    range.range.offset = offset;
            }
            if (f.is_value_exist("length"))
            {
                if (const auto length = f.get_value_as_int("length"); length >= 0)
                    range.range.length = length;
            }
            if (f.is_value_exist("start_index"))
                range.range.start_index = f.get_value_as_int("start_index");
            if (f.is_value_exist("type"))
                range.type = core::data::format_type(f.get_value_as_uint("type"));
            if (f.is_value_exist("data"))
                range.data = f.get_value_as_string("data");
            formats.append(range);
        });
        formats.sort();
        return formats;
    }

    SharedContactData unserializeSharedContact(const core::coll_helper& c)
    {
        return SharedContactData{c.get_value_as_qstring("name"), c.get_value_as_qstring("phone"), c.get_value_as_qstring("sn")};
    }

    Geo unserializeGeo(const core::coll_helper& c)
    {
        return Geo{c.get_value_as_qstring("name"), c.get_value_as_double("lat"), c.get_value_as_double("long")};
    }

    LinkSnippet unserializeSnippet(const core::coll_helper& c)
    {
        LinkSnippet snippet;
        if (c.is_value_exist("url"))
            snippet.url = c.get_value_as_qstring("url");
        if (c.is_value_exist("content_type"))
            snippet.contentType = c.get_value_as_qstring("content_type");
        if (c.is_value_exist("preview_url"))
            snippet.previewUrl = c.get_value_as_qstring("preview_url");
        if (c.is_value_exist("title"))
            snippet.title = c.get_value_as_qstring("title");
        if (c.is_value_exist("description"))
            snippet.description = c.get_value_as_qstring("description");
        if (c.is_value_exist("preview_width"))
            snippet.previewSize.setWidth(c.get_value_as_int("preview_width"));
        if (c.is_value_exist("preview_height"))
            snippet.previewSize.setHeight(c.get_value_as_int("preview_height"));
        return snippet;
    }

    ButtonData unserializeButton(const core::coll_helper& c)
    {
        ButtonData button;
        button.text = c.get_value_as_qstring("text");
        button.url = c.get_value_as_qstring("url");
        button.callbackData = c.get_value_as_qstring("callback_data");
        const std::string style = c.get_value_as_string("style");
        if (style == "attention")
            button.style = ButtonData::Style::attention;
        else if (style == "primary")
            button.style = ButtonData::Style::primary;
        return button;
    }

    Quote unserializeQuote(const core::coll_helper& c)
    {
        Quote quote;
        if (c.is_value_exist("text"))
            quote.text = plainWithoutRtlOverride(c.get_value_as_qstring("text"));
        if (c.is_value_exist("sender"))
            quote.senderId = c.get_value_as_qstring("sender");
        if (c.is_value_exist("chatId"))
            quote.chatId = c.get_value_as_qstring("chatId");
        if (c.is_value_exist("time"))
            quote.time = c.get_value_as_int("time");
        if (c.is_value_exist("msg"))
            quote.msgId = c.get_value_as_int64("msg");
        if (!quote.senderId.isEmpty())
            quote.senderFriendly = Logic::getFriendlyContainer()->getFriendly(quote.senderId);
        if (c.is_value_exist("forward"))
            quote.isForward = c.get_value_as_bool("forward");
        if (c.is_value_exist("setId"))
            quote.setId = c.get_value_as_int("setId");
        if (c.is_value_exist("stickerId"))
            quote.stickerId = c.get_value_as_int("stickerId");
        if (c.is_value_exist("stamp"))
            quote.chatStamp = c.get_value_as_qstring("stamp");
        if (c.is_value_exist("url"))
            quote.url = withoutRtlOverride(c.get_value_as_qstring("url"));
        if (c.is_value_exist("description"))
            quote.description = plainWithoutRtlOverride(c.get_value_as_qstring("description"));
        if (!quote.chatId.isEmpty() && Utils::isChat(quote.chatId))
        {
            const bool hasChatName = !c.get_value_as_qstring("chatName").isEmpty();
            if (hasChatName || Logic::getContactListModel()->contains(quote.chatId))
            {
                const QString name = Logic::getFriendlyContainer()->getFriendly(quote.chatId);
                if (!name.isEmpty() && name != quote.chatId)
                    quote.chatName = name;
            }
        }
        if (!quote.senderId.isEmpty() && quote.senderId == Ui::MyInfo()->aimId())
            quote.senderFriendly = Ui::MyInfo()->friendly();
        if (auto contact = c.get_value_as_collection("shared_contact"))
            quote.sharedContact = unserializeSharedContact(core::coll_helper(contact, false));
        if (auto geo = c.get_value_as_collection("geo"))
            quote.geo = unserializeGeo(core::coll_helper(geo, false));
        if (auto poll = c.get_value_as_collection("poll"))
        {
            quote.poll.emplace();
            PollData::unserialize(*quote.poll, core::coll_helper(poll, false));
        }
        if (auto task = c.get_value_as_collection("task"))
        {
            quote.task.emplace();
            TaskData::unserialize(*quote.task, core::coll_helper(task, false));
        }
        if (c.is_value_exist("format"))
            quote.text.setFormats(unserializeFormats(c.get_value_as_array("format")));
        if (c.is_value_exist("description_format"))
            quote.description.setFormats(unserializeFormats(c.get_value_as_array("description_format")));
        return quote;
    }

    MessageBuddySptr unserializeMessage(const core::coll_helper& c, const QString& contact, const QString& myAimId,
                                        int64_t lastDelivered, int64_t lastRead, const QString& sourceName)
    {
        auto message = std::make_shared<MessageBuddy>();
        message->pending = sourceName == u"pending_messages";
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
            message->pendingId = MessageBuddy::pendingIdFromInternalId(message->internalId);

        int64_t time = c.get_value_as_int("time");
        if (auto meta = c.get_value_as_collection("scheduled_meta"))
        {
            const core::coll_helper scheduled(meta, false);
            message->isScheduled = true;
            message->id = scheduled.get_value_as_int64("id");
            time = scheduled.get_value_as_int64("time");
            message->edited = scheduled.get_value_as_bool("is_edited");
            message->sendFailed = scheduled.get_value_as_bool("is_failed");
        }
        message->time = int32_t(time);
        message->serverTime = c.get_value_as_int("server_time");
        if (c.is_value_exist("text"))
            message->text = plainWithoutRtlOverride(c.get_value_as_qstring("text"));
        message->date = QDateTime::fromSecsSinceEpoch(message->time).date();
        if (c.is_value_exist("description"))
            message->description = plainWithoutRtlOverride(c.get_value_as_qstring("description"));
        if (c.is_value_exist("url"))
            message->url = withoutRtlOverride(c.get_value_as_qstring("url"));
        if (c.is_value_exist("deeplink"))
            message->deeplink = c.get_value_as_qstring("deeplink");
        message->dlpBlocked = c.is_value_exist("send_error") && c.get_value_as_int("send_error") == 57;

        qCDebug(lcHistory, "unserialized message id=<%lld> last_delivered=<%lld> outgoing=<%s> notification_key=<%s> delivered_to_client=<%s> delivered_to_server=<%s>",
               (long long)message->id, (long long)lastDelivered, message->outgoing ? "yes" : "no", qUtf8Printable(message->internalId),
               message->deliveredToClient ? "yes" : "no", message->id == -1 ? "no" : "yes");

        if (auto chat = c.get_value_as_collection("chat"); chat && !chat->empty())
        {
            const core::coll_helper chatHelper(chat, false);
            message->isChat = true;
            message->chatSender = chatHelper.get_value_as_qstring("sender");
            message->chatFriendly = chatHelper.get_value_as_qstring("friendly");
            if (message->chatFriendly.isEmpty() && message->chatSender != myAimId)
                message->chatFriendly = message->chatSender;
        }

        if (c.get_value_as_bool("unsupported"))
        {
            QString text = QCoreApplication::translate("message", "The message is not supported on your version. Update the app to see the message");
            if (const QString updateUrl = Utils::getKappelValue("update_app_url", QString()); !updateUrl.isEmpty())
                text += u' ' + updateUrl;
            message->text = plainWithoutRtlOverride(text);
            message->url.clear();
            message->description.clear();
            message->unsupported = true;
            return message;
        }

        if (auto file = c.get_value_as_collection("file_sharing"))
        {
            message->type = MessageType::file_sharing;
            message->setFileSharing(std::make_shared<HistoryControl::FileSharingInfo>(core::coll_helper(file, false), QString()));
        }
        if (auto group = c.get_value_as_array("file_sharing_group"); group && !group->empty())
        {
            message->type = MessageType::file_sharing_group;
            message->filesSharingGroup.reserve(group->size());
            Ui::forEachCollection(group, [&message](const core::coll_helper& entry)
            {
                if (!entry.is_value_exist("file_id_in_group"))
                    qWarning("file_id_in_group is empty");
                message->filesSharingGroup.push_back(
                    std::make_shared<HistoryControl::FileSharingInfo>(entry, entry.get_value_as_qstring("file_id_in_group")));
            });
        }
        if (auto sticker = c.get_value_as_collection("sticker"))
        {
            message->type = MessageType::sticker;
            message->setSticker(HistoryControl::StickerInfo::Make(sticker));
        }
        if (auto voip = c.get_value_as_collection("voip"))
        {
            message->type = MessageType::voip_event;
            message->setVoipEvent(HistoryControl::VoipEventInfo::make(core::coll_helper(voip, false), message->time, message->serverTime));
        }
        if (auto event = c.get_value_as_collection("chat_event"))
        {
            message->type = MessageType::chat_event;
            message->setChatEvent(HistoryControl::ChatEventInfo::make(core::coll_helper(event, false), message->outgoing, myAimId, message->aimId));
        }

        if (c.is_value_exist("quotes"))
        {
            const QString quoterId = message->isChat ? message->chatSender : message->aimId;
            readCollectionList(c.get_value_as_array("quotes"), message->quotes, [&quoterId](const core::coll_helper& q)
            {
                Quote quote = unserializeQuote(q);
                quote.quoterId = quoterId;
                return quote;
            });
        }
        Ui::forEachCollection(c.get_value_as_array("mentions"), [&message](const core::coll_helper& mention)
        {
            if (const QString sn = mention.get_value_as_qstring("sn"); !sn.isEmpty())
                message->mentions.insert(sn, Logic::getFriendlyContainer()->getFriendly(sn));
        });
        if (c.is_value_exist("format") && !message->previewText().isEmpty())
        {
            if (auto formats = unserializeFormats(c.get_value_as_array("format")); !formats.empty())
                message->text.setFormats(formats);
        }
        if (c.is_value_exist("description_format") && !message->description.isEmpty())
        {
            if (auto formats = unserializeFormats(c.get_value_as_array("description_format")); !formats.empty())
                message->description.setFormats(formats);
        }
        if (c.is_value_exist("snippets"))
            readCollectionList(c.get_value_as_array("snippets"), message->snippets, unserializeSnippet);
        if (auto contactCard = c.get_value_as_collection("shared_contact"))
            message->sharedContact = unserializeSharedContact(core::coll_helper(contactCard, false));
        if (auto geo = c.get_value_as_collection("geo"))
            message->geo = unserializeGeo(core::coll_helper(geo, false));
        if (auto poll = c.get_value_as_collection("poll"))
        {
            message->poll.emplace();
            PollData::unserialize(*message->poll, core::coll_helper(poll, false));
        }
        if (auto task = c.get_value_as_collection("task"))
        {
            message->task.emplace();
            TaskData::unserialize(*message->task, core::coll_helper(task, false));
        }
        if (auto reactions = c.get_value_as_collection("reactions"))
        {
            bool exist = false;
            readReactionsExist(exist, core::coll_helper(reactions, false));
            message->hasReactions = exist;
        }
        if (auto rows = c.get_value_as_array("buttons"))
        {
            message->buttons.reserve(rows->size());
            for (int32_t i = 0; i < rows->size(); ++i)
            {
                auto value = rows->get_at(i);
                QList<ButtonData> row;
                readCollectionList(value ? value->get_as_array() : nullptr, row, unserializeButton);
                message->buttons.push_back(std::move(row));
            }
        }
        if (c.is_value_exist("hide_edit"))
            message->hideEdit = c.get_value_as_bool("hide_edit");
        if (c.is_value_exist("thread_id"))
            message->threadId = c.get_value_as_qstring("thread_id");
        return message;
    }

    void unserializeMessageList(core::iarray* array, const QString& contact, const QString& myAimId, int64_t lastDelivered,
                                int64_t lastRead, MessageBuddies& target, const QString& sourceName)
    {
        if (!array)
            return;
        qCDebug(lcHistory, "unserializing messages collection, size=<%d>, last_delivered=<%lld>", array->size(), (long long)lastDelivered);
        target.reserve(target.size() + array->size());
        Ui::forEachCollection(array, [&](const core::coll_helper& message)
        {
            target.push_back(unserializeMessage(message, contact, myAimId, lastDelivered, lastRead, sourceName));
        });
    }

    MessagesData unserializeMessages(const core::coll_helper& c, const QString& myAimId)
    {
        MessagesData data;
        data.contact = c.get_value_as_qstring("contact");
        if (c.is_value_exist("result") && !c.get_value_as_bool("result"))
            return data;
        const int64_t lastDelivered = markOrNone(c, "theirs_last_delivered");
        const int64_t lastRead = markOrNone(c, "theirs_last_read");
        const QString messages = QStringLiteral("messages");
        unserializeMessageList(c.get_value_as_array("messages"), data.contact, myAimId, lastDelivered, lastRead, data.messages, messages);
        if (c.is_value_exist("pending_messages"))
        {
            unserializeMessageList(c.get_value_as_array("pending_messages"), data.contact, myAimId, lastDelivered, lastRead, data.messages,
                                   QStringLiteral("pending_messages"));
            data.havePending = true;
        }
        if (c.is_value_exist("thread_updates"))
            applyThreadUpdates(c.get_value_as_array("thread_updates"), data.messages);
        if (c.is_value_exist("reactions"))
            applyReactions(c.get_value_as_array("reactions"), data.messages);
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
            unserializeMessageList(c.get_value_as_array("pending_messages"), data.contact, myAimId, -1, -1, data.messages,
                                   QStringLiteral("pending_messages"));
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
        for (auto [key, target] : {std::pair{"deleted", &changes.deleted}, std::pair{"modified", &changes.modified}})
        {
            if (!c.is_value_exist(key))
                continue;
            const QString myAimId = c.get_value_as_qstring("my_aimid");
            unserializeMessageList(c.get_value_as_array(key), changes.contact, myAimId, markOrNone(c, "theirs_last_delivered"),
                                   markOrNone(c, "theirs_last_read"), *target, QString());
        }
        return changes;
    }

    PatchedMessageIds unserializePatchedIds(const core::coll_helper& c)
    {
        return PatchedMessageIds{c.get_value_as_qstring("contact"), Ui::int64List(c.get_value_as_array("msg_ids"))};
    }

    void applyReactions(core::iarray* array, const MessageBuddies& messages)
    {
        Ui::forEachCollection(array, [&messages](const core::coll_helper& element)
        {
            auto reactions = std::make_shared<Reactions>();
            Reactions::unserialize(*reactions, element);
            const auto it = std::find_if(messages.cbegin(), messages.cend(), [&reactions](const auto& m) { return m->id == reactions->msgId; });
            if (it != messages.cend())
                (*it)->reactions = std::move(reactions);
        });
    }

    void applyThreadUpdates(core::iarray* array, const MessageBuddies& messages)
    {
        Ui::forEachCollection(array, [&messages](const core::coll_helper& element)
        {
            auto update = std::make_shared<ThreadUpdate>();
            ThreadUpdate::unserialize(*update, element);
            if (!update->parent || update->parent->type != ParentTopic::Type::message)
                return;
            const auto msgId = static_cast<const MessageParentTopic&>(*update->parent).msgId;
            const auto it = std::find_if(messages.cbegin(), messages.cend(), [msgId](const auto& m) { return m->id == msgId; });
            if (it != messages.cend())
                (*it)->threadUpdate = std::move(update);
        });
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
