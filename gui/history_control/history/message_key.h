#pragma once

#include <QtCore/QDate>
#include <QtCore/QString>

#include <cstdint>

namespace Logic
{
    // The ordering key of one history item.
    class MessageKey
    {
    public:
        MessageKey() = default;
        MessageKey(bool isScheduled, int64_t id, int64_t prev, const QString& internalId, int64_t pendingId, int32_t time,
                   uint32_t type, bool outgoing, int32_t controlType, QDate date)
            : isScheduled_(isScheduled), id_(id), prev_(prev), internalId_(internalId), pendingId_(pendingId), time_(time), type_(type),
              outgoing_(outgoing), controlType_(controlType), date_(date)
        {
        }

        bool isScheduled() const { return isScheduled_; }
        int64_t getId() const { return id_; }
        int64_t getPrev() const { return prev_; }
        const QString& getInternalId() const { return internalId_; }
        int64_t getPendingId() const { return pendingId_; }
        int32_t getTime() const { return time_; }
        uint32_t getType() const { return type_; }
        bool isOutgoing() const { return outgoing_; }
        int32_t getControlType() const { return controlType_; }
        QDate getDate() const { return date_; }

        // Equal when the control types match and both share an id other than -1 or a non-empty internal id.
        bool operator==(const MessageKey& other) const
        {
            if (controlType_ != other.controlType_)
                return false;
            if (id_ != -1 && id_ == other.id_)
                return true;
            return !internalId_.isEmpty() && internalId_ == other.internalId_;
        }

    private:
        bool isScheduled_ = false;
        int64_t id_ = -1;
        int64_t prev_ = -1;
        QString internalId_;
        int64_t pendingId_ = -1;
        int32_t time_ = 0;
        uint32_t type_ = 2;
        bool outgoing_ = false;
        int32_t controlType_ = 0;
        QDate date_;
    };
}
