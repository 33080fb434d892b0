#include "core/wim/im_secrets.h"

#include "core/masking/log_replace_functor.h"
#include "core/utils.h"

namespace core::wim
{
    std::string masked_value(const QString& value)
    {
        const std::string text = value.toStdString();
        const auto [first, last] = aimsid_single_range_evaluator()(text);
        if (first > 0 && last >= first && last < text.size())
            return tools::hide_aimsid_value(text);
        // A token has no public part: all of it goes.
        return std::string(text.size(), '*');
    }

    std::string masked_auth_header(const QString& header)
    {
        const auto blank = header.indexOf(QLatin1Char(' '));
        return masked_value(blank < 0 ? header : header.mid(blank + 1));
    }
}
