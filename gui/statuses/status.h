#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace core
{
    class coll_helper;
}

namespace Statuses
{
    // A user status: an emoji code with a description and a time span.
    class Status
    {
    public:
        Status() = default;
        Status(const QString& status, const QString& description);

        // Fills the status from a "status" collection.
        void unserialize(const core::coll_helper& collection);

        QString code() const { return code_; }
        QString description() const { return description_; }
        QDateTime startTime() const { return startTime_; }
        QDateTime endTime() const { return endTime_; }
        void setStartTime(const QDateTime& time) { startTime_ = time; }
        void setEndTime(const QDateTime& time) { endTime_ = time; }
        bool isEmpty() const { return code_.isEmpty(); }

    private:
        void setCode(const QString& status);

        QString code_;
        QString description_;
        QDateTime startTime_;
        QDateTime endTime_;
    };
}

Q_DECLARE_METATYPE(Statuses::Status)
