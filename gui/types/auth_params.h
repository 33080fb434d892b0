#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace core
{
    class coll_helper;
}

namespace Data
{
    // Session ids of the signed-in account used by web views; never logged.
    struct AuthParams
    {
        QString aimsid;
        QString tasksAimsid;
    };

    AuthParams unserializeAuthParams(const core::coll_helper& helper);
}

Q_DECLARE_METATYPE(Data::AuthParams)
