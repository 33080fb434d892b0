#pragma once

// The states that the files service reports for a shared file besides its metadata: the
// antivirus verdict and check mode, the data-leak-prevention verdict and the cloud-save state,
// with the words the service's JSON uses for them.

#include <cstdint>
#include <string_view>

#include <rapidjson/document.h>

namespace core::antivirus
{
    struct check
    {
        enum class mode : int32_t
        {
            async = 0,
            sync = 1,
        };

        enum class result : int32_t
        {
            unchecked = 0,
            safe = 1,
            unsafe = 2,
            unknown = 3,
        };

        mode mode_ = mode::async;
        result result_ = result::unchecked;
    };
}

namespace core::cloud
{
    enum class download_status : int32_t
    {
        not_saved = 0,
        upload_in_progress = 1,
        saved = 2,
    };
}

enum class FileDlpCheckResult : int32_t
{
    ok = 0,
    blocked = 1,
    processing = 2,
    // no verdict: the file carries no data-leak-prevention object
    none = 3,
};

// "check_mode" and "check_result" of an antivirus object; a missing or non-string member leaves
// its field as it was; unknown words give 0.
void antivirus_from_json(const rapidjson::Value& node, core::antivirus::check& value);
// Adds "check_mode", then "check_result".
void antivirus_to_json(const core::antivirus::check& value, rapidjson::Value& node, rapidjson::Document::AllocatorType& allocator);

core::cloud::download_status cloud_status_from_word(std::string_view word);
std::string_view cloud_status_word(core::cloud::download_status status);

// "OK", "Blocked" and "Processing", compared exactly; anything else gives none.
FileDlpCheckResult dlp_check_result_from_word(std::string_view word);
// The word of a verdict; empty for none.
std::string_view dlp_check_result_word(FileDlpCheckResult result);
