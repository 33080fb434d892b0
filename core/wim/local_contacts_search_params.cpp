#include "core/wim/local_contacts_search_params.h"

#include <QLocale>

#include "core/collection_helper.h"

namespace core::wim
{
    local_contacts_search_params local_contacts_search_params::from_collection(const coll_helper& params)
    {
        local_contacts_search_params out;
        if (const auto symbols = params.get_value_as_array("symbols_array"))
        {
            out.symbols_patterns.reserve(static_cast<size_t>(symbols->size()));
            for (int32_t i = 0; i < symbols->size(); ++i)
            {
                const coll_helper item(symbols->get_at(i)->get_as_collection(), false);
                const QStringList patterns = item.get_value_as_qstring_list("symbols_patterns");
                out.symbols_patterns.emplace_back(patterns.begin(), patterns.end());
            }
            if (params.is_value_exist("fixed_patterns_count"))
                out.fixed_patterns_count = params.get_value_as_uint("fixed_patterns_count");
        }
        else if (params.is_value_exist("init_pattern"))
        {
            out.init_pattern = params.get_value_as_qstring("init_pattern");
        }

        const QLocale locale;
        for (auto& patterns : out.symbols_patterns)
        {
            for (auto& pattern : patterns)
                pattern = locale.toUpper(pattern);
        }
        return out;
    }
}
