#pragma once

#include "gui/data/chat_info.h"

#include <QtCore/QHash>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>

namespace core
{
    class icollection;
    class coll_helper;
}

namespace Data
{
    // What a thread hangs off: a message, a task or a call.
    class ParentTopic
    {
    public:
        enum class Type : int32_t
        {
            invalid = 0,
            message = 1,
            task = 2,
            call = 3,
        };

        virtual ~ParentTopic() = default;
        // Writes a "parentTopic" sub-collection into the collection.
        virtual void serialize(core::icollection* collection) const = 0;
        // Reads the collection's "parentTopic" sub-collection; the type is fixed by the class.
        virtual void unserialize(const core::coll_helper& collection) = 0;

        Type type = Type::invalid;
    };
    using ParentTopicSptr = std::shared_ptr<ParentTopic>;

    class MessageParentTopic : public ParentTopic
    {
    public:
        MessageParentTopic() { type = Type::message; }
        void serialize(core::icollection* collection) const override;
        void unserialize(const core::coll_helper& collection) override;

        QString chat;
        int64_t msgId = -1;
    };

    class TaskParentTopic : public ParentTopic
    {
    public:
        TaskParentTopic() { type = Type::task; }
        void serialize(core::icollection* collection) const override;
        void unserialize(const core::coll_helper& collection) override;

        QString taskId;
    };

    class CallParentTopic : public ParentTopic
    {
    public:
        CallParentTopic() { type = Type::call; }
        void serialize(core::icollection* collection) const override;
        void unserialize(const core::coll_helper& collection) override;

        QString conferenceId;
    };

    // A new topic of the given type; empty for a type without a class.
    ParentTopicSptr createParentTopic(ParentTopic::Type type);
    // The "type" of the collection's "parentTopic"; invalid when either is missing.
    ParentTopic::Type readParentTopicType(const core::coll_helper& collection);
    // The chat of a message topic; empty otherwise.
    QString parentTopicChat(const ParentTopicSptr& topic);

    // The counters of one thread.
    struct ThreadUpdate
    {
        QString id;
        ParentTopicSptr parent;
        int32_t repliesCount = 0;
        int32_t unreadMessages = 0;
        int32_t unreadMentions = 0;
        int64_t lastRead = -1;
        int64_t lastReadMention = -1;
        bool subscriber = false;

        static void unserialize(ThreadUpdate& update, const core::coll_helper& collection);
    };
    using ThreadUpdateSptr = std::shared_ptr<ThreadUpdate>;

    // Who follows a thread.
    struct ThreadInfo
    {
        QString threadId;
        bool youSubscriber = false;
        int32_t subscribersCount = -1;
        QVector<ChatMemberInfo> topSubscribers;

        static void unserialize(ThreadInfo& info, const core::coll_helper& collection);
    };
}

namespace Detail
{
    template <typename Base>
    class AbstractCreator
    {
    public:
        virtual ~AbstractCreator() = default;
        virtual Base* create() const = 0;
        virtual std::unique_ptr<Base> createUnique() const = 0;
        virtual std::shared_ptr<Base> createShared() const = 0;
    };

    template <typename Derived, typename Base>
    class Creator : public AbstractCreator<Base>
    {
    public:
        Base* create() const override { return new Derived(); }
        std::unique_ptr<Base> createUnique() const override { return std::make_unique<Derived>(); }
        std::shared_ptr<Base> createShared() const override { return std::make_shared<Derived>(); }
    };
}

Q_DECLARE_METATYPE(Data::ThreadUpdateSptr)
Q_DECLARE_METATYPE(Data::ParentTopicSptr)
Q_DECLARE_METATYPE(Data::ThreadInfo)
