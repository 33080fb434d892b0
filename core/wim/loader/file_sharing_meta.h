#pragma once

// The metainfo of a shared file as the files service answers it (name, size, direct address,
// checks and media details), and the cached copy of it that adds where this client saved it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include <rapidjson/document.h>

#include "common/utils/file_sharing_checks.h"

namespace core::wim
{
    struct file_sharing_meta
    {
        struct info_t
        {
            int64_t file_size = 0;
            std::string file_name;
            // the direct download address; empty when the service gave none
            std::string dlink;
            std::string mime;
            std::string md5;
            antivirus::check antivirus;
            cloud::download_status cloud_status = cloud::download_status::not_saved;
            FileDlpCheckResult dlp_check_result = FileDlpCheckResult::none;
            bool is_previewable = false;
            bool trust_required = false;
        };

        struct ptt_t
        {
            uint64_t duration = 0;
            std::string language;
            std::string text;
        };

        struct video_t
        {
            uint64_t duration = 0;
            bool has_audio = false;
        };

        struct audio_t
        {
            uint64_t duration = 0;
        };

        struct extra_t
        {
            std::string file_type;
            // at most one of the three is present
            std::optional<ptt_t> ptt;
            std::optional<video_t> video;
            std::optional<audio_t> audio;
        };

        struct previews_t
        {
        };

        struct local_t
        {
            int64_t last_modified = 0;
            std::string local_path;
        };

        int32_t status = 0;
        info_t info;
        extra_t extra;
        std::optional<previews_t> previews;
        std::optional<local_t> local;

        // Never empty: text that is not the expected JSON gives status 0, an unaccepted status
        // gives the status alone.
        static std::unique_ptr<file_sharing_meta> parse_json(std::string_view text);

        // The cached form: "status", "local" when present, "result" with "info", "extra" and
        // "previews" when present.
        void serialize(rapidjson::Value& node, rapidjson::Document::AllocatorType& allocator) const;
        // The cached form as compact JSON.
        std::string to_json_text() const;
    };

    // Rewrites a metainfo document that came from the service without its "local" member: only
    // this client records where it saved a file. False when the file could not be rewritten.
    bool drop_service_local_record(const QString& path);

    // Nothing when the file cannot be read or is empty.
    std::unique_ptr<file_sharing_meta> load_file_sharing_meta(const QString& path);
}
