#include "gui/cache/status_container.h"

namespace
{
    Logic::StatusContainer*& holder()
    {
        static Logic::StatusContainer* container = nullptr;
        return container;
    }
}

namespace Logic
{
    void StatusContainer::setStatus(const QString& id, const Statuses::Status& status)
    {
        if (id.isEmpty())
            return;
        const bool expired = status.endTime().isValid() && status.endTime() < QDateTime::currentDateTime();
        statuses_[id] = expired ? Statuses::Status() : status;
        Q_EMIT statusChanged(id);
    }

    StatusContainer* getStatusContainer()
    {
        if (!holder())
            holder() = new StatusContainer();
        return holder();
    }

    void resetStatusContainer()
    {
        if (holder())
            holder()->deleteLater();
        holder() = nullptr;
    }
}
