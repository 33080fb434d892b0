#include "core/tools/filesharing_id.h"

#include <vector>

#include <QStringList>

#include "common/config/configuration.h"

namespace core::tools
{
    namespace
    {
        std::string lower(std::string_view text)
        {
            std::string out(text);
            for (auto& c : out)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            return out;
        }

        // The product's file hosts with their paths ("host/path"), each longer than 3 characters.
        const std::vector<std::string>& prefixes()
        {
            static const std::vector<std::string> list = [] {
                std::vector<std::string> out;
                const auto& config = config::get();
                QStringList items{ config.url(config::urls::files_parser_url) };
                items += config.string(config::values::additional_fs_parser_urls_csv).split(QLatin1Char(','), Qt::SkipEmptyParts);
                for (const auto& item : items)
                {
                    const auto text = item.trimmed().toStdString();
                    if (text.size() > 3)
                        out.push_back(lower(text));
                }
                return out;
            }();
            return list;
        }
    }

    std::optional<filesharing_id> parse_filesharing_id(std::string_view uri)
    {
        const auto scheme_end = uri.find("://");
        if (scheme_end == std::string_view::npos)
            return std::nullopt;
        const auto scheme = lower(uri.substr(0, scheme_end));
        if (scheme != "http" && scheme != "https")
            return std::nullopt;
        const auto rest = lower(uri.substr(scheme_end + 3));
        bool matched = false;
        for (const auto& prefix : prefixes())
        {
            if (rest.compare(0, prefix.size(), prefix) == 0)
            {
                matched = true;
                break;
            }
        }
        if (!matched)
            return std::nullopt;

        std::string_view link = uri;
        while (!link.empty() && link.back() == '/')
            link.remove_suffix(1);
        const auto slash = link.rfind('/');
        auto id = link.substr(slash + 1);
        if (const auto query = id.rfind('?'); query != std::string_view::npos)
            id = id.substr(0, query);
        filesharing_id result{ std::string(id), std::nullopt };
        if (const auto eq = link.rfind('='); eq != std::string_view::npos && eq + 1 < link.size())
            result.source_id = std::string(link.substr(eq + 1));
        return result;
    }

    std::pair<int32_t, int32_t> get_content_type_of_id(std::string_view file_id)
    {
        if (file_id.empty())
            return { 1, 1 };
        switch (file_id.front())
        {
        case '4':
            return { 3, 1 };
        case '5':
            return { 3, 2 };
        case 'I':
        case 'J':
            return { 5, 1 };
        case 'L':
            return { 6, 2 };
        case '0':
        case '1':
        case '3':
        case '6':
        case '7':
            return { 2, 1 };
        case '2':
            return { 2, 2 };
        case '8':
        case '9':
        case 'A':
        case 'B':
        case 'C':
        case 'E':
        case 'F':
            return { 4, 1 };
        case 'D':
            return { 4, 2 };
        default:
            return { 1, 1 };
        }
    }

    bool get_filesharing_content_type(std::string_view uri, int32_t& type, int32_t& subtype)
    {
        const auto id = parse_filesharing_id(uri);
        if (!id || id->file_id.empty())
            return false;
        std::tie(type, subtype) = get_content_type_of_id(id->file_id);
        return true;
    }
}
