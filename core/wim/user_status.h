#pragma once

#include <optional>

#include <QString>

#include <rapidjson/document.h>

#include "core/tools/time_seconds.h"

namespace core
{
    class coll_helper;
}

namespace core::wim
{
    // One custom status of a user: the own status and that of every contact.
    class user_status
    {
    public:
        // Needs "status" (or, without it, "media"); false reads nothing else.
        bool unserialize(const rapidjson::Value& node);
        // Adds the object "status" to a parent object.
        void serialize(rapidjson::Value& parent, rapidjson::Document::AllocatorType& a) const;
        // Fills an object with "status", "text", "startTime", "endTime" (when set), "isSending".
        void serialize_members(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const;

        // Adds the collection "status" to a parent collection.
        void serialize(coll_helper& parent) const;
        // Reads the status's own collection; always succeeds.
        void unserialize(const coll_helper& coll);

        const QString& get_status() const { return status_; }
        void set_status(const QString& status) { status_ = status; }
        const QString& get_description() const { return description_; }
        void set_description(const QString& description) { description_ = description; }
        tools::system_time get_start_time() const { return start_time_; }
        void set_start_time(tools::system_time time) { start_time_ = time; }
        const std::optional<tools::system_time>& get_end_time() const { return end_time_; }
        void set_end_time(std::optional<tools::system_time> time) { end_time_ = time; }
        bool is_sending() const { return sending_; }
        void set_sending(bool sending) { sending_ = sending; }

        bool operator==(const user_status& other) const = default;

    private:
        QString status_;
        QString description_;
        tools::system_time start_time_{};
        std::optional<tools::system_time> end_time_;
        bool sending_ = false;
    };
}
