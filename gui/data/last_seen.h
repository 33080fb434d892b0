#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <optional>

namespace core
{
    class coll_helper;
}

namespace Data
{
    // A contact's presence: when it was last seen and in which state.
    struct LastSeen
    {
        enum class State : int32_t
        {
            normal = 0,
            absent = 1,
            blocked = 2,
            unavailable = 3,
            bot = 4,
        };

        std::optional<int64_t> time;
        State state = State::normal;

        static LastSeen online() { return LastSeen{0, State::normal}; }
        static LastSeen bot() { return LastSeen{0, State::bot}; }
        static LastSeen unavailable() { return LastSeen{0, State::unavailable}; }

        QDateTime dateTime() const { return QDateTime::fromSecsSinceEpoch(time.value_or(0)); }
        // The presence text under a name; "Seen " comes before a time unless withoutPrefix.
        QString getStatusString(bool withoutPrefix = false) const;

        bool operator==(const LastSeen& other) const = default;
    };

    // Reads the "lastseen" sub-collection of the given collection.
    LastSeen unserializeLastSeen(const core::coll_helper& collection);
}

Q_DECLARE_METATYPE(Data::LastSeen)
