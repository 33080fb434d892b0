#pragma once

// What a download is given and what it hands back: the requester's callbacks, the result data,
// the description of a download, and the masking that travels with it into the logs.

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

#include "core/masking/log_replace_functor.h"
#include "core/tools/binary_stream.h"
#include "core/wim/loader/file_key.h"
#include "core/wim/loader/loader_errors.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    // The address a file came from and the file on disk.
    struct downloaded_file_info
    {
        QString url;
        QString local_path;
    };

    // The payload of an untyped download is the file it produced.
    template <typename T>
    struct payload_of
    {
        using type = T;
    };

    template <>
    struct payload_of<void>
    {
        using type = downloaded_file_info;
    };

    template <typename T>
    struct transferred_data
    {
        using payload_type = typename payload_of<T>::type;

        transferred_data() = default;
        transferred_data(long status, std::shared_ptr<tools::binary_stream> extra, std::shared_ptr<payload_type> payload)
            : response_code(status)
            , additional_data(std::move(extra))
            , data(std::move(payload))
        {
        }

        // the HTTP status; 0 when there was none
        long response_code = 0;
        // for a completed transfer, its received header lines
        std::shared_ptr<tools::binary_stream> additional_data;
        std::shared_ptr<payload_type> data;
    };

    template <typename T>
    struct async_handler
    {
        using result_callback = std::function<void(loader_errors, const transferred_data<T>&)>;
        using progress_callback = std::function<void(int64_t total, int64_t transferred, int32_t percent)>;

        async_handler() = default;
        async_handler(result_callback result, progress_callback progress = {})
            : on_result(std::move(result))
            , on_progress(std::move(progress))
        {
        }

        result_callback on_result;
        progress_callback on_progress;
    };

    using default_handler = async_handler<void>;
    using file_info_handler = async_handler<downloaded_file_info>;

    // A text for the download's result line and the masking of its log lines.
    struct async_loader_log_params
    {
        QString log_str;
        log_replace_functor masking;
    };

    template <typename H>
    struct download_params
    {
        explicit download_params(const wim_packet_params& session)
            : params(session)
        {
        }

        int32_t priority = 150;
        QString url;
        file_key key;
        // the name the transport logs instead of the address; derived from it when empty
        QString statistics_name;
        // the destination path
        QString file_name;
        wim_packet_params params;
        // 0 for none; else the server may answer 304 when nothing changed since then
        int64_t modified_time = 0;
        int64_t id = -1;
        async_loader_log_params log_params;
        // true: the finished file is moved onto the destination; false: copied there
        bool move_into_place = false;
        H handler;
    };
}
