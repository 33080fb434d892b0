#include "core/wim/loader/async_loader.h"

#include "common/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <type_traits>

#include "common/config/configuration.h"
#include "common/log/log_categories.h"
#include "core/configuration/features.h"
#include "core/http/http_request.h"
#include "core/tools/file_output_stream.h"
#include "core/tools/file_tools.h"
#include "core/tools/zone_identifier.h"
#include "core/urls/service_urls.h"
#include "core/utils.h"
#include "core/wim/loader/loader_helpers.h"

namespace core::wim
{
    namespace
    {
        // At priority 50 or better a shared file comes in one request; otherwise in pieces.
        constexpr int32_t whole_file_priority = 50;
        constexpr int64_t range_piece = 0x80000;
        constexpr int32_t demoted_priority = 200;
        constexpr int32_t metainfo_priority = 50;

        QString user_agent(const wim_packet_params& params)
        {
            return utils::get_user_agent(params.aimid);
        }

        std::filesystem::path fs_path(const QString& path)
        {
            return std::filesystem::path(path.toStdWString());
        }

        QString zone_host()
        {
            return config::get().url(config::urls::installer_help);
        }

        void mark_downloaded(const QString& file, const QString& url)
        {
            tools::write_zone_identifier({ file, url, zone_host() });
        }

        // A finished shared file in its place: marked with its origin, and, when it is the
        // user's file rather than the cache's, given the user's usual file modes.
        void place_downloaded(const downloadable_file_chunks& record, const QString& url)
        {
            mark_downloaded(record.file_name, url);
            if (record.for_user)
                Utils::giveUserFileMode(record.file_name);
        }

        bool placeholder_enabled()
        {
            return is_deleted_file_placeholder_enabled();
        }

        std::shared_ptr<tools::file_output_stream> open_output(const QString& path, bool append)
        {
            std::ofstream file(fs_path(path), std::ios::out | std::ios::binary | (append ? std::ios::app : std::ios::trunc));
            if (!file.good())
                return nullptr;
            return std::make_shared<tools::file_output_stream>(std::move(file));
        }

        // The metainfo statuses of a document as its parser read it.
        int64_t document_status(const file_sharing_meta& meta)
        {
            return meta.status;
        }

        bool is_accepted_status(int64_t status)
        {
            return status == 0 || status == 200 || status == 20000 || status == 20002;
        }

        // Cuts a temporary file back to the bytes known to be good.
        void truncate_file(const QString& path, int64_t size)
        {
            std::error_code ec;
            if (std::filesystem::exists(fs_path(path), ec))
                std::filesystem::resize_file(fs_path(path), static_cast<uintmax_t>(size), ec);
        }

        QString full_id_of(const std::optional<tools::filesharing_id>& id)
        {
            if (!id)
                return {};
            return QString::fromStdString(id->file_id + id->source_id.value_or(std::string()));
        }

        // Reads a cached shared-file document, applies a change and writes it back when the
        // change says so.
        template <typename Change>
        void update_cached_meta(const QString& file, Change change)
        {
            const auto meta = load_file_sharing_meta(file);
            // Status 0: the text was not the expected JSON.
            if (!meta || meta->status == 0 || !change(*meta))
                return;
            tools::binary_stream out;
            out.write(meta->to_json_text());
            out.save_2_file(file);
        }
    }

    QString safe_file_name(const QString& name)
    {
        QString last = name;
        const qsizetype cut = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
        if (cut >= 0)
            last = last.mid(cut + 1);
        QString clean;
        for (const QChar c : std::as_const(last))
            if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
                clean += c;
        clean = clean.trimmed();
        bool only_dots = true;
        for (const QChar c : std::as_const(clean))
            only_dots = only_dots && c == QLatin1Char('.');
        if (clean.isEmpty() || only_dots)
            return QStringLiteral("file");
        return clean;
    }

    QString make_unique_file_name(const QString& path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            return info.absoluteFilePath();
        const QString folder = info.absolutePath();
        const QString base = info.baseName();
        const QString suffix = info.completeSuffix();
        for (qint64 n = 1;; ++n)
        {
            // Without a suffix no trailing dot is left behind.
            const QString candidate = suffix.isEmpty() ? QStringLiteral("%1/%2 (%3)").arg(folder, base).arg(n)
                                                       : QStringLiteral("%1/%2 (%3).%4").arg(folder, base).arg(n).arg(suffix);
            if (!QFileInfo::exists(candidate))
                return candidate;
        }
    }

    async_loader::async_loader(QString content_cache_dir)
        : content_cache_dir_(std::move(content_cache_dir))
        , cancelled_tasks_(std::make_shared<cancelled_tasks>())
        , suspended_tasks_(std::make_shared<reload_queue>())
        , executer_(std::make_shared<async_executer>("al async thread", 1))
    {
    }

    async_loader::~async_loader()
    {
        // Stop the worker first: its jobs work on the members below.
        executer_.reset();
    }

    // ---------------------------------------------------------------------------------------
    // plain downloads

    void async_loader::download(download_params<default_handler> params)
    {
        const QString full_url = append_aimsid(params.url, params.params.aimsid);
        qCDebug(lcFileLoad).noquote() << QStringLiteral("url = <%1>, handler = <%2>").arg(masked_url(full_url), to_log_string(params.handler));
        qCInfo(lcFileLoad).noquote() << QStringLiteral("url=%1").arg(masked_url(full_url));

        const auto cancelled = cancelled_tasks_;
        const QString key_text = params.key.text;
        const int64_t id = params.id;
        auto stop = [session_stop = params.params.stop_handler, cancelled, key_text, id] {
            return (session_stop && session_stop()) || cancelled->is_cancelled(key_text, id);
        };
        auto request = std::make_shared<http_request_simple>(user_agent(params.params), params.priority, std::move(stop), params.handler.on_progress);
        request->set_url(full_url);
        add_download_headers(*request, full_url);
        request->set_id(id);
        log_replace_functor masking;
        if (params.log_params.masking.empty() || params.params.full_log)
            masking.add_marker("aimsid", aimsid_range_evaluator());
        else
            masking = params.log_params.masking;
        request->set_replace_log_function([masking](tools::binary_stream& text) { masking(text); });
        request->set_normalized_url(params.statistics_name.isEmpty() ? request_name_by_url(params.url) : params.statistics_name);
        if (params.modified_time != 0)
            request->set_modified_time(params.modified_time - params.params.time_offset);

        // The temporary file is written through the descriptor that created it.
        QString tmp_file;
        std::ofstream tmp = tools::create_temp_file(QStringLiteral("file"), tmp_file);
        if (tmp_file.isEmpty())
            qCCritical(lcFileLoad) << "empty path";
        auto output = tmp_file.isEmpty() ? nullptr : std::make_shared<tools::file_output_stream>(std::move(tmp));
        if (!output)
        {
            qCWarning(lcFileLoad) << "output file not good";
            fire_callback<void>(loader_errors::output_file_error, {}, params.handler.on_result);
            return;
        }
        request->set_output_stream(output);
        request->set_gzip_only(true);

        // The transfer state passes from step to step by value.
        struct transfer
        {
            std::weak_ptr<async_loader> loader;
            std::chrono::steady_clock::time_point started;
            std::shared_ptr<http_request_simple> request;
            std::shared_ptr<tools::file_output_stream> output;
            QString tmp_file;
            QString full_url;
            download_params<default_handler> params;
            std::shared_ptr<cancelled_tasks> cancelled;
        };
        auto state = std::make_shared<transfer>(transfer{ weak_from_this(), {}, request, output, tmp_file, full_url, std::move(params), cancelled });

        executer_->push_back([state] {
            state->started = std::chrono::steady_clock::now();
            state->request->get_async([state](curl_easy::completion_code code) {
                const auto self = state->loader.lock();
                if (!self)
                    return;
                const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - state->started).count();
                qCInfo(lcFileLoad).noquote() << QStringLiteral("async download request result: success = <%1>, response = <%2>, url = <%3>, completed in %4 ms, log_str = <%5>")
                                                    .arg(code == curl_easy::success ? QStringLiteral("yes") : QStringLiteral("no"))
                                                    .arg(state->request->get_response_code())
                                                    .arg(masked_url(state->full_url))
                                                    .arg(elapsed)
                                                    .arg(state->params.log_params.log_str);
                state->output->close();
                self->executer_->push_back([state, code] {
                    if (state->loader.expired())
                    {
                        tools::remove_file(state->tmp_file);
                        return;
                    }
                    const auto& p = state->params;
                    const auto& on_result = p.handler.on_result;
                    const bool marked = state->cancelled->remove(p.key.text, p.id);
                    if (code != curl_easy::success)
                    {
                        tools::remove_file(state->tmp_file);
                        if (code == curl_easy::cancelled && marked)
                        {
                            qCCritical(lcFileLoad).noquote() << QStringLiteral("async_loader download cancelled. url = <%1>").arg(masked_url(state->full_url));
                            fire_callback<void>(loader_errors::download_cancelled, {}, on_result);
                        }
                        else if (code == curl_easy::cancelled)
                        {
                            qCWarning(lcFileLoad).noquote() << QStringLiteral("async_loader download cancelled by non-user, it will retry. url = <%1>").arg(masked_url(state->full_url));
                            fire_callback<void>(loader_errors::repeat_later, {}, on_result);
                        }
                        else
                        {
                            qCCritical(lcFileLoad).noquote() << QStringLiteral("async_loader download failed: network_error. url = <%1>").arg(masked_url(state->full_url));
                            fire_callback<void>(loader_errors::network_error, {}, on_result);
                        }
                        return;
                    }

                    const long status = static_cast<long>(state->request->get_response_code());
                    const QString& destination = p.file_name;
                    if (!destination.isEmpty())
                        QDir().mkpath(QFileInfo(destination).absolutePath());
                    if (status == 304 || status == 404 || status == 425)
                    {
                        tools::remove_file(state->tmp_file);
                    }
                    else
                    {
                        tools::remove_file(destination);
                        const bool placed = !destination.isEmpty() &&
                                            (p.move_into_place ? tools::move_file(state->tmp_file.toStdWString(), destination.toStdWString())
                                                               : tools::copy_file(state->tmp_file.toStdWString(), destination.toStdWString()));
                        if (!placed)
                        {
                            qCWarning(lcFileLoad) << "async_loader download: error during managing temporary file";
                            tools::remove_file(state->tmp_file);
                            fire_callback<void>(loader_errors::move_file_error, {}, on_result);
                            return;
                        }
                    }
                    if (!destination.isEmpty() && QFileInfo::exists(destination))
                        mark_downloaded(destination, state->full_url);

                    if (status == 200)
                    {
                        auto info = std::make_shared<downloaded_file_info>(downloaded_file_info{ state->full_url, p.move_into_place ? destination : state->tmp_file });
                        fire_callback<void>(loader_errors::success, transferred_data<void>(status, state->request->get_header(), std::move(info)), on_result);
                    }
                    else if (status == 404 && placeholder_enabled())
                    {
                        qCInfo(lcFileLoad) << "async_loader download: file does not exist";
                        fire_callback<void>(loader_errors::file_deleted, transferred_data<void>(status, nullptr, nullptr), on_result);
                    }
                    else if (status == 425)
                    {
                        qCWarning(lcFileLoad) << "async_loader download: it's been delayed by the server and going to be repeated";
                        fire_callback<void>(loader_errors::repeat_later, transferred_data<void>(status, nullptr, nullptr), on_result);
                    }
                    else
                    {
                        qCCritical(lcFileLoad).noquote() << QStringLiteral("async_loader download: incorrect response %1, url %2").arg(status).arg(masked_url(state->full_url));
                        // Only a file the result names is left to the caller: the rest is gone
                        // before the result is handed on.
                        if (status != 304)
                            tools::remove_file(destination);
                        tools::remove_file(state->tmp_file);
                        fire_callback<void>(loader_errors::unexpected_http_status, transferred_data<void>(status, nullptr, nullptr), on_result);
                    }
                });
            });
        });
    }

    void async_loader::download_file(download_params<file_info_handler> params)
    {
        qCDebug(lcFileLoad).noquote() << QStringLiteral("url = <%1>, file = <%2>, handler = <%3>")
                                             .arg(masked_url(params.url), params.file_name, to_log_string(params.handler));
        cancelled_tasks_->remove_all(params.key.text);

        if (params.modified_time == 0 && !params.file_name.isEmpty() && QFileInfo::exists(params.file_name))
        {
            fire_callback<downloaded_file_info>(loader_errors::success,
                                                transferred_data<downloaded_file_info>(0, nullptr, std::make_shared<downloaded_file_info>(downloaded_file_info{ params.url, params.file_name })),
                                                params.handler.on_result);
            return;
        }

        download_params<default_handler> untyped(params.params);
        untyped.priority = params.priority;
        untyped.url = params.url;
        untyped.key = params.key;
        untyped.statistics_name = params.statistics_name;
        untyped.file_name = params.file_name;
        untyped.modified_time = params.modified_time;
        untyped.id = params.id;
        untyped.log_params = params.log_params;
        untyped.move_into_place = params.move_into_place;
        untyped.handler.on_progress = params.handler.on_progress;
        untyped.handler.on_result = [url = params.url, file = params.file_name, on_result = params.handler.on_result,
                                     handler_text = to_log_string(params.handler)](loader_errors error, const transferred_data<void>& data) {
            qCDebug(lcFileLoad).noquote() << QStringLiteral("download_file url = <%1>, file = <%2>, handler = <%3>, result = <%4>, response = <%5>")
                                                 .arg(masked_url(url), file, handler_text)
                                                 .arg(static_cast<int32_t>(error))
                                                 .arg(data.response_code);
            // A copy left in the temporary folder is not needed once the destination holds it.
            if (data.data && !data.data->local_path.isEmpty() && data.data->local_path != file)
                tools::remove_file(data.data->local_path);
            if (error != loader_errors::success)
                qCWarning(lcFileLoad).noquote() << QStringLiteral("error download_file url = <%1>, result = <%2>, response = <%3>")
                                                       .arg(masked_url(url))
                                                       .arg(static_cast<int32_t>(error))
                                                       .arg(data.response_code);
            fire_callback<downloaded_file_info>(error,
                                                transferred_data<downloaded_file_info>(data.response_code, data.additional_data,
                                                                                       std::make_shared<downloaded_file_info>(downloaded_file_info{ url, file })),
                                                on_result);
        };
        download(std::move(untyped));
    }

    // ---------------------------------------------------------------------------------------
    // metainfo

    template <typename T>
    bool async_loader::read_metainfo_file(const async_handler<T>& handler, const meta_parser<T>& parser, const QString& file_name,
                                          const std::function<void()>& before_delivery)
    {
        const QByteArray text = tools::read_file(file_name);
        if (text.isEmpty())
            return false;
        const auto record = parser(std::string_view(text.constData(), static_cast<size_t>(text.size())));
        if (!record)
            return false;
        const int64_t status = document_status(*record);
        loader_errors result = loader_errors::success;
        if (is_accepted_status(status))
        {
            result = loader_errors::success;
        }
        else if (status == 1000 || status == 20001)
        {
            qCWarning(lcFileLoad) << "Download metainfo's been delayed by the server. It's going to be repeated";
            tools::remove_file(file_name);
            result = loader_errors::repeat_later;
        }
        else if (status == 40401 && placeholder_enabled())
        {
            result = loader_errors::file_deleted;
        }
        else
        {
            qCWarning(lcFileLoad).noquote() << QStringLiteral("Incorrect status code in downloaded metainfo %1").arg(status);
            result = loader_errors::status_not_accepted;
        }
        if (before_delivery)
            before_delivery();
        fire_callback<T>(result, result == loader_errors::success ? transferred_data<T>(0, nullptr, record) : transferred_data<T>(), handler.on_result);
        return true;
    }

    template <typename T>
    void async_loader::read_local_or_download_metainfo(file_key key, QString url, meta_parser<T> parser, wim_packet_params params,
                                                       async_handler<T> handler, int64_t id, MetaFileDataSource source,
                                                       QString statistics_name, async_loader_log_params log_params, int32_t wait)
    {
        qCDebug(lcFileLoad).noquote() << QStringLiteral("read_local_or_download_metainfo: url = <%1> signed = <%2> handler = <%3>")
                                             .arg(key.text, masked_url(url), to_log_string(handler));
        qCInfo(lcFileLoad).noquote() << QStringLiteral("read_local_or_download_metainfo: fsid=%1 url=%2 timeout=%3").arg(key.text, masked_url(url)).arg(wait);

        const QString cache_file = cache_file_path(content_cache_dir_, key, cache_metainfo);
        auto local = executer_->run_async_function([source, handler, parser, cache_file]() -> int32_t {
            if (source != MetaFileDataSource::cache_or_server)
                return 0;
            return read_metainfo_file<T>(handler, parser, cache_file) ? 1 : 0;
        });
        local->on_result_ = [weak = weak_from_this(), key, url, parser, params, handler, id, source, statistics_name, log_params, wait,
                             cache_file](int32_t found) {
            if (found)
                return;
            const auto self = weak.lock();
            if (!self)
                return;
            download_params<default_handler> p(params);
            p.priority = metainfo_priority;
            p.url = url;
            p.key = key;
            p.statistics_name = statistics_name;
            p.file_name = source == MetaFileDataSource::server_only ? cache_file + QStringLiteral(".temp") : cache_file;
            p.id = id;
            p.log_params = log_params;
            p.handler = self->create_local_handler<T>(key, url, parser, handler, cache_file, id, log_params, params.full_log, source, wait);
            self->download(std::move(p));
        };
    }

    template <typename T>
    default_handler async_loader::create_local_handler(file_key key, QString url, meta_parser<T> parser, async_handler<T> handler,
                                                       QString file_name, int64_t id, async_loader_log_params log_params, bool verbose,
                                                       MetaFileDataSource source, int32_t wait)
    {
        default_handler local;
        local.on_progress = handler.on_progress;
        local.on_result = [weak = weak_from_this(), key, url, parser, handler, file_name, id, log_params, verbose, source,
                           wait](loader_errors error, const transferred_data<void>& data) {
            const auto self = weak.lock();
            if (!self)
                return;
            qCDebug(lcFileLoad).noquote() << QStringLiteral("read_local_or_download_metainfo url = <%1> handler = <%2> result = <%3> response = <%4>")
                                                 .arg(key.text, to_log_string(handler))
                                                 .arg(static_cast<int32_t>(error))
                                                 .arg(data.response_code);
            if (error == loader_errors::network_error)
            {
                log_loader_error(QStringLiteral("read_local_or_download_metainfo"), key.text, loader_log_reason::network_error, verbose, true);
                const bool queued = self->suspended_tasks_->add(
                    [weak, key, url, parser, handler, id, source, log_params](const wim_packet_params& params, int32_t timeout) {
                        if (const auto loader = weak.lock())
                            loader->read_local_or_download_metainfo<T>(key, url, parser, params, handler, id, source, {}, log_params, timeout);
                    },
                    wait, url);
                // Another request of the same address already waits; this one is told now.
                if (!queued)
                    fire_callback<T>(loader_errors::network_error, {}, handler.on_result);
                return;
            }
            if (error != loader_errors::success)
            {
                log_loader_error(QStringLiteral("read_local_or_download_metainfo"), key.text, loader_log_reason::failed_to_load, verbose, true);
                fire_callback<T>(error, {}, handler.on_result);
                return;
            }
            const QString transferred = data.data ? data.data->local_path : QString();
            self->executer_->push_back([handler, parser, file_name, transferred, source, key, verbose] {
                const QString file = transferred.isEmpty() ? file_name : transferred;
                if constexpr (std::is_same_v<T, file_sharing_meta>)
                {
                    // The document is the service's answer, here and in the cache file it
                    // replaced: a local path in it is none of this client's.
                    drop_service_local_record(file);
                    if (source != MetaFileDataSource::server_only && file != file_name)
                        drop_service_local_record(file_name);
                }
                // The files are cleaned up before the requester hears the result.
                const auto clean_up = [&] {
                    if (!transferred.isEmpty())
                        tools::remove_file(QFileInfo::exists(transferred) ? transferred : file_name);
                    if (source == MetaFileDataSource::server_only && QFileInfo::exists(file_name))
                        tools::remove_file(file_name);
                };
                if (!read_metainfo_file<T>(handler, parser, file, clean_up))
                {
                    log_loader_error(QStringLiteral("read_local_or_download_metainfo"), key.text, loader_log_reason::failed_to_parse_meta, verbose, true);
                    fire_callback<T>(loader_errors::meta_parse_error, {}, handler.on_result);
                }
            });
        };
        return local;
    }

    void async_loader::download_file_sharing_metainfo(const tools::filesharing_id& id, const wim_packet_params& params,
                                                      async_handler<file_sharing_meta> handler, int64_t request_id, MetaFileDataSource source)
    {
        QString url = QString::fromStdString(tools::make_url(15, true)) + QString::fromStdString(id.file_id) + QStringLiteral("/?f=json&ptt_text=1&aimsid=") +
                      params.aimsid;
        if (id.source_id)
            url += QStringLiteral("&source=") + QString::fromStdString(*id.source_id);
        if (is_webp_original_accepted())
            url += QStringLiteral("&support_webp=1");
        // A document that is not the expected JSON (status 0) counts as unreadable.
        meta_parser<file_sharing_meta> parser = [](std::string_view text) -> std::shared_ptr<file_sharing_meta> {
            auto meta = file_sharing_meta::parse_json(text);
            if (meta->status == 0)
                return nullptr;
            return std::shared_ptr<file_sharing_meta>(std::move(meta));
        };
        const file_key key{ QString::fromStdString(id.file_id + id.source_id.value_or(std::string())), file_key::filesharing_id };
        read_local_or_download_metainfo<file_sharing_meta>(key, url, parser, params, std::move(handler), request_id, source,
                                                           QStringLiteral("filesDownloadMetadata"), make_metainfo_log_params(id), 0);
    }

    void async_loader::save_filesharing_antivirus_check_result(const QString& file, antivirus::check::result result)
    {
        update_cached_meta(file, [result](file_sharing_meta& meta) {
            if (meta.info.antivirus.result_ == result)
                return false;
            meta.info.antivirus.result_ = result;
            return true;
        });
    }

    void async_loader::save_filesharing_cloud_status(const QString& file, cloud::download_status status)
    {
        update_cached_meta(file, [status](file_sharing_meta& meta) {
            if (meta.info.cloud_status == status)
                return false;
            meta.info.cloud_status = status;
            return true;
        });
    }

    void async_loader::save_filesharing_dlp_check_result(const QString& file, FileDlpCheckResult result)
    {
        update_cached_meta(file, [result](file_sharing_meta& meta) {
            if (meta.info.dlp_check_result == result)
                return false;
            meta.info.dlp_check_result = result;
            return true;
        });
    }

    void async_loader::save_filesharing_local_path(const QString& file, const QString& local_path)
    {
        update_cached_meta(file, [&local_path](file_sharing_meta& meta) {
            if (local_path.isEmpty())
                meta.local.reset();
            else
                meta.local = file_sharing_meta::local_t{ tools::get_file_modification_time(local_path), local_path.toStdString() };
            return true;
        });
    }

    // ---------------------------------------------------------------------------------------
    // shared files

    void async_loader::download_file_sharing(int32_t priority, const QString& contact, const QString& url, const QString& file_name,
                                             const wim_packet_params& params, int64_t id, file_info_handler handler, int32_t wait)
    {
        qCInfo(lcFileLoad).noquote() << QStringLiteral("priority = %1, contact = %2, name = %3, url = %4, timeout = %5")
                                            .arg(priority)
                                            .arg(contact, file_name, masked_url(url))
                                            .arg(wait);
        {
            std::lock_guard lock(downloads_mutex_);
            if (const auto it = file_sharing_downloads_.find(url); it != file_sharing_downloads_.end())
            {
                it.value()->add_handler(priority, std::move(handler), id);
                qCInfo(lcFileLoad).noquote() << QStringLiteral("join running download, url = %1, id = %2").arg(masked_url(url)).arg(id);
                return;
            }
        }

        // The local-copy check: an intact earlier copy keeps its metainfo; otherwise the
        // metainfo is fetched anew.
        auto checked = executer_->run_t_async_function<QString>([cache_dir = content_cache_dir_, url, file_name]() -> QString {
            const QString full_id = full_id_of(tools::parse_filesharing_id(url.toStdString()));
            const QString meta_file = cache_file_path(cache_dir, { full_id, file_key::filesharing_id }, cache_metainfo);
            const auto meta = load_file_sharing_meta(meta_file);
            if (meta && meta->local && !meta->local->local_path.empty())
            {
                const QString local_path = QString::fromStdString(meta->local->local_path);
                if (QFileInfo(local_path).isFile() && tools::get_file_size(local_path) == meta->info.file_size &&
                    tools::get_file_modification_time(local_path) == meta->local->last_modified)
                {
                    if (meta->info.dlink.empty())
                        tools::remove_file(meta_file);
                    return file_name.isEmpty() ? local_path : file_name;
                }
            }
            tools::remove_file(meta_file);
            return file_name;
        });
        checked->on_result_ = [weak = weak_from_this(), priority, contact, url, params, id, handler = std::move(handler), wait](QString name) {
            const auto self = weak.lock();
            if (!self)
                return;
            const auto fs_id = tools::parse_filesharing_id(url.toStdString()).value_or(tools::filesharing_id{});
            async_handler<file_sharing_meta> on_meta([weak, priority, contact, url, name, params, id, handler,
                                                      wait](loader_errors error, const transferred_data<file_sharing_meta>& data) {
                if (const auto loader = weak.lock())
                    loader->on_file_sharing_metainfo(priority, contact, url, name, params, id, handler, wait, error, data.data);
            });
            self->download_file_sharing_metainfo(fs_id, params, std::move(on_meta), -1, MetaFileDataSource::cache_or_server);
        };
    }

    void async_loader::on_file_sharing_metainfo(int32_t priority, const QString& contact, const QString& url, const QString& file_name,
                                                const wim_packet_params& params, int64_t id, const file_info_handler& handler, int32_t wait,
                                                loader_errors error, const std::shared_ptr<file_sharing_meta>& meta)
    {
        if (error == loader_errors::repeat_later || error == loader_errors::file_deleted)
        {
            fire_callback<downloaded_file_info>(error, {}, handler.on_result);
            return;
        }
        if (error == loader_errors::network_error)
        {
            const bool queued = suspended_tasks_->add(
                [weak = weak_from_this(), priority, contact, url, file_name, id, handler](const wim_packet_params& fresh, int32_t timeout) {
                    if (const auto loader = weak.lock())
                        loader->download_file_sharing(priority, contact, url, file_name, fresh, id, handler, timeout);
                },
                wait, url);
            if (!queued)
                fire_callback<downloaded_file_info>(loader_errors::network_error, {}, handler.on_result);
            return;
        }
        if (!meta)
        {
            fire_callback<downloaded_file_info>(loader_errors::network_error, {}, handler.on_result);
            return;
        }
        // Without a direct address the file cannot be fetched: repeating it would never end.
        if (meta->info.dlink.empty())
        {
            qCWarning(lcFileLoad) << "download_file_sharing: the metainfo names no direct download address";
            fire_callback<downloaded_file_info>(loader_errors::status_not_accepted, {}, handler.on_result);
            return;
        }

        const auto& info = meta->info;
        const auto done = [&](loader_errors result, const QString& path) {
            fire_callback<downloaded_file_info>(result, transferred_data<downloaded_file_info>(0, nullptr, std::make_shared<downloaded_file_info>(downloaded_file_info{ url, path })),
                                                handler.on_result);
        };

        // A copy saved earlier goes to the requested place.
        if (meta->local && !meta->local->local_path.empty() && !file_name.isEmpty())
        {
            const QString local_path = QString::fromStdString(meta->local->local_path);
            if (QFileInfo(local_path).isFile() && tools::get_file_modification_time(local_path) == meta->local->last_modified &&
                tools::get_file_size(local_path) == info.file_size)
            {
                executer_->push_back([local_path, file_name, url, on_result = handler.on_result] {
                    if (local_path != file_name)
                        tools::copy_file(local_path.toStdWString(), file_name.toStdWString());
                    fire_callback<downloaded_file_info>(loader_errors::success,
                                                        transferred_data<downloaded_file_info>(0, nullptr, std::make_shared<downloaded_file_info>(downloaded_file_info{ url, file_name })),
                                                        on_result);
                });
                return;
            }
        }

        int32_t type = 1;
        int32_t subtype = 1;
        const bool media = tools::get_filesharing_content_type(url.toStdString(), type, subtype) && type >= 2 && type <= 6;
        const QString server_name = safe_file_name(QString::fromStdString(info.file_name));
        QString destination;
        if (!file_name.isEmpty())
        {
            destination = file_name;
        }
        else if (media)
        {
            const QString suffix = QFileInfo(server_name).completeSuffix();
            destination = cache_file_path(content_cache_dir_, { url, file_key::url }, cache_image) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        }
        else
        {
            const QString folder = download_dir_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : download_dir_;
            destination = make_unique_file_name(folder + QDir::separator() + server_name);
        }

        if (!QFileInfo::exists(destination))
        {
            QDir().mkpath(QFileInfo(destination).absolutePath());
        }
        else if (meta->local && tools::get_file_modification_time(destination) == meta->local->last_modified &&
                 tools::get_file_size(destination) == info.file_size)
        {
            done(loader_errors::success, destination);
            return;
        }
        else if (!file_name.isEmpty() || media)
        {
            tools::remove_file(destination);
        }
        else
        {
            destination = make_unique_file_name(destination);
        }

        auto record = std::make_shared<downloadable_file_chunks>(priority, contact, QString::fromStdString(info.dlink), destination, info.file_size);
        record->for_user = !file_name.isEmpty() || !media;
        record->downloaded = tools::get_file_size(record->tmp_file_name);

        // The temporary-file check: a complete one is put in place at once, a too long one
        // is started again.
        auto checked = executer_->run_async_function([record, url, on_result = handler.on_result]() -> int32_t {
            if (record->downloaded == record->total_size)
            {
                const bool moved = tools::move_file(record->tmp_file_name.toStdWString(), record->file_name.toStdWString());
                if (moved)
                    place_downloaded(*record, url);
                fire_callback<downloaded_file_info>(moved ? loader_errors::success : loader_errors::move_file_error,
                                                    transferred_data<downloaded_file_info>(0, nullptr, std::make_shared<downloaded_file_info>(downloaded_file_info{ url, record->file_name })),
                                                    on_result);
                return 1;
            }
            if (record->downloaded > record->total_size)
            {
                tools::remove_file(record->tmp_file_name);
                record->downloaded = 0;
            }
            return 0;
        });
        checked->on_result_ = [weak = weak_from_this(), url, params, record, id, handler](int32_t finished) {
            if (finished)
                return;
            if (const auto self = weak.lock())
                self->register_file_sharing_download(url, params, record, id, handler);
        };
    }

    void async_loader::register_file_sharing_download(const QString& url, const wim_packet_params& params,
                                                      std::shared_ptr<downloadable_file_chunks> record, int64_t id, const file_info_handler& handler)
    {
        {
            std::lock_guard lock(downloads_mutex_);
            if (const auto it = file_sharing_downloads_.find(url); it != file_sharing_downloads_.end())
            {
                it.value()->add_handler(record->priority, handler, id);
                qCInfo(lcFileLoad).noquote() << QStringLiteral("join running download, url = %1, id = %2").arg(masked_url(url)).arg(id);
                return;
            }
            record->add_handler(record->priority, handler, id);
            file_sharing_downloads_.insert(url, record);
        }
        download_file_sharing_impl(url, params, std::move(record), id, {}, 0);
    }

    void async_loader::download_file_sharing_impl(const QString& url, wim_packet_params params, std::shared_ptr<downloadable_file_chunks> record,
                                                  int64_t id, const QString& request_name, int32_t wait)
    {
        qCInfo(lcFileLoad).noquote() << QStringLiteral("initiate downloading, url = %1, by timeout = %2")
                                            .arg(QString::fromStdString(tools::hide_file_ids(record->url.toStdString())))
                                            .arg(wait);
        if (!record->has_requesters())
        {
            qCWarning(lcFileLoad) << "empty file chunks";
            tools::remove_file(record->tmp_file_name);
            fire_chunks_callback(loader_errors::download_cancelled, url);
            return;
        }

        const int32_t priority = record->effective_priority;
        const int64_t from = record->downloaded;
        const int64_t remainder = record->total_size - from;
        const int64_t length = priority <= whole_file_priority ? remainder : std::min(range_piece, remainder);

        auto progress = [weak = weak_from_this(), record, from](int64_t, int64_t now, int32_t) {
            const auto self = weak.lock();
            if (!self)
                return;
            std::list<file_info_handler> handlers;
            {
                std::lock_guard lock(self->downloads_mutex_);
                handlers = record->handlers;
            }
            const int64_t total = record->total_size;
            const int64_t done = from + now;
            const int32_t percent = total > 0 ? static_cast<int32_t>(done / (total / 100.0)) : 0;
            for (const auto& h : handlers)
                if (h.on_progress && g_core)
                    g_core->execute_core_context([callback = h.on_progress, total, done, percent] { callback(total, done, percent); });
        };
        auto stop = [session_stop = params.stop_handler, record] { return (session_stop && session_stop()) || !record->has_requesters(); };
        auto request = std::make_shared<http_request_simple>(user_agent(params), priority, std::move(stop), std::move(progress));
        request->set_url(record->url);
        add_download_headers(*request, record->url);
        request->set_normalized_url(request_name.isEmpty() ? request_name_by_url(record->url) : request_name);
        request->set_range(from, from + length - 1);
        // The body goes to disk: it may be as long as the file's declared size allows.
        if (record->total_size > from)
            request->set_max_response_size(record->total_size - from);

        auto output = open_output(record->tmp_file_name, from != 0);
        if (!output)
        {
            qCCritical(lcFileLoad).noquote() << QStringLiteral("error open file %1").arg(record->tmp_file_name);
            fire_chunks_callback(loader_errors::output_file_error, url);
            return;
        }
        request->set_output_stream(output);
        request->set_gzip_only(true);

        executer_->push_back([weak = weak_from_this(), request, output, url, params, record, id, wait] {
            request->get_async([weak, request, output, url, params, record, id, wait](curl_easy::completion_code code) {
                const auto self = weak.lock();
                if (!self)
                    return;
                const auto written = output->all_size();
                output->close();
                if (request->is_response_too_large())
                {
                    qCCritical(lcFileLoad) << "download_file_sharing: the answer is longer than the file";
                    self->fire_chunks_callback(loader_errors::size_mismatch, url);
                    return;
                }
                self->on_file_sharing_range(url, params, record, id, wait, code, static_cast<long>(request->get_response_code()), written);
            });
        });
    }

    void async_loader::on_file_sharing_range(const QString& url, const wim_packet_params& params, const std::shared_ptr<downloadable_file_chunks>& record,
                                             int64_t id, int32_t wait, int32_t code, long status, int64_t written)
    {
        qCInfo(lcFileLoad).noquote() << QStringLiteral("file downloaded, url = %1, file_name = %2, status = %3, total size %4, downloaded %5")
                                            .arg(QString::fromStdString(tools::hide_file_ids(record->url.toStdString())), record->file_name)
                                            .arg(status)
                                            .arg(record->total_size)
                                            .arg(record->downloaded.load());

        if (code == curl_easy::success && (status == 200 || status == 201 || status == 206))
        {
            record->downloaded += written;
            if (record->downloaded == record->total_size)
            {
                // This runs on a transport thread: the move's result is handed to "core main"
                // by the job itself.
                executer_->push_back([weak = weak_from_this(), record, url] {
                    bool moved = tools::move_file(record->tmp_file_name.toStdWString(), record->file_name.toStdWString());
                    if (!moved)
                        qCCritical(lcFileLoad) << "download_file_sharing: file moving error";
                    else
                        place_downloaded(*record, url);
                    if (g_core)
                        g_core->execute_core_context([weak, url, moved] {
                            if (const auto self = weak.lock())
                                self->fire_chunks_callback(moved ? loader_errors::success : loader_errors::move_file_error, url);
                        });
                });
            }
            else if (record->downloaded < record->total_size)
            {
                download_file_sharing_impl(url, params, record, id, {}, 0);
            }
            else
            {
                qCCritical(lcFileLoad) << "download_file_sharing: incorrect total and download sizes";
                fire_chunks_callback(loader_errors::size_mismatch, url);
            }
            return;
        }

        qCCritical(lcFileLoad).noquote() << QStringLiteral("download_file_sharing: get response with error status code %1").arg(status);
        if (code == curl_easy::cancelled && !cancelled_tasks_->is_cancelled(url, id))
        {
            log_loader_error(QStringLiteral("async_loader download cancelled by non-user, it will retry"), url, loader_log_reason::restart_cancelled_task,
                             params.full_log, false);
            tools::remove_file(record->tmp_file_name);
            fire_chunks_callback(loader_errors::repeat_later, url);
            return;
        }
        cancelled_tasks_->remove(url, id);
        if (status >= 400 && status <= 499)
        {
            tools::remove_file(record->tmp_file_name);
            fire_chunks_callback(loader_errors::status_not_accepted, url);
            return;
        }
        if (!record->has_requesters())
        {
            tools::remove_file(record->tmp_file_name);
            fire_chunks_callback(loader_errors::download_cancelled, url);
            return;
        }
        // Whatever this range wrote (a part of it, or an error page) is not counted: the file
        // keeps only the bytes known to be good, so the next range continues them.
        truncate_file(record->tmp_file_name, record->downloaded);
        const bool queued = suspended_tasks_->add(
            [weak = weak_from_this(), url, record, id](const wim_packet_params& fresh, int32_t) {
                if (const auto self = weak.lock())
                    self->download_file_sharing_impl(url, fresh, record, id, {}, 0);
            },
            wait, url);
        // The address already waits for another reason: the requesters are told now rather
        // than never.
        if (!queued)
            fire_chunks_callback(loader_errors::network_error, url);
    }

    void async_loader::fire_chunks_callback(loader_errors error, const QString& url)
    {
        std::shared_ptr<downloadable_file_chunks> record;
        std::list<file_info_handler> handlers;
        {
            std::lock_guard lock(downloads_mutex_);
            record = file_sharing_downloads_.take(url);
            if (record)
                handlers = record->handlers;
        }
        if (!record)
            return;
        auto info = std::make_shared<downloaded_file_info>(downloaded_file_info{ url, record->file_name });
        for (const auto& h : handlers)
            fire_callback<downloaded_file_info>(error, transferred_data<downloaded_file_info>(0, nullptr, info), h.on_result);
    }

    // ---------------------------------------------------------------------------------------
    // requesters, priorities and the suspended queue

    void async_loader::set_download_folder(const QString& folder)
    {
        download_dir_ = folder;
    }

    void async_loader::abort_file_sharing_download(const QString& url, std::optional<int64_t> id)
    {
        if (!id)
            return;
        std::lock_guard lock(downloads_mutex_);
        cancelled_tasks_->add(url, *id);
        if (const auto it = file_sharing_downloads_.find(url); it != file_sharing_downloads_.end())
            it.value()->remove_requester(*id);
    }

    void async_loader::mark_cancelled(const QString& key, std::optional<int64_t> id)
    {
        if (id)
            cancelled_tasks_->add(key, *id);
    }

    void async_loader::raise_contact_priority(const QString& contact)
    {
        const uint64_t hash = downloadable_file_chunks::contact_hash(contact);
        std::lock_guard lock(downloads_mutex_);
        for (const auto& record : std::as_const(file_sharing_downloads_))
        {
            if (std::find(record->contact_hashes.begin(), record->contact_hashes.end(), hash) != record->contact_hashes.end())
                record->effective_priority = record->priority;
            else if (record->effective_priority > whole_file_priority)
                record->effective_priority = demoted_priority;
        }
    }

    void async_loader::resume_suspended_tasks(const wim_packet_params& params)
    {
        suspended_tasks_->process(params);
    }

    QString async_loader::get_meta_file_path(const file_key& key) const
    {
        return cache_file_path(content_cache_dir_, key, cache_metainfo);
    }

    QString async_loader::get_cached_image_path(const QString& url) const
    {
        return cache_file_path(content_cache_dir_, { url, file_key::url }, cache_image);
    }

    std::shared_ptr<async_task_handlers> async_loader::run_async_function(std::function<int32_t()> function)
    {
        return executer_->run_async_function(std::move(function));
    }
}
