#pragma once

// The functions through which the remote configuration client reaches the network and its
// cache file: one GET through the core's request object, and the encrypted storage.

#include <cstdint>
#include <string>

namespace core
{
    // True when the transfer completed (whatever the status); then the status and the body.
    bool kappel_send_helper(const std::string& url, std::string& body, int32_t& status);
    // The cache file's text; empty when it is missing or unreadable.
    std::string kappel_load_helper(const std::wstring& file_name);
    bool kappel_save_helper(const std::wstring& file_name, const std::string& text);
}
