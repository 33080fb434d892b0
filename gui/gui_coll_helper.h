#pragma once

#include "core/collection_helper.h"
#include "gui/data/message_buddy.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <functional>
#include <set>

namespace Ui
{
    // The GUI's typed by-name access to a request or message collection: texts go out as UTF-8,
    // an empty text included.
    class gui_coll_helper : public core::coll_helper
    {
    public:
        using core::coll_helper::coll_helper;
        gui_coll_helper(const gui_coll_helper&) = default;
        ~gui_coll_helper() override;

        using core::coll_helper::set_value_as_qstring;
        void set_value_as_qstring(std::string_view name, const QString& value);
        void set_value_as_string_view(std::string_view name, QStringView value);
        core::ibase_ptr<core::ivalue> create_string_value(const QString& value) const;
        core::ibase_ptr<core::ivalue> create_string_value(QStringView value) const;

        // The keys every send request shares: target chat, schedule, quotes and mentions.
        void setMessageTarget(const QString& contact, const Data::MentionMap& mentions, const Data::QuotesVec& quotes, int64_t scheduledTime);
    };

    // Appends a new collection, made by the owner collection and filled by the function, to the array.
    void appendCollection(core::icollection* owner, core::iarray* array, const std::function<void(gui_coll_helper&)>& fill);

    // Calls the function with a borrowing helper for each element that holds a collection.
    template <typename F>
    void forEachCollection(core::iarray* array, F&& f)
    {
        if (!array)
            return;
        for (int32_t i = 0; i < array->size(); ++i)
        {
            auto value = array->get_at(i);
            if (auto collection = value ? value->get_as_collection() : nullptr)
            {
                core::coll_helper helper(collection, false);
                f(helper);
            }
        }
    }

    // A stream's whole content as bytes (empty for a missing or empty stream); the stream is
    // left rewound, so another reader sees it whole too.
    QByteArray streamBytes(core::istream* stream);

    // The array's elements as texts or 64-bit numbers, in order; a missing array gives none.
    QStringList stringList(core::iarray* array);
    QList<int64_t> int64List(core::iarray* array);

    // An array of string values in list order, stored under the name.
    void makeStringArray(gui_coll_helper& helper, std::string_view name, const QStringList& list);
    void makeStringSetArray(gui_coll_helper& helper, std::string_view name, const std::set<QString>& set);
}
