#pragma once

#include <QtCore/QDebug>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace core
{
    class icollection;
    class coll_helper;
}

namespace Data
{
    // The reactions of one message.
    struct Reactions
    {
        struct Reaction
        {
            QString reaction;
            int64_t count = 0;

            static void unserialize(Reaction& r, const core::coll_helper& collection);
            static void serialize(const Reaction& r, core::icollection* collection);
            bool operator==(const Reaction& other) const { return reaction == other.reaction && count == other.count; }
            bool operator!=(const Reaction& other) const { return !(*this == other); }
        };

        int64_t msgId = 0;
        QString myReaction;
        QList<Reaction> reactions;

        static void unserialize(Reactions& r, const core::coll_helper& collection);
        // True when no reaction has a count.
        bool isEmpty() const;
        bool operator==(const Reactions& other) const;
        bool operator!=(const Reactions& other) const { return !(*this == other); }
    };
    using ReactionsSptr = std::shared_ptr<Reactions>;

    // One page of the list of who reacted to a message.
    struct ReactionsPage
    {
        struct Reaction
        {
            QString user;
            QString reaction;
            int64_t time = 0;
        };

        bool exhausted = false;
        QString newest;
        QString oldest;
        std::vector<Reaction> reactions;

        static void unserialize(ReactionsPage& page, const core::coll_helper& collection);
    };

    // The reactions allowed in one chat.
    struct AllowedReactions
    {
        QString chatId;
        QStringList emojis;
        int32_t policy = 0;
        int64_t version = 0;

        static void unserialize(AllowedReactions& allowed, const core::coll_helper& collection);
    };

    // Reads "exist" of a message's "reactions" sub-collection; the flag keeps its value without it.
    void readReactionsExist(bool& exist, const core::coll_helper& collection);

    QDebug operator<<(QDebug dbg, const Reactions::Reaction& r);
}

Q_DECLARE_METATYPE(Data::Reactions)
Q_DECLARE_METATYPE(Data::ReactionsPage)
Q_DECLARE_METATYPE(Data::AllowedReactions)
