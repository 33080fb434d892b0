#include "core/wim/im_secrets.h"

#include "core/masking/log_replace_functor.h"

namespace core::wim
{
    std::string masked_value(const QString& value)
    {
        std::string text = value.toStdString();
        const auto [first, last] = aimsid_single_range_evaluator()(text);
        const bool session_form = first > 0 && last >= first && last < text.size();
        const size_t from = session_form ? size_t(first) : 0;
        const size_t to = session_form ? size_t(last) + 1 : text.size();
        for (size_t i = from; i < to; ++i)
            text[i] = '*';
        return text;
    }

    std::string masked_auth_header(const QString& header)
    {
        const auto blank = header.indexOf(QLatin1Char(' '));
        return masked_value(blank < 0 ? header : header.mid(blank + 1));
    }
}
