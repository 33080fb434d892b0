#include "gui/statuses/status.h"

#include "core/collection_helper.h"

namespace Statuses
{
    Status::Status(const QString& status, const QString& description)
        : description_(description)
    {
        setCode(status);
    }

    void Status::setCode(const QString& status)
    {
        // An emoji code is at most 10 code points; anything longer is no code.
        code_ = status.toUcs4().size() > 10 ? QString() : status;
    }

    void Status::unserialize(const core::coll_helper& c)
    {
        setCode(c.get_value_as_qstring("status"));
        description_ = c.get_value_as_qstring("description");
        startTime_ = QDateTime::fromSecsSinceEpoch(c.get_value_as_int64("startTime"));
        if (c.is_value_exist("endTime"))
            endTime_ = QDateTime::fromSecsSinceEpoch(c.get_value_as_int64("endTime"));
    }
}
