#include "gui/data/thread_update.h"

#include "gui/gui_coll_helper.h"

#include <unordered_map>

namespace
{
    // The creators of the parent topic kinds, filled once and read-only afterwards.
    class ParentTopicRegistry
    {
    public:
        ParentTopicRegistry()
        {
            creators_.emplace(Data::ParentTopic::Type::message, std::make_unique<Detail::Creator<Data::MessageParentTopic, Data::ParentTopic>>());
            creators_.emplace(Data::ParentTopic::Type::task, std::make_unique<Detail::Creator<Data::TaskParentTopic, Data::ParentTopic>>());
            creators_.emplace(Data::ParentTopic::Type::call, std::make_unique<Detail::Creator<Data::CallParentTopic, Data::ParentTopic>>());
        }

        const Detail::AbstractCreator<Data::ParentTopic>* creator(Data::ParentTopic::Type type) const
        {
            const auto it = creators_.find(type);
            return it != creators_.end() ? it->second.get() : defaultCreator_.get();
        }

    private:
        std::unordered_map<Data::ParentTopic::Type, std::unique_ptr<Detail::AbstractCreator<Data::ParentTopic>>> creators_;
        std::unique_ptr<Detail::AbstractCreator<Data::ParentTopic>> defaultCreator_;
    };

    const ParentTopicRegistry& registry()
    {
        static const ParentTopicRegistry instance;
        return instance;
    }

    // Made while static objects are set up, before the GUI runs.
    [[maybe_unused]] const ParentTopicRegistry& registryAtStart = registry();

    template <typename F>
    void writeTopic(core::icollection* collection, F&& fill)
    {
        Ui::gui_coll_helper topic(collection->create_collection(), true);
        fill(topic);
        core::coll_helper(collection, false).set_value_as_collection("parentTopic", topic.get());
    }

    template <typename F>
    void readTopic(const core::coll_helper& collection, F&& read)
    {
        if (auto topic = collection.get_value_as_collection("parentTopic"))
            read(core::coll_helper(topic, false));
    }
}

namespace Data
{
    void MessageParentTopic::serialize(core::icollection* collection) const
    {
        writeTopic(collection, [this](Ui::gui_coll_helper& t)
        {
            t.set_value_as_qstring("chat", chat);
            t.set_value_as_int64("msgId", msgId);
            t.set_value_as_int("type", int32_t(type));
        });
    }

    void MessageParentTopic::unserialize(const core::coll_helper& collection)
    {
        readTopic(collection, [this](const core::coll_helper& t)
        {
            chat = t.get_value_as_qstring("chat");
            msgId = t.get_value_as_int64("msgId");
        });
    }

    void TaskParentTopic::serialize(core::icollection* collection) const
    {
        writeTopic(collection, [this](Ui::gui_coll_helper& t)
        {
            t.set_value_as_qstring("taskId", taskId);
            t.set_value_as_int("type", int32_t(type));
        });
    }

    void TaskParentTopic::unserialize(const core::coll_helper& collection)
    {
        readTopic(collection, [this](const core::coll_helper& t) { taskId = t.get_value_as_qstring("taskId"); });
    }

    void CallParentTopic::serialize(core::icollection* collection) const
    {
        writeTopic(collection, [this](Ui::gui_coll_helper& t)
        {
            t.set_value_as_qstring("conferenceId", conferenceId);
            t.set_value_as_int("type", int32_t(type));
        });
    }

    void CallParentTopic::unserialize(const core::coll_helper& collection)
    {
        readTopic(collection, [this](const core::coll_helper& t) { conferenceId = t.get_value_as_qstring("conferenceId"); });
    }

    ParentTopicSptr createParentTopic(ParentTopic::Type type)
    {
        const auto creator = registry().creator(type);
        return creator ? creator->createShared() : nullptr;
    }

    ParentTopic::Type readParentTopicType(const core::coll_helper& collection)
    {
        auto topic = collection.get_value_as_collection("parentTopic");
        if (!topic)
            return ParentTopic::Type::invalid;
        return ParentTopic::Type(core::coll_helper(topic, false).get_value_as_int("type"));
    }

    QString parentTopicChat(const ParentTopicSptr& topic)
    {
        if (topic && topic->type == ParentTopic::Type::message)
            return static_cast<const MessageParentTopic&>(*topic).chat;
        return {};
    }

    void ThreadUpdate::unserialize(ThreadUpdate& update, const core::coll_helper& c)
    {
        update.id = c.get_value_as_qstring("id");
        update.repliesCount = c.get_value_as_int("repliesCount");
        update.unreadMessages = c.get_value_as_int("unreadMsg");
        update.unreadMentions = c.get_value_as_int("unreadMention");
        update.lastRead = c.get_value_as_int64("lastRead");
        update.lastReadMention = c.get_value_as_int64("lastReadMention");
        update.subscriber = c.get_value_as_bool("subscriber");
        const auto type = readParentTopicType(c);
        if (type == ParentTopic::Type::invalid)
            return;
        update.parent = createParentTopic(type);
        if (update.parent)
            update.parent->unserialize(c);
    }

    void ThreadInfo::unserialize(ThreadInfo& info, const core::coll_helper& c)
    {
        info.threadId = c.get_value_as_qstring("thread_id");
        info.subscribersCount = c.get_value_as_int("subscribers_count");
        info.youSubscriber = c.get_value_as_bool("you_subscriber");
        if (auto subscribers = c.get_value_as_array("top_subscribers"))
        {
            info.topSubscribers.reserve(subscribers->size());
            Ui::forEachCollection(subscribers, [&info](const core::coll_helper& s)
            {
                ChatMemberInfo member;
                member.aimId = s.get_value_as_qstring("sn");
                member.lastseen = unserializeLastSeen(s);
                info.topSubscribers.push_back(std::move(member));
            });
        }
    }
}
