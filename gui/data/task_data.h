#pragma once

#include "gui/data/thread_update.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

namespace core
{
    class icollection;
    class coll_helper;
}

namespace Data
{
    // A task that messages carry.
    struct TaskData
    {
        enum class Status : int32_t
        {
            none = 0,
            new_task = 1,
            in_progress = 2,
            ready = 3,
            rejected = 4,
            closed = 5,
        };

        enum class Priority : int32_t
        {
            critical = 0,
            high = 1,
            normal = 2,
            low = 3,
        };

        struct Params
        {
            QString title;
            QString assignee;
            QDateTime receivedEndTime;
            QDateTime endTime;
            int32_t status = 0;
            QStringList tags;
            int32_t priority = int32_t(Priority::normal);
            int32_t label = 0;
            QString creator;
            QString threadId;
            QDateTime createTime;
            QDateTime lastChange;
            QList<int32_t> allowedStatuses;

            // "#" and the tags joined with " #"; empty without tags.
            QString tagsText() const;
        };

        TaskData();

        QString id;
        Params params;
        ThreadUpdateSptr threadUpdate;
        bool editing = false;

        static void unserialize(TaskData& task, const core::coll_helper& collection);
        // Writes the "task" sub-collection of a new task.
        static void serialize(const TaskData& task, core::icollection* collection);
        static QString statusText(int32_t status);

        bool hasId() const { return !id.isEmpty(); }
        bool isComplete() const { return !id.isEmpty() && !params.title.isEmpty(); }
        bool isEmpty() const { return id.isEmpty() && params.title.isEmpty(); }
        bool isDraft() const { return id.isEmpty() && !params.title.isEmpty(); }
        bool isPlaceholder() const { return !id.isEmpty() && params.title.isEmpty(); }
        bool hasThread() const { return !params.threadId.isEmpty(); }
        bool hasAllowedStatuses() const { return !params.allowedStatuses.isEmpty(); }
        bool hasLabel() const { return params.label != 0; }
    };

    // What one edit of a task changes.
    struct TaskChange
    {
        TaskChange() = default;
        TaskChange(const QString& taskId, int32_t newStatus);
        TaskChange(const TaskData& oldTask, const TaskData& newTask);

        QString id;
        std::optional<QString> title;
        std::optional<QString> assignee;
        std::optional<QDateTime> endTime;
        std::optional<int32_t> status;
        std::optional<int32_t> priority;
        std::optional<int32_t> label;
        std::optional<QStringList> tags;
        std::optional<QStringList> addedTags;
        std::optional<QStringList> removedTags;

        // Writes the "task" sub-collection of an edit.
        static void serialize(const TaskChange& change, core::icollection* collection);
        static void unserialize(TaskChange& change, const core::coll_helper& collection);
    };
}

Q_DECLARE_METATYPE(Data::TaskData)
