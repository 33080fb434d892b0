// The dispatcher's side of sending, editing and deleting messages, drafts and scheduled messages.
#include "gui/core_dispatcher.h"

#include "gui/cache/federation_info.h"
#include "gui/controls/toast.h"
#include "gui/data/my_info.h"

#include <QtCore/QCoreApplication>
#include "common/log/log_categories.h"

#include <QtCore/QLoggingCategory>

namespace
{
    constexpr int deleteTimeExpired = 10400;
    constexpr int editTimeExpired = 10401;
    constexpr int pinTariffLimit = 10024;
    constexpr int pinLimitExceeded = 10025;

    // Scheduled-message notices need the server's newer API; until the feature decisions reach
    // the GUI they stay off.
    bool isScheduledMessagesNoticeEnabled()
    {
        return false;
    }

    QString translate(const char* context, const char* text)
    {
        return QCoreApplication::translate(context, text);
    }
}

namespace Ui
{
    void core_dispatcher::initSendingMessageMap()
    {
        registerHandler("scheduled_messages/data", &core_dispatcher::onScheduledMessagesData);
        registerHandler("scheduled_messages/sent_successfully", &core_dispatcher::onScheduledMessagesSentSuccessfully);
        registerHandler("pin_message/error", &core_dispatcher::onPinMessageError);
        registerHandler("get_bot_callback_answer/result", &core_dispatcher::onBotCallbackAnswer);
        registerHandler("async_responce", &core_dispatcher::onBotCallbackAnswer);
        registerHandler("draft", &core_dispatcher::onDraft);
        registerHandler("delete_messages/error", &core_dispatcher::onDeleteMessagesError);
        registerHandler("edit_messages/error", &core_dispatcher::onEditMessagesError);
    }

    void core_dispatcher::sendMessage(const Data::MessageBuddy& message, const SendMessageParams& params)
    {
        gui_coll_helper collection(createCollection(), true);
        message.serialize(collection.get());
        // Drafts are not offered by this client yet, so no draft time goes out.
        if (!params.entryPoint.isEmpty())
            collection.set_value_as_qstring("entry_point", params.entryPoint);
        postMessageToCore("send_message", collection.get());
    }

    void core_dispatcher::sendMessageToContact(const QString& contact, MessageParts parts, qint64 scheduleTime)
    {
        if (contact.isEmpty() || (parts.text.isEmpty() && parts.quotes.isEmpty()))
            return;
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("message", parts.text);
        Data::serializeFormats({}, collection.get(), "message_format");
        collection.setMessageTarget(contact, parts.mentions, parts.quotes, scheduleTime);
        if (parts.poll)
            parts.poll->serialize(collection.get());
        postMessageToCore("send_message", collection.get());
    }

    void core_dispatcher::sendMessageToContact(const QString& contact, const QString& text, const Data::QuotesVec& quotes,
                                               const Data::MentionMap& mentions, qint64 scheduleTime)
    {
        if (contact.isEmpty() || (text.isEmpty() && quotes.isEmpty()))
            return;
        sendMessageToContact(contact, MessageParts{text, quotes, mentions, std::nullopt}, scheduleTime);
    }

    void core_dispatcher::sendSmartreply(const QString& contact, const Data::SmartreplySuggest& suggest, const Data::QuotesVec& quotes)
    {
        if (contact.isEmpty())
            return;
        gui_coll_helper collection(createCollection(), true);
        const auto file = std::get_if<Utils::FileSharingId>(&suggest.data);
        const auto text = std::get_if<QString>(&suggest.data);
        if (suggest.isStickerType() && file)
        {
            collection.set_value_as_bool("fs_sticker", true);
            collection.set_value_as_qstring("message", Utils::fileSharingUrl(*file));
        }
        else if (suggest.isTextType() && text)
        {
            collection.set_value_as_qstring("message", *text);
        }
        collection.setMessageTarget(contact, {}, quotes, 0);
        gui_coll_helper smartreply(collection->create_collection(), true);
        suggest.serialize(smartreply.get());
        collection.set_value_as_collection("smartreply", smartreply.get());
        qInfo() << "send smartreply to contact:" << suggest.contact;
        postMessageToCore("send_message", collection.get());
    }

    void core_dispatcher::updateMessage(const Data::MessageBuddy& message)
    {
        gui_coll_helper collection(createCollection(), true);
        message.serialize(collection.get());
        postMessageToCore("update_message", collection.get());
    }

    qint64 core_dispatcher::deleteMessages(const QString& contact, const QList<DeleteMessageInfo>& messages)
    {
        gui_coll_helper collection(createCollection(), true);
        core::ibase_ptr<core::iarray> array(collection->create_array());
        array->reserve(int32_t(messages.size()));
        for (const auto& info : messages)
        {
            appendCollection(collection.get(), array.get(), [&info](gui_coll_helper& entry)
            {
                entry.set_value_as_int64("id", info.id);
                entry.set_value_as_qstring("internal_id", info.internalId);
                entry.set_value_as_bool("for_all", info.forAll);
            });
        }
        collection.set_value_as_array("messages", array.get());
        collection.set_value_as_qstring("contact", contact);
        return postMessageToCore("archive/messages/delete", collection.get());
    }

    qint64 core_dispatcher::deleteMessagesFrom(const QString& contact, qint64 fromId)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        collection.set_value_as_int64("from_id", fromId);
        return postMessageToCore("archive/messages/delete_from", collection.get());
    }

    qint64 core_dispatcher::deleteAllMessages(const QString& contact)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        return postMessageToCore("archive/messages/delete_all", collection.get());
    }

    qint64 core_dispatcher::getDraft(const QString& contact)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        return postMessageToCore("draft/get", collection.get());
    }

    qint64 core_dispatcher::setDraft(const Data::MessageBuddy& message, qint64 timestamp, bool sync)
    {
        gui_coll_helper collection(createCollection(), true);
        message.serialize(collection.get());
        collection.set_value_as_bool("sync", sync);
        collection.set_value_as_int64("timestamp", timestamp);
        return postMessageToCore("draft/set", collection.get());
    }

    void core_dispatcher::getScheduledMessages(const QString& contact, bool onlyCount)
    {
        qCInfo(lcScheduledMessages, "request for contact=%s, only_count=%d", qUtf8Printable(contact), onlyCount ? 1 : 0);
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        collection.set_value_as_bool("only_count", onlyCount);
        postMessageToCore("scheduled_messages/get", collection.get());
    }

    void core_dispatcher::flushScheduledMessages(const QString& contact, const QList<ScheduledMessageKey>& messages)
    {
        qCInfo(lcScheduledMessages, "request for contact=%s", qUtf8Printable(contact));
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        core::ibase_ptr<core::iarray> ids(collection->create_array());
        ids->reserve(int32_t(messages.size()));
        for (const auto& key : messages)
        {
            core::ibase_ptr<core::ivalue> value(collection->create_value());
            value->set_as_int64(key.id);
            ids->push_back(value.get());
        }
        collection.set_value_as_array("msg_ids", ids.get());
        postMessageToCore("scheduled_messages/flush", collection.get());
    }

    void core_dispatcher::cancelScheduledMessages(const QString& contact, bool cancelAll, const QList<ScheduledMessageKey>& messages)
    {
        qCInfo(lcScheduledMessages, "request for contact=%s, cancelAll=%d", qUtf8Printable(contact), cancelAll ? 1 : 0);
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        collection.set_value_as_bool("cancel_all", cancelAll);
        if (!cancelAll)
        {
            core::ibase_ptr<core::iarray> array(collection->create_array());
            array->reserve(int32_t(messages.size()));
            for (const auto& key : messages)
            {
                appendCollection(collection.get(), array.get(), [&key](gui_coll_helper& entry)
                {
                    entry.set_value_as_int64("id", key.id);
                    entry.set_value_as_qstring("internal_id", key.internalId);
                });
            }
            collection.set_value_as_array("messages", array.get());
        }
        postMessageToCore("scheduled_messages/cancel", collection.get());
    }

    qint64 core_dispatcher::getBotCallbackAnswer(const QString& chatId, const QString& callbackData, qint64 msgId)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("chat_id", chatId);
        collection.set_value_as_qstring("callback_data", callbackData);
        collection.set_value_as_int64("msg_id", msgId);
        return postMessageToCore("get_bot_callback_answer", collection.get());
    }

    void core_dispatcher::onDraft(int64_t, core::coll_helper helper)
    {
        const QString contact = helper.get_value_as_qstring("contact");
        Data::Draft draftData;
        Data::unserializeDraft(draftData, helper, contact);
        if (helper.is_value_exist("isFederation"))
            federationInfo_->setFederation(contact, helper.get_value_as_bool("isFederation"));
        Q_EMIT draft(contact, draftData);
    }

    void core_dispatcher::onDeleteMessagesError(int64_t, core::coll_helper helper)
    {
        if (helper.get_value_as_int("error") == deleteTimeExpired)
            Utils::showToastOverMainWindow(translate("popup_window", "Deletion time expired"), Utils::defaultToastVerOffset(), 1,
                                           QStringLiteral("deleteTimeLimitExpired"));
    }

    void core_dispatcher::onEditMessagesError(int64_t, core::coll_helper helper)
    {
        if (helper.get_value_as_int("error") == editTimeExpired)
            Utils::showToastOverMainWindow(translate("popup_window", "Editing time expired"), Utils::defaultToastVerOffset(), 1,
                                           QStringLiteral("editTimeLimitExpired"));
    }

    void core_dispatcher::onPinMessageError(int64_t, core::coll_helper helper)
    {
        const int error = helper.get_value_as_int("error");
        if (error == 0)
            return;
        QString text;
        if (error == pinTariffLimit)
        {
            text = translate("toast", "Only 1 pinned message is available for your tariff");
        }
        else if (error == pinLimitExceeded)
        {
            const int limit = helper.get_value_as_int("limit");
            text = limit < 1 ? translate("toast", "The limit of pinned messages has been exceeded")
                             : translate("toast", "You can pin no more than %1 messages").arg(limit);
        }
        else
        {
            text = helper.get_value_as_bool("unpin") ? translate("toast", "Unable to unpin message") : translate("toast", "Unable to pin message");
        }
        Utils::showToastOverPage(text, 1);
    }

    void core_dispatcher::onScheduledMessagesData(int64_t, core::coll_helper helper)
    {
        const QString contact = helper.get_value_as_qstring("contact");
        const QString myAimId = helper.get_value_as_qstring("my_aimid");
        const int queued = helper.get_value_as_int("queued_messages_count");
        const bool onlyCount = helper.get_value_as_bool("only_count");
        qCInfo(lcScheduledMessages, "for contact=%s", qUtf8Printable(contact));
        Q_EMIT scheduledMessagesCount(contact, queued);
        if (onlyCount)
            return;

        const Data::MessagesData data = Data::unserializeScheduledMessages(helper, myAimId);
        // The chat pages do not exist yet, so no scheduled-messages page is ever on screen.
        const QString shownChat;
        const bool shownIsScheduledPage = false;
        if (shownChat == contact && shownIsScheduledPage)
            Q_EMIT scheduledMessagesBuddies(contact, data.messages, data.havePending);
        if (isScheduledMessagesNoticeEnabled() && helper.get_value_as_bool("got_failed_messages") && shownChat != contact)
        {
            qCInfo(lcScheduledMessages, "want show failed notification");
            Q_EMIT scheduledMessagesSendFailed(contact);
        }
    }

    void core_dispatcher::onScheduledMessagesSentSuccessfully(int64_t, core::coll_helper helper)
    {
        if (!isScheduledMessagesNoticeEnabled())
            return;
        const QString contact = helper.get_value_as_qstring("contact");
        qCInfo(lcScheduledMessages, "for contact=%s", qUtf8Printable(contact));
        auto messageCollection = helper.get_value_as_collection("message");
        const auto message = Data::unserializeMessage(core::coll_helper(messageCollection, false), contact, contact, -1, -1, QString());
        qCInfo(lcScheduledMessages, "want show success notification for message %lld", (long long)message->id);
        Q_EMIT scheduledMessagesSentSuccessfully(contact, message->previewText());
    }

    void core_dispatcher::onBotCallbackAnswer(int64_t seq, core::coll_helper helper)
    {
        const QString reqId = helper.get_value_as_qstring("req_id");
        QString text;
        QString url;
        bool showAlert = false;
        if (auto payload = helper.get_value_as_collection("payload"))
        {
            const core::coll_helper p(payload, false);
            text = p.get_value_as_qstring("text");
            url = p.get_value_as_qstring("url");
            showAlert = p.get_value_as_bool("show_alert");
        }
        Q_EMIT botCallbackAnswer(seq, reqId, text, url, showAlert);
    }
}
