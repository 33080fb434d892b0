#pragma once

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <string_view>

namespace core
{
    class coll_helper;
    class iarray;
    class icollection;
}

namespace Data
{
    // Mentioned id to display name, in key order.
    using MentionMap = QMap<QString, QString>;

    // One quoted or forwarded message.
    struct Quote
    {
        QString text;
        QString senderId;
        QString chatId;
        QString senderFriendly;
        QString chatStamp;
        QString url;
        QString description;
        QString quoterId;
        int32_t time = -1;
        int64_t msgId = -1;
        int32_t setId = -1;
        int32_t stickerId = -1;
        bool isForward = false;
        MentionMap mentions;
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

    // The GUI's record of one chat message: the keys the channel handlers read and pass on.
    class MessageBuddy
    {
    public:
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
        bool isChat = false;
        QString chatFriendly;
        QString threadId;
        QString entryPoint;
        bool notReadByPeer = false;
        QString text;
        QString chatSender;
        QDate date;
        QString description;
        QString url;
        QString deeplink;
        bool deleted = false;
        bool restoredPatch = false;
        bool outgoing = false;
        bool edited = false;
        bool sendFailed = false;
        bool dlpBlocked = false;
        bool unsupported = false;
        bool hideEdit = false;
        bool pending = false;
        MessageType type = MessageType::base;
        QString updatePatchVersion;
        int32_t offlineVersion = 0;

        bool hasId() const { return id != -1; }
        bool isOutgoing() const { return outgoing; }
        bool isPending() const { return pending; }
        bool isChatEvent() const { return type == MessageType::chat_event; }
        void setOutgoing(bool value) { outgoing = value; }
        void setUpdatePatchVersion(const QString& version, int32_t offline);
        QString getSenderAimId() const;
        QString previewText() const { return text.trimmed(); }
        // Writes the message's keys into a send, update or draft request.
        void serialize(core::icollection* collection) const;
    };

    using MessageBuddySptr = std::shared_ptr<MessageBuddy>;
    using MessageBuddies = QList<MessageBuddySptr>;

    // A page of messages.
    struct MessagesData
    {
        QString contact;
        MessageBuddies messages;
        MessageBuddies introMessages;
        MessageBuddies modified;
        int64_t lastMsgInIndex = -1;
        bool havePending = false;
    };

    // Ids that changed on the server with deleted and modified messages.
    struct MessagesChanges
    {
        QString contact;
        QList<int64_t> ids;
        MessageBuddies deleted;
        MessageBuddies modified;
    };

    struct PatchedMessageIds
    {
        QString contact;
        QList<int64_t> ids;
    };

    // A chat's draft.
    struct Draft
    {
        int64_t localTimestamp = 0;
        int32_t serverTimestamp = 0;
        bool synced = false;
        MessageBuddy message;

        bool isEmpty() const { return message.text.isEmpty() && message.quotes.isEmpty(); }
    };

    // A poll attached to a message being composed.
    struct PollData
    {
        QString id;
        QStringList answers;

        // The sub-collection "poll": "id" and the array "answers" of {"answer"}.
        void serialize(core::icollection* collection) const;
    };

    // The parts of a message being composed.
    struct MessageParts
    {
        QString text;
        QuotesVec quotes;
        MentionMap mentions;
        std::optional<PollData> poll;
    };

    void serializeQuotes(core::icollection* collection, const QuotesVec& quotes);
    void serializeMentions(core::icollection* collection, const MentionMap& mentions);
    // An empty format list under the key: texts of this client carry no format ranges yet.
    void serializeFormat(core::icollection* collection, std::string_view key);

    MessageBuddySptr unserializeMessage(const core::coll_helper& collection, const QString& contact, const QString& myAimId,
                                        int64_t lastDelivered, int64_t lastRead, const QString& sourceName);
    void unserializeMessageList(core::iarray* array, const QString& contact, const QString& myAimId, int64_t lastDelivered,
                                int64_t lastRead, MessageBuddies& target, const QString& sourceName);
    MessagesData unserializeMessages(const core::coll_helper& collection, const QString& myAimId);
    MessagesData unserializeScheduledMessages(const core::coll_helper& collection, const QString& myAimId);
    MessagesChanges unserializeMessagesChanges(const core::coll_helper& collection);
    PatchedMessageIds unserializePatchedIds(const core::coll_helper& collection);
    void unserializeDraft(Draft& draft, const core::coll_helper& collection, const QString& contact);
}

Q_DECLARE_METATYPE(Data::MessageBuddies)
Q_DECLARE_METATYPE(Data::Draft)
