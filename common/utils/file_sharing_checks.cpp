#include "common/utils/file_sharing_checks.h"

namespace
{
    const rapidjson::Value* string_member(const rapidjson::Value& node, const char* name)
    {
        if (!node.IsObject())
            return nullptr;
        const auto it = node.FindMember(name);
        if (it == node.MemberEnd() || !it->value.IsString())
            return nullptr;
        return &it->value;
    }

    std::string_view view_of(const rapidjson::Value& v)
    {
        return { v.GetString(), v.GetStringLength() };
    }

    rapidjson::Value string_value(std::string_view text)
    {
        return rapidjson::Value(rapidjson::StringRef(text.data(), static_cast<rapidjson::SizeType>(text.size())));
    }
}

void antivirus_from_json(const rapidjson::Value& node, core::antivirus::check& value)
{
    using check = core::antivirus::check;
    if (const auto* mode = string_member(node, "check_mode"))
        value.mode_ = view_of(*mode) == "sync" ? check::mode::sync : check::mode::async;
    if (const auto* result = string_member(node, "check_result"))
    {
        const auto word = view_of(*result);
        if (word == "safe")
            value.result_ = check::result::safe;
        else if (word == "unsafe")
            value.result_ = check::result::unsafe;
        else if (word == "unknown")
            value.result_ = check::result::unknown;
        else
            value.result_ = check::result::unchecked;
    }
}

void antivirus_to_json(const core::antivirus::check& value, rapidjson::Value& node, rapidjson::Document::AllocatorType& allocator)
{
    using check = core::antivirus::check;
    const std::string_view mode = value.mode_ == check::mode::sync ? "sync" : "async";
    std::string_view result = "unchecked";
    switch (value.result_)
    {
    case check::result::safe:
        result = "safe";
        break;
    case check::result::unsafe:
        result = "unsafe";
        break;
    case check::result::unknown:
        result = "unknown";
        break;
    default:
        break;
    }
    node.AddMember("check_mode", string_value(mode), allocator);
    node.AddMember("check_result", string_value(result), allocator);
}

core::cloud::download_status cloud_status_from_word(std::string_view word)
{
    if (word == "upload_in_progress")
        return core::cloud::download_status::upload_in_progress;
    if (word == "saved")
        return core::cloud::download_status::saved;
    return core::cloud::download_status::not_saved;
}

std::string_view cloud_status_word(core::cloud::download_status status)
{
    switch (status)
    {
    case core::cloud::download_status::upload_in_progress:
        return "upload_in_progress";
    case core::cloud::download_status::saved:
        return "saved";
    default:
        return "not_saved";
    }
}

FileDlpCheckResult dlp_check_result_from_word(std::string_view word)
{
    if (word == "OK")
        return FileDlpCheckResult::ok;
    if (word == "Blocked")
        return FileDlpCheckResult::blocked;
    if (word == "Processing")
        return FileDlpCheckResult::processing;
    return FileDlpCheckResult::none;
}

std::string_view dlp_check_result_word(FileDlpCheckResult result)
{
    switch (result)
    {
    case FileDlpCheckResult::ok:
        return "OK";
    case FileDlpCheckResult::blocked:
        return "Blocked";
    case FileDlpCheckResult::processing:
        return "Processing";
    default:
        return {};
    }
}
