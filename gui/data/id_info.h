#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace core
{
    class coll_helper;
}

namespace Data
{
    // What the server knows about an id: a user or a chat.
    struct IdInfo
    {
        enum class Type : int32_t
        {
            none = 0,
            user = 1,
            chat = 2,
        };

        QString description;
        QString name;
        QString nick;
        QString sn;
        QString firstName;
        QString middleName;
        QString lastName;
        bool isBot = false;
        int64_t memberCount = 0;
        QString stamp;
        Type type = Type::none;

        // The name to show: the server's name, or the person's names in the configured order.
        QString displayName() const;
    };

    // Reads an "idinfo/get" answer or one element of an "idinfo/getbatch" answer.
    IdInfo unserializeIdInfo(const core::coll_helper& collection);
}

Q_DECLARE_METATYPE(Data::IdInfo)
