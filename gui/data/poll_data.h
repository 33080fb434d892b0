#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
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
    // One poll of a message.
    struct PollData
    {
        enum class Type : int32_t
        {
            none = 0,
            public_poll = 1,
            anonymous = 2,
        };

        struct Answer
        {
            QString text;
            QString answerId;
            int64_t votes = 0;
        };
        using AnswerSptr = std::shared_ptr<Answer>;

        Type type = Type::anonymous;
        int64_t votes = 0;
        QString id;
        QString myAnswerId;
        bool closed = false;
        bool canStop = false;
        QList<AnswerSptr> answers;
        QMap<QString, AnswerSptr> answersById;

        // Fills the poll from the collection holding its keys; absent keys leave fields as they are.
        static void unserialize(PollData& poll, const core::coll_helper& collection);
        // Writes "poll" with its id and answer texts for a new poll.
        static void serialize(const PollData& poll, core::icollection* collection);
        void serialize(core::icollection* collection) const { serialize(*this, collection); }
    };
}

Q_DECLARE_METATYPE(Data::PollData)
