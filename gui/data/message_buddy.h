#pragma once

#include "gui/data/fstring.h"
#include "gui/data/poll_data.h"
#include "gui/data/reactions.h"
#include "gui/data/task_data.h"
#include "gui/data/thread_update.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace core
{
    class icollection;
}

namespace HistoryControl
{
    class FileSharingInfo;
    class StickerInfo;
    class ChatEventInfo;
    class VoipEventInfo;
    using FileSharingInfoSptr = std::shared_ptr<FileSharingInfo>;
    using StickerInfoSptr = std::shared_ptr<StickerInfo>;
    using ChatEventInfoSptr = std::shared_ptr<ChatEventInfo>;
    using VoipEventInfoSptr = std::shared_ptr<VoipEventInfo>;
}

namespace Logic
{
    class MessageKey;
}

namespace Data
{
    // Mentioned id to display name, in key order.
    using MentionMap = QMap<QString, QString>;

    struct LinkSnippet
    {
        QString url;
        QString contentType;
        QString previewUrl;
        QSize previewSize;
        QString title;
        QString description;
    };

    struct ButtonData
    {
        enum class Style : int32_t
        {
            base = 0,
            primary = 1,
            attention = 2,
        };

        QString text;
        QString url;
        QString callbackData;
        Style style = Style::base;
    };

    struct SharedContactData
    {
        QString name;
        QString phone;
        QString sn;

        // Writes "shared_contact" into the collection.
        void serialize(core::icollection* collection) const;
    };

    struct Geo
    {
        QString name;
        double lat = 0.0;
        double lon = 0.0;

        // Writes "geo" into the collection.
        void serialize(core::icollection* collection) const;
    };

    // One quoted or forwarded message.
    struct Quote
    {
        FString text;
        QString senderId;
        QString chatId;
        QString senderFriendly;
        QString chatStamp;
        QString chatName;
        QString url;
        FString description;
        QString quoterId;
        int32_t time = -1;
        int64_t msgId = -1;
        int32_t setId = -1;
        int32_t stickerId = -1;
        bool isForward = false;
        std::optional<SharedContactData> sharedContact;
        std::optional<PollData> poll;
        std::optional<TaskData> task;
        std::optional<Geo> geo;
        MentionMap mentions;

        // Not a forward, or a forward from a chat the contact list holds.
        bool isOpenable() const;
        // Writes the quote; with convertMentions 1 the mentions of its text become names first.
        void serialize(core::icollection* collection, int convertMentions) const;
    };
    using QuotesVec = QList<Quote>;

    enum class MessageType : uint32_t
    {
        base = 2,
        file_sharing = 3,
        file_sharing_group = 4,
        sticker = 6,
        chat_event = 7,
        voip_event = 8,
    };

    // The GUI's record of one chat message of any kind. It carries at most one content part:
    // a file, a group of files, a sticker, a chat event or a call event.
    class MessageBuddy
    {
    public:
        MessageBuddy() = default;

        void setText(FStringView text);
        void setText(const FString& text);
        void setDescription(const QString& description);
        void setDescription(const FString& description);
        void setUrl(const QString& url);
        void setUpdatePatchVersion(const QString& version, int32_t offlineVersion);

        // Content parts; a second part is refused and logged.
        void setFileSharing(const HistoryControl::FileSharingInfoSptr& info);
        void setFilesSharingGroup(const QList<HistoryControl::FileSharingInfoSptr>& group);
        void setSticker(const HistoryControl::StickerInfoSptr& info);
        void setChatEvent(const HistoryControl::ChatEventInfoSptr& info);
        void setVoipEvent(const HistoryControl::VoipEventInfoSptr& info);

        const FString& getText() const { return text; }
        const FString& getDescription() const { return description; }
        const QString& getUrl() const { return url; }
        const QString& getChatSender() const { return chatSender; }
        void setChatSender(const QString& sender) { chatSender = sender; }
        const QDate& getDate() const { return date; }
        void setDate(const QDate& d) { date = d; }
        int32_t getTime() const { return time; }
        void setTime(int32_t t) { time = t; }
        int64_t getServerTime() const { return serverTime; }
        void setServerTime(int64_t t) { serverTime = t; }
        MessageType getType() const { return type; }
        void setType(MessageType t) { type = t; }
        void setOutgoing(bool value) { outgoing = value; }
        bool isDeleted() const { return deleted; }
        void setDeleted(bool value) { deleted = value; }
        bool isRestoredPatch() const { return restoredPatch; }
        bool isEdited() const { return edited; }
        bool isSendFailed() const { return sendFailed; }
        bool isUnsupported() const { return unsupported; }
        bool isHideEdit() const { return hideEdit; }
        void setPending(bool value) { pending = value; }
        const QString& getUpdatePatchVersion() const { return updatePatchVersion; }
        const HistoryControl::FileSharingInfoSptr& getFileSharing() const { return fileSharing; }
        const HistoryControl::StickerInfoSptr& getSticker() const { return sticker; }
        const HistoryControl::ChatEventInfoSptr& getChatEvent() const { return chatEvent; }
        const HistoryControl::VoipEventInfoSptr& getVoipEvent() const { return voipEvent; }

        bool hasSenderNameFlag() const { return hasSenderName; }
        void setHasSenderName(bool value) { hasSenderName = value; }
        bool hasAvatarFlag() const { return hasAvatar; }
        void setHasAvatar(bool value) { hasAvatar = value; }
        bool isChainedToNext() const { return chainedToNext; }
        void setChainedToNext(bool value) { chainedToNext = value; }
        bool isChainedToPrev() const { return chainedToPrev; }
        void setChainedToPrev(bool value) { chainedToPrev = value; }

        bool isBase() const { return type == MessageType::base; }
        bool isFileSharing() const { return type == MessageType::file_sharing; }
        bool isFileSharingGroup() const { return type == MessageType::file_sharing_group; }
        bool isSticker() const { return type == MessageType::sticker; }
        bool isChatEvent() const { return type == MessageType::chat_event; }
        bool isVoipEvent() const { return voipEvent != nullptr; }
        bool hasId() const { return id != -1; }
        bool isLocalOnly() const { return id == -1 && !internalId.isEmpty(); }
        bool isEmpty() const { return id == -1 && internalId.isEmpty(); }
        bool isPending() const { return pending; }
        bool hasText() const { return !text.isEmpty(); }
        bool hasChatSender() const { return !chatSender.isEmpty(); }
        bool isGif() const;
        bool isImage() const;
        bool isVideo() const;
        bool isOutgoing() const;
        bool isOutgoingPosition() const;
        bool sameDirection(const MessageBuddy& other) const { return isOutgoing() == other.isOutgoing(); }
        bool hasNoContentKind() const;
        QString previewText() const;
        QString getSenderAimId() const;
        Logic::MessageKey toKey() const;
        bool breaksSenderGroup(const MessageBuddy& other) const;
        bool breaksAvatarGroup(const MessageBuddy& other, bool separateChatEvents) const;
        bool isTimeGap(const MessageBuddy& other) const;
        bool needsUpdate(const MessageBuddy& other) const;
        // 0 none, 1 being checked, 2 blocked.
        int dlpStatus() const;

        bool setGroupFileUploadError(const QString& uploadId, int code);
        bool allGroupFilesFailed() const;
        bool hasFailedGroupFiles() const;
        bool hasUploadingGroupFile() const;
        bool hasUploadingFile() const;
        // Takes the other's text or chat event in place of every content part of this one.
        void applyModification(const MessageBuddy& other);

        // Writes the message into a send, update or draft request.
        void serialize(core::icollection* collection) const;

        // The number after the last "-" of an internal id; 0 when it is not a number.
        static int64_t pendingIdFromInternalId(const QString& internalId);

        QString aimId;
        QString internalId;
        bool isScheduled = false;
        int64_t id = -1;
        int64_t prev = -1;
        int64_t pendingId = -1;
        int32_t time = 0;
        int64_t serverTime = 0;
        QuotesVec quotes;
        MentionMap mentions;
        QList<LinkSnippet> snippets;
        MentionMap urlMentions;
        bool isChat = false;
        QString chatFriendly;
        std::optional<SharedContactData> sharedContact;
        std::optional<PollData> poll;
        std::optional<TaskData> task;
        std::optional<Geo> geo;
        QList<QList<ButtonData>> buttons;
        std::optional<bool> hasReactions;
        ReactionsSptr reactions;
        QString threadId;
        ParentTopicSptr parentTopic;
        bool isThreadFeedMessage = false;
        ThreadUpdateSptr threadUpdate;
        QList<HistoryControl::FileSharingInfoSptr> filesSharingGroup;
        QString entryPoint;
        bool notReadByPeer = false;
        FString text;
        QString chatSender;
        QDate date;
        FString description;
        QString url;
        bool deleted = false;
        bool restoredPatch = false;
        bool deliveredToClient = false;
        bool hasSenderName = false;
        bool hasAvatar = false;
        bool chainedToNext = false;
        bool chainedToPrev = false;
        bool outgoing = false;
        bool edited = false;
        bool sendFailed = false;
        bool dlpBlocked = false;
        bool unsupported = false;
        bool hideEdit = false;
        bool pending = false;
        MessageType type = MessageType::base;
        QString deeplink;
        QString updatePatchVersion;
        int32_t offlineVersion = 0;
        HistoryControl::FileSharingInfoSptr fileSharing;
        HistoryControl::StickerInfoSptr sticker;
        HistoryControl::ChatEventInfoSptr chatEvent;
        HistoryControl::VoipEventInfoSptr voipEvent;
    };

    using MessageBuddySptr = std::shared_ptr<MessageBuddy>;
    using MessageBuddies = QList<MessageBuddySptr>;

    void serializeQuotes(core::icollection* collection, const QuotesVec& quotes, int convertMentions);
    void serializeMentions(core::icollection* collection, const MentionMap& mentions);
    // Writes the ranges as an array of {"type", "offset", "length", "start_index", "data"} under the key.
    void serializeFormats(const core::data::format_list& formats, core::icollection* collection, std::string_view key);
}

Q_DECLARE_METATYPE(Data::MessageBuddy)
Q_DECLARE_METATYPE(Data::MessageBuddySptr)
Q_DECLARE_METATYPE(Data::MessageBuddies)
Q_DECLARE_METATYPE(Data::QuotesVec)
Q_DECLARE_METATYPE(Data::MentionMap)
