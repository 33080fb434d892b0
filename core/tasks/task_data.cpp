#include "core/tasks/task_data.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/archive/coll_util.h"
#include "core/archive/json_values.h"
#include "core/tools/time_seconds.h"

namespace core::tasks
{
    namespace json = archive::json;

    namespace
    {
        constexpr std::array<std::pair<status, std::string_view>, 5> status_names = { {
            { status::new_task, "new" },
            { status::in_progress, "in_progress" },
            { status::ready, "ready" },
            { status::rejected, "rejected" },
            { status::closed, "closed" },
        } };
        constexpr std::array<std::string_view, 4> priority_names = { "critical", "high", "medium", "low" };
        constexpr std::array<std::string_view, 8> label_names = { "none", "red", "orange", "pink", "green", "blue", "purple", "grey" };

        bool read_seconds(const json::value& node, const char* name, time_point& out)
        {
            int64_t seconds = 0;
            if (!node.IsObject() || !json::get(node, name, seconds))
                return false;
            out = from_seconds(seconds);
            return true;
        }

        rapidjson::Value string_array(const std::vector<std::string>& texts, rapidjson::Document::AllocatorType& a)
        {
            rapidjson::Value list(rapidjson::kArrayType);
            for (const auto& t : texts)
                list.PushBack(json::string_value(t, a), a);
            return list;
        }

        void push_strings(coll_helper& coll, std::string_view key, const std::vector<std::string>& texts)
        {
            ibase_ptr<iarray> list(coll->create_array());
            list->reserve(static_cast<int32_t>(texts.size()));
            for (const auto& t : texts)
                archive::coll::push_string(coll.get(), list.get(), t);
            coll.set_value_as_array(key, list.get());
        }

        std::vector<std::string> read_strings(iarray* list)
        {
            std::vector<std::string> out;
            for (int32_t i = 0; list && i < list->size(); ++i)
                out.push_back(list->get_at(i)->get_as_string());
            return out;
        }
    }

    std::string_view status_name(status s)
    {
        for (const auto& [value, name] : status_names)
            if (value == s)
                return name;
        return "new";
    }

    status status_from_name(std::string_view name)
    {
        for (const auto& [value, text] : status_names)
            if (text == name)
                return value;
        return status::new_task;
    }

    namespace
    {
        // The enumerations numbered from 0 whose texts stand in a table at their values.
        template <typename Enum, size_t N>
        std::string_view indexed_name(const std::array<std::string_view, N>& names, Enum value, std::string_view unknown)
        {
            const auto i = static_cast<size_t>(value);
            return i < names.size() ? names[i] : unknown;
        }

        template <typename Enum, size_t N>
        Enum indexed_value(const std::array<std::string_view, N>& names, std::string_view name, Enum unknown)
        {
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == name)
                    return static_cast<Enum>(i);
            return unknown;
        }
    }

    std::string_view priority_name(priority p) { return indexed_name(priority_names, p, "medium"); }
    priority priority_from_name(std::string_view name) { return indexed_value(priority_names, name, priority::medium); }
    std::string_view label_name(label l) { return indexed_name(label_names, l, "none"); }
    label label_from_name(std::string_view name) { return indexed_value(label_names, name, label::none); }

    int64_t to_seconds(time_point t) { return tools::seconds_of(t); }
    time_point from_seconds(int64_t seconds)
    {
        // Seconds from files and the server may lie beyond what the clock holds.
        constexpr int64_t limit = std::chrono::duration_cast<std::chrono::seconds>(time_point::duration::max()).count();
        return tools::time_from_seconds(std::clamp(seconds, -limit, limit));
    }

    // task_params

    void task_params::serialize(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const
    {
        node.AddMember("title", json::string_value(title, a), a);
        node.AddMember("assignee", json::string_value(assignee, a), a);
        node.AddMember("endTime", to_seconds(end_time), a);
        node.AddMember("creator", json::string_value(creator, a), a);
        node.AddMember("threadId", json::string_value(thread_id, a), a);
        node.AddMember("createTime", to_seconds(create_time), a);
        node.AddMember("lastChange", to_seconds(last_change), a);
        if (status_ != status::none)
            node.AddMember("status", json::string_value(status_name(status_), a), a);
        if (priority_)
            node.AddMember("priority", json::string_value(priority_name(*priority_), a), a);
        if (label_ && *label_ != label::none)
            node.AddMember("label", json::string_value(label_name(*label_), a), a);
        rapidjson::Value allowed(rapidjson::kArrayType);
        for (const auto s : allowed_statuses)
            allowed.PushBack(json::string_value(status_name(s), a), a);
        node.AddMember("allowedStatuses", allowed, a);
        if (!tags.empty())
            node.AddMember("tags", string_array(tags, a), a);
    }

    void task_params::serialize_for_send(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const
    {
        node.AddMember("title", json::string_value(title, a), a);
        node.AddMember("endTime", to_seconds(end_time), a);
        if (!assignee.empty())
            node.AddMember("assignee", json::string_value(assignee, a), a);
        if (priority_)
            node.AddMember("priority", json::string_value(priority_name(*priority_), a), a);
        if (label_ && *label_ != label::none)
            node.AddMember("label", json::string_value(label_name(*label_), a), a);
        if (!tags.empty())
            node.AddMember("tags", string_array(tags, a), a);
    }

    bool task_params::unserialize(const rapidjson::Value& node)
    {
        json::get(node, "title", title);
        json::get(node, "assignee", assignee);
        read_seconds(node, "endTime", end_time);
        json::get(node, "creator", creator);
        json::get(node, "threadId", thread_id);
        read_seconds(node, "createTime", create_time);
        read_seconds(node, "lastChange", last_change);
        if (std::string text; json::get(node, "status", text) && !text.empty())
            status_ = status_from_name(text);
        if (std::string text; json::get(node, "priority", text) && !text.empty())
            priority_ = priority_from_name(text);
        if (std::string text; json::get(node, "label", text) && !text.empty())
            label_ = label_from_name(text);
        if (const auto* list = json::member(node, "allowedStatuses"); list && list->IsArray())
        {
            for (const auto& e : list->GetArray())
                allowed_statuses.push_back(e.IsString() ? status_from_name(json::view(e)) : status::new_task);
        }
        tags.clear();
        if (const auto* list = json::member(node, "tags"); list && list->IsArray())
        {
            for (const auto& e : list->GetArray())
                if (e.IsString())
                    tags.emplace_back(json::view(e));
        }
        return true;
    }

    void task_params::serialize(coll_helper& coll) const
    {
        coll_helper params(coll->create_collection(), true);
        if (!title.empty())
            params.set_value_as_string("title", title);
        if (!assignee.empty())
            params.set_value_as_string("assignee", assignee);
        params.set_value_as_int64("end_time", to_seconds(end_time));
        if (!creator.empty())
            params.set_value_as_string("creator", creator);
        if (!thread_id.empty())
            params.set_value_as_string("thread_id", thread_id);
        params.set_value_as_int64("create_time", to_seconds(create_time));
        params.set_value_as_int64("last_change", to_seconds(last_change));
        params.set_value_as_int("status", static_cast<int32_t>(status_));
        if (priority_)
            params.set_value_as_int("priority", static_cast<int32_t>(*priority_));
        if (label_)
            params.set_value_as_int("label", static_cast<int32_t>(*label_));
        ibase_ptr<iarray> allowed(params->create_array());
        for (const auto s : allowed_statuses)
            archive::coll::push_int(params.get(), allowed.get(), static_cast<int32_t>(s));
        params.set_value_as_array("allowed_statuses", allowed.get());
        if (!tags.empty())
            push_strings(params, "tags", tags);
        coll.set_value_as_collection("params", params.get());
    }

    bool task_params::unserialize(const coll_helper& params)
    {
        title = params.get_value_as_string("title");
        assignee = params.get_value_as_string("assignee");
        if (params.is_value_exist("end_time"))
            end_time = from_seconds(params.get_value_as_int64("end_time"));
        creator = params.get_value_as_string("creator");
        thread_id = params.get_value_as_string("thread_id");
        if (params.is_value_exist("create_time"))
            create_time = from_seconds(params.get_value_as_int64("create_time"));
        if (params.is_value_exist("last_change"))
            last_change = from_seconds(params.get_value_as_int64("last_change"));
        status_ = static_cast<status>(params.get_value_as_int("status"));
        if (params.is_value_exist("priority"))
            priority_ = static_cast<priority>(params.get_value_as_int("priority"));
        if (params.is_value_exist("label"))
            label_ = static_cast<label>(params.get_value_as_int("label"));
        if (auto* list = params.get_value_as_array("allowed_statuses"))
            for (int32_t i = 0; i < list->size(); ++i)
                allowed_statuses.push_back(static_cast<status>(list->get_at(i)->get_as_int()));
        if (auto* list = params.get_value_as_array("tags"))
            tags = read_strings(list);
        return true;
    }

    // task_data

    void task_data::serialize(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const
    {
        node.AddMember("taskId", json::string_value(id_, a), a);
        params_.serialize(node, a);
        if (has_thread_update())
        {
            rapidjson::Value update(rapidjson::kObjectType);
            thread_update_.serialize(update, a);
            node.AddMember("threadUpdate", update, a);
        }
        node.AddMember("lastUsed", to_seconds(last_used_), a);
    }

    bool task_data::unserialize(const rapidjson::Value& node)
    {
        json::get(node, "taskId", id_);
        params_.unserialize(node);
        read_seconds(node, "lastUsed", last_used_);
        if (const auto* update = json::member(node, "threadUpdate"); update && update->IsObject())
            thread_update_.unserialize(*update);
        return true;
    }

    void task_data::serialize(coll_helper& coll) const
    {
        coll_helper task(coll->create_collection(), true);
        if (!id_.empty())
            task.set_value_as_string("id", id_);
        params_.serialize(task);
        coll_helper update(task->create_collection(), true);
        thread_update_.serialize(update);
        task.set_value_as_collection("thread_update", update.get());
        coll.set_value_as_collection("task", task.get());
    }

    bool task_data::unserialize(const coll_helper& task)
    {
        if (task.is_value_exist("id"))
            id_ = task.get_value_as_string("id");
        if (auto* params = task.get_value_as_collection("params"))
            return params_.unserialize(coll_helper(params, false));
        params_ = task_params();
        return false;
    }

    // task_change

    bool task_change::has_changes() const
    {
        return title_ || assignee_ || end_time_ || status_ || added_tags_ || removed_tags_ || priority_;
    }

    void task_change::serialize(coll_helper& coll) const
    {
        coll_helper task(coll->create_collection(), true);
        if (!id_.empty())
            task.set_value_as_string("id", id_);
        if (title_ && !title_->empty())
            task.set_value_as_string("title", *title_);
        if (assignee_ && !assignee_->empty())
            task.set_value_as_string("assignee", *assignee_);
        if (end_time_)
            task.set_value_as_int64("end_time", to_seconds(*end_time_));
        if (status_)
            task.set_value_as_int("status", static_cast<int32_t>(*status_));
        if (priority_)
            task.set_value_as_int("priority", static_cast<int32_t>(*priority_));
        if (label_)
            task.set_value_as_int("label", static_cast<int32_t>(*label_));
        if (tags_)
            push_strings(task, "tags", *tags_);
        if (added_tags_)
            push_strings(task, "added_tags", *added_tags_);
        if (removed_tags_)
            push_strings(task, "removed_tags", *removed_tags_);
        coll.set_value_as_collection("task", task.get());
    }
}
