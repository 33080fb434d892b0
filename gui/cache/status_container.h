#pragma once

#include "gui/statuses/status.h"

#include <QtCore/QHash>
#include <QtCore/QObject>

namespace Logic
{
    // Statuses of users by id.
    class StatusContainer : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void statusChanged(const QString& _aimid);

    public:
        // Stores the status, or an empty one when its end has passed.
        void setStatus(const QString& id, const Statuses::Status& status);
        Statuses::Status getStatus(const QString& id) const { return statuses_.value(id); }

    private:
        QHash<QString, Statuses::Status> statuses_;
    };

    StatusContainer* getStatusContainer();
    void resetStatusContainer();
}
