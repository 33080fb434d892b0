#include "core/tools/folder_tools.h"

#include <filesystem>
#include <system_error>

namespace core::tools
{
    bool ensure_directory_exists(const std::wstring& folder)
    {
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec))
            return true;
        return create_directory(std::filesystem::absolute(folder, ec).wstring());
    }

    bool create_directory(const std::wstring& path)
    {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        return !ec && std::filesystem::is_directory(path, ec);
    }

    bool clear_directory(const std::wstring& path)
    {
        std::error_code ec;
        if (!std::filesystem::is_directory(path, ec))
            return true;
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            const auto name = it->path().filename().native();
            if (!name.empty() && name.front() == '.')
                continue;
            std::error_code ignored;
            std::filesystem::remove_all(it->path(), ignored);
        }
        return true;
    }

    std::filesystem::path from_utf8(const std::string& text)
    {
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    }

    std::string to_utf8(const std::filesystem::path& path)
    {
        const auto text = path.u8string();
        return std::string(text.begin(), text.end());
    }
}
