#pragma once

// A task that lives in a chat, and an edit of one: the records and the forms in which the
// archive, the server and the GUI exchange them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include <rapidjson/document.h>

#include "core/archive/thread_update.h"

namespace core
{
    class coll_helper;
}

namespace core::tasks
{
    // Priority and label names are known to Qt's meta-object system at run time.
    Q_NAMESPACE

    using time_point = std::chrono::system_clock::time_point;

    enum class status : int32_t
    {
        none = 0,
        new_task = 1,
        in_progress = 2,
        ready = 3,
        rejected = 4,
        closed = 5,
    };

    enum class priority : int32_t
    {
        critical = 0,
        high = 1,
        medium = 2,
        low = 3,
    };

    enum class label : int32_t
    {
        none = 0,
        red = 1,
        orange = 2,
        pink = 3,
        green = 4,
        blue = 5,
        purple = 6,
        gray = 7,
    };
    Q_ENUM_NS(priority)
    Q_ENUM_NS(label)

    // Texts of the enumerations; unknown values and texts take the defaults of each table
    // ("new" / 1, "medium" / 2, "none" / 0).
    std::string_view status_name(status s);
    status status_from_name(std::string_view name);
    std::string_view priority_name(priority p);
    priority priority_from_name(std::string_view name);
    std::string_view label_name(label l);
    label label_from_name(std::string_view name);

    int64_t to_seconds(time_point t);
    time_point from_seconds(int64_t seconds);

    struct task_params
    {
        std::string title;
        std::string assignee;
        time_point end_time{};
        status status_ = status::none;
        std::string creator;
        std::string thread_id;
        time_point create_time{};
        time_point last_change{};
        std::vector<status> allowed_statuses;
        std::vector<std::string> tags;
        std::optional<priority> priority_;
        std::optional<label> label_;

        void serialize(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const;
        bool unserialize(const rapidjson::Value& node);
        // The shorter form of a new task sent with a message through the JSON API.
        void serialize_for_send(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const;
        // Stores the fields' collection under "params".
        void serialize(coll_helper& coll) const;
        bool unserialize(const coll_helper& params);

        bool operator==(const task_params& other) const = default;
    };

    class task_data
    {
    public:
        std::string id_;
        task_params params_;
        time_point last_used_{};
        archive::thread_update thread_update_;

        bool has_thread_update() const { return thread_update_.parent_topic.type != 0; }
        bool is_empty() const { return id_.empty() && params_.title.empty(); }
        int64_t get_end_time() const { return to_seconds(params_.end_time); }
        void set_end_time(int64_t seconds) { params_.end_time = from_seconds(seconds); }

        void serialize(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const;
        bool unserialize(const rapidjson::Value& node);
        // Stores the task's collection under "task".
        void serialize(coll_helper& coll) const;
        // Reads the task's own collection; false when it has no "params".
        bool unserialize(const coll_helper& task);

        bool operator==(const task_data& other) const = default;
    };

    // An edit of a task: the task's id and only what changes.
    class task_change
    {
    public:
        std::string id_;
        std::optional<std::string> title_;
        std::optional<std::string> assignee_;
        std::optional<time_point> end_time_;
        std::optional<status> status_;
        std::optional<std::vector<std::string>> tags_;
        std::optional<std::vector<std::string>> added_tags_;
        std::optional<std::vector<std::string>> removed_tags_;
        std::optional<priority> priority_;
        std::optional<label> label_;

        // A title, assignee, end time, status, added or removed tags or priority is set.
        bool has_changes() const;
        // Whole seconds, -1 when not set.
        int64_t get_end_time() const { return end_time_ ? to_seconds(*end_time_) : -1; }
        void set_end_time(int64_t seconds) { end_time_ = from_seconds(seconds); }

        // Stores the change's collection under "task".
        void serialize(coll_helper& coll) const;

        bool operator==(const task_change& other) const = default;
    };
}
