#pragma once

#include "core/collection_helper.h"
#include "gui/types/message.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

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

    // An array of string values in list order, stored under the name.
    void makeStringArray(gui_coll_helper& helper, std::string_view name, const QStringList& list);
    void makeStringSetArray(gui_coll_helper& helper, std::string_view name, const std::set<QString>& set);
}
