#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace core
{
    class coll_helper;
}

namespace Data
{
    // One signed-in session of the account.
    struct SessionInfo
    {
        QString os;
        QString name;
        QString location;
        QString ip;
        QString sessionId;
        QDateTime started;
        bool current = false;

        static void unserialize(SessionInfo& session, const core::coll_helper& collection);
    };

    // An empty session marked as this client's, for the sessions page's first row.
    const SessionInfo& currentSessionPlaceholder();
}

Q_DECLARE_METATYPE(Data::SessionInfo)
