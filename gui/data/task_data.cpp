#include "gui/data/task_data.h"

#include "gui/gui_coll_helper.h"

#include <QtCore/QCoreApplication>

namespace
{
    QDateTime readTime(const core::coll_helper& c, const char* name)
    {
        const int64_t seconds = c.get_value_as_int64(name);
        return seconds == 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(seconds);
    }

    core::ibase_ptr<core::iarray> makeArray(core::icollection* owner, qsizetype size)
    {
        core::ibase_ptr<core::iarray> array(owner->create_array());
        array->reserve(int32_t(size));
        return array;
    }

    void pushString(core::icollection* owner, core::iarray* array, const QString& text)
    {
        core::ibase_ptr<core::ivalue> value(owner->create_value());
        const QByteArray utf8 = text.toUtf8();
        value->set_as_string(utf8.constData(), int32_t(utf8.size()));
        array->push_back(value.get());
    }

    // The array's texts, or none when the array is missing or empty.
    std::optional<QStringList> readNonEmptyList(const core::coll_helper& c, const char* name)
    {
        if (!c.is_value_exist(name))
            return std::nullopt;
        QStringList list = Ui::stringList(c.get_value_as_array(name));
        if (list.isEmpty())
            return std::nullopt;
        return list;
    }

    void writeList(Ui::gui_coll_helper& c, const char* name, const QStringList& list, bool skipEmpty)
    {
        auto array = makeArray(c.get(), list.size());
        for (const auto& text : list)
        {
            if (!skipEmpty || !text.isEmpty())
                pushString(c.get(), array.get(), text);
        }
        c.set_value_as_array(name, array.get());
    }
}

namespace Data
{
    QString TaskData::Params::tagsText() const
    {
        if (tags.isEmpty())
            return {};
        return u'#' + tags.join(QStringLiteral(" #"));
    }

    TaskData::TaskData() : threadUpdate(std::make_shared<ThreadUpdate>()) {}

    void TaskData::unserialize(TaskData& task, const core::coll_helper& c)
    {
        if (auto paramsCollection = c.get_value_as_collection("params"))
        {
            const core::coll_helper p(paramsCollection, false);
            auto& params = task.params;
            if (p.is_value_exist("title"))
                params.title = p.get_value_as_qstring("title");
            if (p.is_value_exist("assignee"))
                params.assignee = p.get_value_as_qstring("assignee");
            if (p.is_value_exist("end_time"))
                params.endTime = readTime(p, "end_time");
            params.receivedEndTime = params.endTime;
            if (p.is_value_exist("status"))
                params.status = p.get_value_as_int("status");
            if (p.is_value_exist("priority"))
                params.priority = p.get_value_as_int("priority");
            if (p.is_value_exist("label"))
                params.label = p.get_value_as_int("label");
            if (p.is_value_exist("creator"))
                params.creator = p.get_value_as_qstring("creator");
            if (p.is_value_exist("thread_id"))
                params.threadId = p.get_value_as_qstring("thread_id");
            if (p.is_value_exist("create_time"))
                params.createTime = readTime(p, "create_time");
            if (p.is_value_exist("last_change"))
                params.lastChange = readTime(p, "last_change");
            if (auto statuses = p.get_value_as_array("allowed_statuses"))
            {
                params.allowedStatuses.reserve(params.allowedStatuses.size() + statuses->size());
                for (int32_t i = 0; i < statuses->size(); ++i)
                    if (auto value = statuses->get_at(i))
                        params.allowedStatuses.push_back(value->get_as_int());
            }
            if (p.is_value_exist("tags"))
            {
                for (const auto& tag : Ui::stringList(p.get_value_as_array("tags")))
                    if (!tag.isEmpty())
                        params.tags.push_back(tag);
            }
        }
        if (c.is_value_exist("id"))
            task.id = c.get_value_as_qstring("id");
        if (auto update = c.get_value_as_collection("thread_update"))
        {
            if (!task.threadUpdate)
                task.threadUpdate = std::make_shared<ThreadUpdate>();
            ThreadUpdate::unserialize(*task.threadUpdate, core::coll_helper(update, false));
        }
    }

    void TaskData::serialize(const TaskData& task, core::icollection* collection)
    {
        Ui::gui_coll_helper t(collection->create_collection(), true);
        if (!task.id.isEmpty())
            t.set_value_as_qstring("id", task.id);
        Ui::gui_coll_helper p(collection->create_collection(), true);
        const auto& params = task.params;
        p.set_value_as_qstring("title", params.title);
        if (!params.assignee.isEmpty())
            p.set_value_as_qstring("assignee", params.assignee);
        if (params.endTime.isValid())
            p.set_value_as_int64("end_time", params.endTime.toSecsSinceEpoch());
        p.set_value_as_int("status", params.status);
        p.set_value_as_int("priority", params.priority);
        p.set_value_as_int("label", params.label);
        if (!params.creator.isEmpty())
            p.set_value_as_qstring("creator", params.creator);
        if (!params.threadId.isEmpty())
            p.set_value_as_qstring("thread_id", params.threadId);
        if (params.createTime.isValid())
            p.set_value_as_int64("create_time", params.createTime.toSecsSinceEpoch());
        if (params.lastChange.isValid())
            p.set_value_as_int64("last_change", params.lastChange.toSecsSinceEpoch());
        auto statuses = makeArray(collection, params.allowedStatuses.size());
        for (const auto status : params.allowedStatuses)
        {
            core::ibase_ptr<core::ivalue> value(collection->create_value());
            value->set_as_int(status);
            statuses->push_back(value.get());
        }
        p.set_value_as_array("allowed_statuses", statuses.get());
        if (!params.tags.isEmpty())
            writeList(p, "tags", params.tags, true);
        t.set_value_as_collection("params", p.get());
        core::coll_helper(collection, false).set_value_as_collection("task", t.get());
    }

    QString TaskData::statusText(int32_t status)
    {
        switch (Status(status))
        {
        case Status::in_progress:
            return QCoreApplication::translate("task", "In progress");
        case Status::ready:
            return QCoreApplication::translate("task", "Ready");
        case Status::rejected:
            return QCoreApplication::translate("task", "Rejected");
        case Status::closed:
            return QCoreApplication::translate("task", "Closed");
        default:
            return QCoreApplication::translate("task", "New");
        }
    }

    TaskChange::TaskChange(const QString& taskId, int32_t newStatus) : id(taskId), status(newStatus) {}

    TaskChange::TaskChange(const TaskData& oldTask, const TaskData& newTask) : id(oldTask.id)
    {
        const auto& o = oldTask.params;
        const auto& n = newTask.params;
        if (n.title != o.title)
            title = n.title;
        if (n.assignee != o.assignee)
            assignee = n.assignee;
        if (n.endTime != o.endTime)
            endTime = n.endTime;
        if (n.status != o.status)
            status = n.status;
        if (n.priority != o.priority)
            priority = n.priority;
        if (n.label != o.label)
            label = n.label;
        if (n.tags != o.tags || n.tags.isEmpty())
            tags = n.tags;
        // A reassigned task starts over as new.
        if (assignee && !status)
            status = int32_t(TaskData::Status::new_task);
    }

    void TaskChange::serialize(const TaskChange& change, core::icollection* collection)
    {
        Ui::gui_coll_helper t(collection->create_collection(), true);
        t.set_value_as_qstring("id", change.id);
        if (change.title)
            t.set_value_as_qstring("title", *change.title);
        if (change.assignee)
            t.set_value_as_qstring("assignee", *change.assignee);
        if (change.endTime)
            t.set_value_as_int64("end_time", change.endTime->isValid() ? change.endTime->toSecsSinceEpoch() : 0);
        if (change.status)
            t.set_value_as_int("status", *change.status);
        if (change.priority)
            t.set_value_as_int("priority", *change.priority);
        if (change.label)
            t.set_value_as_int("label", *change.label);
        if (change.tags)
            writeList(t, "tags", *change.tags, false);
        if (change.addedTags)
            writeList(t, "added_tags", *change.addedTags, false);
        if (change.removedTags)
            writeList(t, "removed_tags", *change.removedTags, false);
        core::coll_helper(collection, false).set_value_as_collection("task", t.get());
    }

    void TaskChange::unserialize(TaskChange& change, const core::coll_helper& c)
    {
        if (c.is_value_exist("title"))
            change.title = c.get_value_as_qstring("title");
        if (c.is_value_exist("assignee"))
            change.assignee = c.get_value_as_qstring("assignee");
        if (c.is_value_exist("end_time"))
            change.endTime = readTime(c, "end_time");
        if (c.is_value_exist("status"))
            change.status = c.get_value_as_int("status");
        if (c.is_value_exist("priority"))
            change.priority = c.get_value_as_int("priority");
        if (c.is_value_exist("label"))
            change.label = c.get_value_as_int("label");
        change.tags = readNonEmptyList(c, "tags");
        change.addedTags = readNonEmptyList(c, "added_tags");
        change.removedTags = readNonEmptyList(c, "removed_tags");
    }
}
