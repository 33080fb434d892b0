#include "core/utils.h"

#include "core/collection_helper.h"

namespace core
{
    void describe_collection_for_log(std::ostream& line, icollection* collection)
    {
        if (!collection)
            return;
        const coll_helper coll(collection, false);

        if (coll.is_value_exist("error"))
        {
            if (const auto error = coll.get_value_as_int("error"); error != 0)
                line << " [" << error << ']';
        }

        for (const std::string_view key : { "contact", "aimid", "aimId", "sn", "id", "stamp", "chat_id" })
        {
            if (coll.is_value_exist(key))
            {
                line << " <" << coll.get_value_as_string(key) << '>';
                break;
            }
        }

        if (coll.is_value_exist("msgid"))
        {
            if (const auto msgid = coll.get_value_as_int64("msgid"); msgid != 0)
                line << ' ' << msgid;
        }

        if (coll.is_value_exist("contacts"))
        {
            line << ' ';
            for (const auto& contact : coll.get_value_as_string_list("contacts"))
                line << contact << "; ";
        }
    }
}
