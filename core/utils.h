#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <QFileInfo>
#include <QSet>
#include <QString>

#include <rapidjson/document.h>

#include "core/iface.h"
#include "core/masking/log_replace_functor.h"

namespace core
{
    // Appends the short summary of a message collection used by the channel's log lines.
    void describe_collection_for_log(std::ostream& line, icollection* collection);

    // The log text of a file: its path, whether it exists and, when it does, its size and its
    // birth and modification times.
    QString describe_file(const QFileInfo& file);
    QString describe_file(const QString& path);
    QString describe_file(const std::wstring& path);

    // Removes every entry of the folder whose name is not in `keep`: files, and folders with
    // everything in them. The result of the last removal made; true when nothing was removed.
    bool remove_folder_contents_except(const QString& folder, const QSet<QString>& keep);
    // Removes the folder with everything in it.
    bool remove_folder(const QString& path);
    // Removes the account folders (named by decimal digits only) of the product data folder;
    // false at the first one that cannot be removed.
    bool remove_account_folders();

    // Removes the files of a downloaded-files folder that are older than the remote age limit,
    // at most the remote count per run and at most one run per remote period.
    void cleanup_files_cache(const QString& folder);
    // The same at a given time (the clock the limits are measured against).
    void cleanup_files_cache(const QString& folder, std::chrono::system_clock::time_point now);
}

namespace core::tools
{
    // A string member of a JSON object; none when the value is no object, lacks the member, or
    // the member is no string.
    std::optional<std::string> unserialize_string(const rapidjson::Value& value, std::string_view name);

    // Log masking of texts that name secrets.
    std::string hide_aimsid(std::string_view text);
    std::string hide_file_ids(std::string_view text);
    std::string hide_aimsid_value(std::string_view value);
    // Only the header's second word (the token after its scheme), masked; empty without one.
    std::string hide_auth_token(std::string_view header_value);
    std::string hide_value(std::string_view value, range_evaluator evaluator);
    QString apply_log_masks(const QString& text, const log_replace_functor& functor);
}

namespace core::utils
{
    // The client name of the JSON API.
    std::string get_client_name();
    // The messenger service's API client key of this product.
    std::string get_api_client_key();
    std::string_view get_platform_name();
    // The HTTP user agent, with the user id when one is given.
    QString get_user_agent(const QString& user_id = {});
    uint32_t random_uint32();
    // Lower-case hex SHA-256 of `b` followed by `a`.
    std::string sha256_hex_of_concat(std::string_view a, std::string_view b);
    // The process's private memory and resident set, in bytes.
    uint64_t get_private_bytes();
    uint64_t get_working_set_size();
}
