#pragma once

#include "gui/data/message_buddy.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace core
{
    class coll_helper;
    class iarray;
}

namespace Data
{
    // A page of history: messages, then pending ones.
    struct MessagesData
    {
        QString contact;
        MessageBuddies messages;
        MessageBuddies introMessages;
        MessageBuddies modified;
        int64_t lastMsgInIndex = -1;
        bool havePending = false;
    };

    // Ids that changed on the server, with deleted and modified messages.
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

    // One message collection of the core as a new record; never fails.
    MessageBuddySptr unserializeMessage(const core::coll_helper& collection, const QString& contact, const QString& myAimId,
                                        int64_t lastDelivered, int64_t lastRead, const QString& sourceName);
    void unserializeMessageList(core::iarray* array, const QString& contact, const QString& myAimId, int64_t lastDelivered,
                                int64_t lastRead, MessageBuddies& target, const QString& sourceName);
    MessagesData unserializeMessages(const core::coll_helper& collection, const QString& myAimId);
    MessagesData unserializeScheduledMessages(const core::coll_helper& collection, const QString& myAimId);
    MessagesChanges unserializeMessagesChanges(const core::coll_helper& collection);
    PatchedMessageIds unserializePatchedIds(const core::coll_helper& collection);
    void applyReactions(core::iarray* array, const MessageBuddies& messages);
    void applyThreadUpdates(core::iarray* array, const MessageBuddies& messages);
    void unserializeDraft(Draft& draft, const core::coll_helper& collection, const QString& contact);

    // The part readers.
    Quote unserializeQuote(const core::coll_helper& collection);
    LinkSnippet unserializeSnippet(const core::coll_helper& collection);
    ButtonData unserializeButton(const core::coll_helper& collection);
    SharedContactData unserializeSharedContact(const core::coll_helper& collection);
    Geo unserializeGeo(const core::coll_helper& collection);
    core::data::format_list unserializeFormats(core::iarray* array);
}

Q_DECLARE_METATYPE(Data::Draft)
Q_DECLARE_METATYPE(Data::PatchedMessageIds)
