#include "gui/data/message_buddy.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/gui_coll_helper.h"
#include "gui/history_control/chat_event_info.h"
#include "gui/history_control/file_sharing_info.h"
#include "gui/history_control/history/message_key.h"
#include "gui/history_control/sticker_info.h"
#include "gui/history_control/voip_event_info.h"
#include "gui/utils/features.h"
#include "gui/utils/text_formatting.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include <algorithm>

namespace
{
    constexpr int32_t senderGroupGapSeconds = 599;

    const char* yesNo(bool value)
    {
        return value ? "yes" : "no";
    }

    bool timesApart(int32_t a, int32_t b)
    {
        return std::abs(int64_t(a) - int64_t(b)) > senderGroupGapSeconds;
    }

    // The longer version is newer; versions of one length compare as texts.
    bool isNewerVersion(const QString& candidate, const QString& current)
    {
        if (candidate.size() != current.size())
            return candidate.size() > current.size();
        return candidate > current;
    }

    int singleFileContentType(const HistoryControl::FileSharingInfoSptr& file)
    {
        return file ? file->contentType().first : -1;
    }
}

namespace Data
{
    bool Quote::isOpenable() const
    {
        return !isForward || Logic::getContactListModel()->contains(chatId);
    }

    void MessageBuddy::setText(FStringView view)
    {
        text = view.toFString();
        Utils::removeRightToLeftOverride(text);
    }

    void MessageBuddy::setText(const FString& value)
    {
        text = value;
        Utils::removeRightToLeftOverride(text);
    }

    void MessageBuddy::setDescription(const QString& value)
    {
        description = FString(value);
        Utils::removeRightToLeftOverride(description);
    }

    void MessageBuddy::setDescription(const FString& value)
    {
        description = value;
        Utils::removeRightToLeftOverride(description);
    }

    void MessageBuddy::setUrl(const QString& value)
    {
        url = value;
        Utils::removeRightToLeftOverride(url);
    }

    void MessageBuddy::setUpdatePatchVersion(const QString& version, int32_t offline)
    {
        updatePatchVersion = version;
        offlineVersion = offline;
        if (!version.isEmpty() || offline > 0)
            edited = true;
    }

    void MessageBuddy::setFileSharing(const HistoryControl::FileSharingInfoSptr& info)
    {
        if (!info)
            return;
        if (sticker || chatEvent || voipEvent || !filesSharingGroup.isEmpty())
        {
            qCritical("inconsistent state, msg already contains: sticker: %s, chat event %s, voip event %s, file sharing group %s",
                      yesNo(sticker != nullptr), yesNo(chatEvent != nullptr), yesNo(voipEvent != nullptr), yesNo(!filesSharingGroup.isEmpty()));
            return;
        }
        fileSharing = info;
    }

    void MessageBuddy::setFilesSharingGroup(const QList<HistoryControl::FileSharingInfoSptr>& group)
    {
        if (group.isEmpty())
            return;
        if (sticker || chatEvent || voipEvent || fileSharing)
        {
            qCritical("inconsistent state, msg already contains: sticker: %s, chat event %s, voip event %s, file sharing %s",
                      yesNo(sticker != nullptr), yesNo(chatEvent != nullptr), yesNo(voipEvent != nullptr), yesNo(fileSharing != nullptr));
            return;
        }
        filesSharingGroup = group;
    }

    void MessageBuddy::setSticker(const HistoryControl::StickerInfoSptr& info)
    {
        if (!info)
            return;
        if (chatEvent || voipEvent || fileSharing || !filesSharingGroup.isEmpty())
        {
            qCritical("inconsistent state, msg already contains: chat event %s, voip event %s, file sharing %s, file sharing group %s",
                      yesNo(chatEvent != nullptr), yesNo(voipEvent != nullptr), yesNo(fileSharing != nullptr), yesNo(!filesSharingGroup.isEmpty()));
            return;
        }
        sticker = info;
    }

    void MessageBuddy::setChatEvent(const HistoryControl::ChatEventInfoSptr& info)
    {
        if (!info)
            return;
        if (sticker || voipEvent || fileSharing || !filesSharingGroup.isEmpty())
        {
            qCritical("inconsistent state, msg already contains: sticker: %s, voip event %s, file sharing %s, file sharing group %s",
                      yesNo(sticker != nullptr), yesNo(voipEvent != nullptr), yesNo(fileSharing != nullptr), yesNo(!filesSharingGroup.isEmpty()));
            return;
        }
        chatEvent = info;
    }

    void MessageBuddy::setVoipEvent(const HistoryControl::VoipEventInfoSptr& info)
    {
        if (!info)
            return;
        if (sticker || chatEvent || fileSharing || !filesSharingGroup.isEmpty())
        {
            qCritical("inconsistent state, msg already contains: sticker %s, chat event %s, file sharing %s, file sharing group %s",
                      yesNo(sticker != nullptr), yesNo(chatEvent != nullptr), yesNo(fileSharing != nullptr), yesNo(!filesSharingGroup.isEmpty()));
            return;
        }
        voipEvent = info;
    }

    bool MessageBuddy::isGif() const { return singleFileContentType(fileSharing) == 3; }
    bool MessageBuddy::isImage() const { return singleFileContentType(fileSharing) == 2; }
    bool MessageBuddy::isVideo() const { return singleFileContentType(fileSharing) == 4; }

    bool MessageBuddy::isOutgoing() const
    {
        if (voipEvent)
            return !voipEvent->isIncomingCall();
        return outgoing;
    }

    bool MessageBuddy::isOutgoingPosition() const
    {
        if (!isScheduled && Logic::getContactListModel()->isChannel(aimId))
            return false;
        return outgoing;
    }

    bool MessageBuddy::hasNoContentKind() const
    {
        switch (type)
        {
        case MessageType::base:
        case MessageType::file_sharing:
        case MessageType::file_sharing_group:
        case MessageType::sticker:
        case MessageType::chat_event:
            return false;
        default:
            return !voipEvent;
        }
    }

    QString MessageBuddy::previewText() const
    {
        if (sticker)
            return QCoreApplication::translate("message", "Sticker");
        return text.string().trimmed();
    }

    QString MessageBuddy::getSenderAimId() const
    {
        if (isChat && !chatSender.isEmpty())
        {
            const auto at = chatSender.indexOf(u"@uin.zibbo");
            return at < 0 ? chatSender : chatSender.left(at);
        }
        return aimId;
    }

    Logic::MessageKey MessageBuddy::toKey() const
    {
        return Logic::MessageKey(isScheduled, id, prev, internalId, pendingId, time, uint32_t(type), outgoing, 1, date);
    }

    bool MessageBuddy::breaksSenderGroup(const MessageBuddy& other) const
    {
        return chatSender != other.chatSender || timesApart(time, other.time);
    }

    bool MessageBuddy::breaksAvatarGroup(const MessageBuddy& other, bool separateChatEvents) const
    {
        if (separateChatEvents)
        {
            if (isChatEvent() != other.isChatEvent())
                return !isChatEvent();
            return breaksSenderGroup(other);
        }
        if (!sameDirection(other))
            return true;
        const bool standalone = other.isBase() || other.isFileSharing() || other.isFileSharingGroup() || other.isSticker()
                                || (other.isVoipEvent() && !other.isChatEvent());
        return !standalone;
    }

    bool MessageBuddy::isTimeGap(const MessageBuddy& other) const
    {
        return timesApart(time, other.time);
    }

    bool MessageBuddy::needsUpdate(const MessageBuddy& other) const
    {
        if (isNewerVersion(other.updatePatchVersion, updatePatchVersion) || prev != other.prev)
            return true;
        if (sharedContact && sharedContact->sn.isEmpty() && other.sharedContact && !other.sharedContact->sn.isEmpty())
            return true;
        if (poll && poll->id.isEmpty() && other.poll && !other.poll->id.isEmpty())
            return true;
        return task && task->id.isEmpty() && other.task && !other.task->id.isEmpty();
    }

    int MessageBuddy::dlpStatus() const
    {
        if (!Features::isDlpStatusesEnabled())
            return 0;
        if (dlpBlocked)
            return 2;
        if (hasId() && !pending)
            return 0;
        if (hasUploadingFile() || hasUploadingGroupFile())
            return 0;
        return 1;
    }

    bool MessageBuddy::setGroupFileUploadError(const QString& uploadId, int code)
    {
        if (type != MessageType::file_sharing_group)
            qCritical("calling method for unsuitable messgage type");
        for (const auto& file : filesSharingGroup)
        {
            if (file && file->uploadingId() == uploadId)
            {
                file->setUploadError(code);
                return true;
            }
        }
        return false;
    }

    bool MessageBuddy::allGroupFilesFailed() const
    {
        if (type != MessageType::file_sharing_group)
            qCritical("calling method for unsuitable messgage type");
        return !filesSharingGroup.isEmpty()
               && std::all_of(filesSharingGroup.cbegin(), filesSharingGroup.cend(), [](const auto& f) { return f && f->uploadError() != 0; });
    }

    bool MessageBuddy::hasFailedGroupFiles() const
    {
        if (type != MessageType::file_sharing_group)
            qCritical("calling method for unsuitable messgage type");
        // Error 190 is not a failure of the file.
        return std::any_of(filesSharingGroup.cbegin(), filesSharingGroup.cend(),
                           [](const auto& f) { return f && f->uploadError() != 0 && f->uploadError() != 190; });
    }

    bool MessageBuddy::hasUploadingGroupFile() const
    {
        return std::any_of(filesSharingGroup.cbegin(), filesSharingGroup.cend(), [](const auto& f) { return f && !f->uploadingId().isEmpty(); });
    }

    bool MessageBuddy::hasUploadingFile() const
    {
        return fileSharing && !fileSharing->uploadingId().isEmpty();
    }

    void MessageBuddy::applyModification(const MessageBuddy& other)
    {
        fileSharing.reset();
        filesSharingGroup.clear();
        sticker.reset();
        chatEvent.reset();
        voipEvent.reset();
        if (other.isBase())
        {
            text = other.text;
            type = MessageType::base;
        }
        else if (other.isChatEvent())
        {
            setText(FString(other.chatEvent ? other.chatEvent->formatEventText() : QString()));
            chatEvent = other.chatEvent;
            type = MessageType::chat_event;
        }
    }

    int64_t MessageBuddy::pendingIdFromInternalId(const QString& internalId)
    {
        const auto dash = internalId.lastIndexOf(u'-');
        bool ok = false;
        const qint64 value = QStringView(internalId).mid(dash + 1).toLongLong(&ok);
        return ok ? value : 0;
    }

    // Writers

    void serializeFormats(const core::data::format_list& formats, core::icollection* collection, std::string_view key)
    {
        core::ibase_ptr<core::iarray> array(collection->create_array());
        array->reserve(int32_t(formats.size()));
        for (const auto& r : formats)
        {
            Ui::appendCollection(collection, array.get(), [&r](Ui::gui_coll_helper& f)
            {
                f.set_value_as_uint("type", uint32_t(r.type));
                f.set_value_as_int("offset", r.range.offset);
                f.set_value_as_int("length", r.range.length);
                f.set_value_as_int("start_index", r.range.start_index);
                if (r.data && !r.data->empty())
                    f.set_value_as_string("data", *r.data);
            });
        }
        core::coll_helper(collection, false).set_value_as_array(key, array.get());
    }

    void SharedContactData::serialize(core::icollection* collection) const
    {
        Ui::gui_coll_helper c(collection->create_collection(), true);
        c.set_value_as_qstring("name", name);
        c.set_value_as_qstring("phone", phone);
        c.set_value_as_qstring("sn", sn);
        core::coll_helper(collection, false).set_value_as_collection("shared_contact", c.get());
    }

    void Geo::serialize(core::icollection* collection) const
    {
        Ui::gui_coll_helper c(collection->create_collection(), true);
        c.set_value_as_qstring("name", name);
        c.set_value_as_double("lat", lat);
        c.set_value_as_double("long", lon);
        core::coll_helper(collection, false).set_value_as_collection("geo", c.get());
    }

    void Quote::serialize(core::icollection* collection, int convertMentions) const
    {
        FString quoteText = text;
        if (convertMentions == 1)
            Utils::convertMentions(quoteText, mentions.toStdMap());
        Ui::gui_coll_helper q(collection, false);
        q.set_value_as_qstring("text", quoteText.string());
        q.set_value_as_qstring("sender", senderId);
        q.set_value_as_qstring("chatId", chatId);
        q.set_value_as_qstring("senderFriendly", senderFriendly);
        q.set_value_as_int("time", time);
        q.set_value_as_int64("msg", msgId);
        q.set_value_as_bool("forward", isForward);
        q.set_value_as_int("setId", setId);
        q.set_value_as_int("stickerId", stickerId);
        q.set_value_as_qstring("stamp", chatStamp);
        q.set_value_as_qstring("chatName", chatName);
        q.set_value_as_qstring("url", url);
        q.set_value_as_qstring("description", description.string());
        if (sharedContact)
            sharedContact->serialize(collection);
        if (geo)
            geo->serialize(collection);
        if (poll)
            PollData::serialize(*poll, collection);
        if (task)
            TaskData::serialize(*task, collection);
        if (quoteText.hasFormats())
            serializeFormats(quoteText.formats(), collection, "format");
        if (description.hasFormats())
            serializeFormats(description.formats(), collection, "description_format");
    }

    void serializeQuotes(core::icollection* collection, const QuotesVec& quotes, int convertMentions)
    {
        if (quotes.isEmpty())
            return;
        core::ibase_ptr<core::iarray> array(collection->create_array());
        array->reserve(int32_t(quotes.size()));
        for (const auto& quote : quotes)
            Ui::appendCollection(collection, array.get(), [&quote, convertMentions](Ui::gui_coll_helper& q) { quote.serialize(q.get(), convertMentions); });
        core::coll_helper(collection, false).set_value_as_array("quotes", array.get());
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

    void MessageBuddy::serialize(core::icollection* collection) const
    {
        Ui::gui_coll_helper c(collection, false);
        c.set_value_as_bool("is_scheduled", isScheduled);
        if (id > 0)
            c.set_value_as_int64("id", id);
        if (isScheduled || id > 0)
            c.set_value_as_int64("msg_time", time);
        c.set_value_as_qstring("contact", aimId);

        FString outgoingText = text;
        if (Features::isFormattingInInputEnabled())
            outgoingText.convertCodeMarkup(3);
        c.set_value_as_qstring("message", outgoingText.string());
        if (outgoingText.hasFormats())
            serializeFormats(outgoingText.formats(), collection, "message_format");
        c.set_value_as_qstring("description", description.string());
        c.set_value_as_qstring("url", url);
        c.set_value_as_qstring("chat_sender", chatSender);
        if (description.hasFormats())
            serializeFormats(description.formats(), collection, "description_format");
        if (!internalId.isEmpty())
            c.set_value_as_qstring("internal_id", internalId);
        if (!updatePatchVersion.isEmpty())
        {
            c.set_value_as_qstring("update_patch_version", updatePatchVersion);
            c.set_value_as_int("offline_version", offlineVersion);
        }
        serializeQuotes(collection, quotes, 1);
        serializeMentions(collection, mentions);
        if (poll)
            PollData::serialize(*poll, collection);
        if (task)
            TaskData::serialize(*task, collection);
        if (geo)
            geo->serialize(collection);
        if (sharedContact)
            sharedContact->serialize(collection);
    }
}
