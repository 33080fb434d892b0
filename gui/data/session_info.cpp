#include "gui/data/session_info.h"

#include "core/collection_helper.h"

namespace Data
{
    void SessionInfo::unserialize(SessionInfo& session, const core::coll_helper& c)
    {
        session.os = c.get_value_as_qstring("os").trimmed();
        session.name = c.get_value_as_qstring("name").trimmed();
        session.location = c.get_value_as_qstring("location").trimmed();
        session.ip = c.get_value_as_qstring("ip").trimmed();
        session.sessionId = c.get_value_as_qstring("session_id").trimmed();
        session.started = QDateTime::fromSecsSinceEpoch(c.get_value_as_int64("started"));
        session.current = c.get_value_as_bool("current");
    }

    const SessionInfo& currentSessionPlaceholder()
    {
        static const SessionInfo placeholder = [] {
            SessionInfo s;
            s.current = true;
            return s;
        }();
        return placeholder;
    }
}
