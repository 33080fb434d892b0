#pragma once

// The downloader of one account session: metainfo and bodies of shared files, plain files and
// pictures. Requests for a shared file already being fetched join it; files are fetched in byte
// ranges into a resumable temporary file; downloads that failed for lack of network wait until
// the session says requests may be sent again; every result reaches its handler on "core main".
// The operations are called on "core main".

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <QHash>
#include <QString>

#include "common/utils/file_sharing_checks.h"
#include "core/async_task.h"
#include "core/core_dispatcher.h"
#include "core/tools/filesharing_id.h"
#include "core/wim/loader/async_handler.h"
#include "core/wim/loader/cancelled_tasks.h"
#include "core/wim/loader/downloadable_file_chunks.h"
#include "core/wim/loader/file_sharing_meta.h"
#include "core/wim/loader/in_flight_downloads.h"
#include "core/wim/loader/reload_queue.h"

namespace core::wim
{
    class async_loader : public std::enable_shared_from_this<async_loader>
    {
    public:
        // Where a metainfo document may come from.
        enum class MetaFileDataSource : int32_t
        {
            // the cache file when it holds an acceptable document, else the server
            cache_or_server = 0,
            // the server only
            server_only = 1,
        };

        template <typename T>
        using meta_parser = std::function<std::shared_ptr<T>(std::string_view)>;

        explicit async_loader(QString content_cache_dir);
        ~async_loader();

        async_loader(const async_loader&) = delete;
        async_loader& operator=(const async_loader&) = delete;

        // One address into one file: the body goes into a fresh temporary file, which is then
        // moved or copied onto the destination.
        void download(download_params<default_handler> params);
        // The same, skipped when the destination exists; the result always names the destination.
        void download_file(download_params<file_info_handler> params);

        // A shared file into the download folder (or the given file name, or the content cache
        // for pictures and media), resumable, joined by later requests for the same address.
        void download_file_sharing(int32_t priority, const QString& contact, const QString& url, const QString& file_name,
                                   const wim_packet_params& params, int64_t id, file_info_handler handler, int32_t wait = 0);

        // A shared file's metainfo, from the cache file or the files service.
        void download_file_sharing_metainfo(const tools::filesharing_id& id, const wim_packet_params& params,
                                            async_handler<file_sharing_meta> handler, int64_t request_id = -1,
                                            MetaFileDataSource source = MetaFileDataSource::cache_or_server);

        // In-place updates of a cached shared-file document; nothing happens to a missing or
        // broken file.
        static void save_filesharing_antivirus_check_result(const QString& file, antivirus::check::result result);
        static void save_filesharing_cloud_status(const QString& file, cloud::download_status status);
        static void save_filesharing_dlp_check_result(const QString& file, FileDlpCheckResult result);
        static void save_filesharing_local_path(const QString& file, const QString& local_path);

        void set_download_folder(const QString& folder);
        // Without an id nothing changes; otherwise the request is marked cancelled and leaves
        // the download's requesters.
        void abort_file_sharing_download(const QString& url, std::optional<int64_t> id);
        void mark_cancelled(const QString& key, std::optional<int64_t> id);
        // The contact's downloads go back to their own priority; others above 50 drop to 200.
        void raise_contact_priority(const QString& contact);
        // Runs the suspended downloads that are due.
        void resume_suspended_tasks(const wim_packet_params& params);

        QString get_meta_file_path(const file_key& key) const;
        QString get_cached_image_path(const QString& url) const;
        std::shared_ptr<async_task_handlers> run_async_function(std::function<int32_t()> function);

        // Calls the callback on "core main" with the code and the data; an empty one is skipped.
        template <typename T>
        static void fire_callback(loader_errors error, transferred_data<T> data, typename async_handler<T>::result_callback callback)
        {
            if (!callback || !g_core)
                return;
            g_core->execute_core_context([error, data = std::move(data), callback = std::move(callback)] { callback(error, data); });
        }

    private:
        template <typename T>
        void read_local_or_download_metainfo(file_key key, QString url, meta_parser<T> parser, wim_packet_params params,
                                             async_handler<T> handler, int64_t id, MetaFileDataSource source, QString statistics_name,
                                             async_loader_log_params log_params, int32_t wait);
        template <typename T>
        default_handler create_local_handler(file_key key, QString url, meta_parser<T> parser, async_handler<T> handler,
                                             QString file_name, int64_t id, async_loader_log_params log_params, bool verbose,
                                             MetaFileDataSource source, int32_t wait);
        template <typename T>
        // `before_delivery` runs once the document was read, before its result is handed on.
        static bool read_metainfo_file(const async_handler<T>& handler, const meta_parser<T>& parser, const QString& file_name,
                                       const std::function<void()>& before_delivery = {});

        // The steps of a shared-file download after the local-copy check.
        void on_file_sharing_metainfo(int32_t priority, const QString& contact, const QString& url, const QString& file_name,
                                      const wim_packet_params& params, int64_t id, const file_info_handler& handler, int32_t wait,
                                      loader_errors error, const std::shared_ptr<file_sharing_meta>& meta);
        void register_file_sharing_download(const QString& url, const wim_packet_params& params, std::shared_ptr<downloadable_file_chunks> record,
                                            int64_t id, const file_info_handler& handler);
        void download_file_sharing_impl(const QString& url, wim_packet_params params, std::shared_ptr<downloadable_file_chunks> record,
                                        int64_t id, const QString& request_name, int32_t wait);
        void on_file_sharing_range(const QString& url, const wim_packet_params& params, const std::shared_ptr<downloadable_file_chunks>& record,
                                   int64_t id, int32_t wait, int32_t completion, long status, int64_t written);
        // Ends a shared-file download: every requester hears the code with the destination.
        void fire_chunks_callback(loader_errors error, const QString& url);

        QString content_cache_dir_;
        QString download_dir_;
        std::mutex downloads_mutex_;
        QHash<QString, std::shared_ptr<downloadable_file_chunks>> file_sharing_downloads_;
        std::shared_ptr<cancelled_tasks> cancelled_tasks_;
        std::shared_ptr<reload_queue> suspended_tasks_;
        in_flight_downloads images_in_progress_;
        // Declared last, destroyed first: no job of it runs once the rest is gone.
        std::shared_ptr<async_executer> executer_;
    };

    // The path itself when no file is there; else "<folder>/<base> (<n>).<suffix>" with the
    // first free n from 1.
    QString make_unique_file_name(const QString& path);

    // The last component of a file name from the service, made safe to use inside a folder: no
    // folders, no "." or "..", no control characters; "file" when nothing usable is left.
    QString safe_file_name(const QString& name);
}
