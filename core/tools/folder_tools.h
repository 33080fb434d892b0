#pragma once

#include <filesystem>
#include <string>

namespace core::tools
{
    // Creates a missing folder with all missing parents; true when it exists afterwards.
    bool ensure_directory_exists(const std::wstring& folder);
    // Creates the folder with all missing parents; whether that succeeded.
    bool create_directory(const std::wstring& path);
    // Deletes every file and sub-folder inside a folder; true in every case.
    bool clear_directory(const std::wstring& path);

    // Paths from and to UTF-8 text.
    std::filesystem::path from_utf8(const std::string& text);
    std::string to_utf8(const std::filesystem::path& path);
}
