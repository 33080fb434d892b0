#pragma once

// The rules every download of the asynchronous loader applies: the session id in file-preview
// addresses, the "Accept" header, the request name the transport logs instead of the address,
// the masking of the loader's log lines, its error lines and the log text of a handler.

#include <cstdint>
#include <functional>
#include <sstream>
#include <typeinfo>

#include <QString>

#include "core/masking/log_replace_functor.h"
#include "core/tools/filesharing_id.h"
#include "core/wim/loader/async_handler.h"

namespace core
{
    class http_request_simple;
}

namespace core::wim
{
    enum class loader_log_reason : int32_t
    {
        network_error = 0,
        failed_to_load = 1,
        failed_to_parse_meta = 2,
        no_preview_in_meta = 3,
        cancelled = 4,
        restart_cancelled_task = 5,
    };

    QString loader_log_reason_text(loader_log_reason reason);

    // A file-preview address gets "/?" (or "&") and "aimsid=" with the session id; any other
    // address is returned unchanged.
    QString append_aimsid(const QString& url, const QString& aimsid);

    // "filesDirectDownloadPreview", "filesDownload", "filesDownloadMetadata" or
    // "filesDownloadSnippetMetadata" by the first marker found in the address.
    QString request_name_by_url(const QString& url);

    // "Accept: */*, image/webp" for preview and file addresses while the remote switches allow
    // it, and "Connection: keep-alive".
    void add_download_headers(http_request_simple& request, const QString& url);

    // The masking of addresses of the preview services.
    log_replace_functor preview_proxy_log_markers();
    async_loader_log_params make_metainfo_log_params(const tools::filesharing_id& id);

    // " <message> <reason> " and the address when asked, masked.
    QString make_loader_error_log(const QString& message, const QString& url, loader_log_reason reason, bool verbose);
    void log_loader_error(const QString& message, const QString& url, loader_log_reason reason, bool verbose, bool critical);

    // An address for a log line: the session id masked.
    QString masked_url(const QString& url);

    // "0x<address> [ <result target> : <progress target> ]".
    template <typename T>
    QString to_log_string(const async_handler<T>& handler)
    {
        const auto name = [](const auto& f) { return QString::fromLatin1(f ? f.target_type().name() : typeid(void).name()); };
        return QStringLiteral("0x%1 [ %2 : %3 ]")
            .arg(QString::number(reinterpret_cast<quintptr>(&handler), 16), name(handler.on_result), name(handler.on_progress));
    }
}
