#include "core/wim/loader/loader_helpers.h"

#include "common/log/log_categories.h"
#include "core/configuration/features.h"
#include "core/hosts/external_url_config.h"
#include "core/http/http_request.h"
#include "core/urls/service_urls.h"
#include "core/utils.h"

#include <QUrl>

namespace core::wim
{
    namespace
    {
        // Masks from the marker up to (not including) the first `end` character.
        range_evaluator up_to(char end)
        {
            return [end](std::string_view s) -> std::vector<log_range> {
                const auto stop = s.find(end);
                const int64_t last = static_cast<int64_t>(stop == std::string_view::npos ? s.size() : stop) - 1;
                return { { 0, last } };
            };
        }

        // The image-preview proxy endpoint: the host of the binary API and "/imgpreview".
        std::string image_preview_endpoint()
        {
            return tools::get_host_url(1).toStdString() + "/imgpreview";
        }
    }

    QString loader_log_reason_text(loader_log_reason reason)
    {
        switch (reason)
        {
        case loader_log_reason::network_error:
            return QStringLiteral("network error");
        case loader_log_reason::failed_to_load:
            return QStringLiteral("failed to load");
        case loader_log_reason::failed_to_parse_meta:
            return QStringLiteral("failed to parse meta");
        case loader_log_reason::no_preview_in_meta:
            return QStringLiteral("no preview in meta");
        case loader_log_reason::cancelled:
            return QStringLiteral("cancelled");
        case loader_log_reason::restart_cancelled_task:
            return QStringLiteral("restart cancelled task");
        }
        return QStringLiteral("unhandled error");
    }

    QString append_aimsid(const QString& url, const QString& aimsid)
    {
        // Only the configured preview address over https gets the session id: the address
        // must begin with it and go on with a path, a query or nothing.
        const QString preview = QString::fromStdString(tools::make_url(4, true));
        if (preview.isEmpty() || !url.startsWith(preview, Qt::CaseInsensitive) || QUrl(preview).host().isEmpty())
            return url;
        if (url.size() > preview.size() && url.at(preview.size()) != QLatin1Char('/') && url.at(preview.size()) != QLatin1Char('?'))
            return url;
        return url + (url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("/?")) + QStringLiteral("aimsid=") + aimsid;
    }

    QString request_name_by_url(const QString& url)
    {
        if (url.contains(QLatin1String("/preview/max/")))
            return QStringLiteral("filesDirectDownloadPreview");
        if (url.contains(QLatin1String("/get/")))
            return QStringLiteral("filesDownload");
        if (url.contains(QLatin1String("/getinfo")))
            return QStringLiteral("filesDownloadMetadata");
        return QStringLiteral("filesDownloadSnippetMetadata");
    }

    void add_download_headers(http_request_simple& request, const QString& url)
    {
        bool accept = false;
        if (url.contains(QLatin1String("/preview/max/")))
            accept = is_webp_preview_accepted();
        else if (url.contains(QLatin1String("/get/")))
            accept = is_webp_original_accepted();
        if (accept)
            request.set_custom_header(QStringLiteral("Accept: */*, image/webp"));
        request.set_keep_alive();
    }

    log_replace_functor preview_proxy_log_markers()
    {
        log_replace_functor masking;
        masking.add_marker("a");
        masking.add_marker("url");
        masking.add_marker("aimsid", aimsid_range_evaluator());
        masking.add_raw_marker(image_preview_endpoint(), up_to('?'));
        masking.add_raw_marker(tools::get_host_url(2).toStdString() + "/", up_to(' '));
        return masking;
    }

    async_loader_log_params make_metainfo_log_params(const tools::filesharing_id& id)
    {
        async_loader_log_params out;
        out.masking.add_marker("aimsid", aimsid_range_evaluator());
        if (!id.file_id.empty() && id.source_id && !id.source_id->empty())
            out.masking.add_marker("source");
        return out;
    }

    QString make_loader_error_log(const QString& message, const QString& url, loader_log_reason reason, bool verbose)
    {
        QString text = QLatin1Char(' ') + message + QLatin1Char(' ') + loader_log_reason_text(reason) + QLatin1Char(' ');
        if (url.isEmpty())
            text += QStringLiteral("url: INVALID OR EMPTY URL");
        else if (verbose)
            text += QStringLiteral("url: ") + url;
        log_replace_functor masking;
        if (verbose)
        {
            masking.add_json_marker("aimsid");
        }
        else
        {
            masking = preview_proxy_log_markers();
            masking.add_message_markers();
        }
        return tools::apply_log_masks(text, masking);
    }

    void log_loader_error(const QString& message, const QString& url, loader_log_reason reason, bool verbose, bool critical)
    {
        const QString line = make_loader_error_log(message, url, reason, verbose);
        if (critical)
            qCCritical(lcFileLoad).noquote() << line;
        else
            qCWarning(lcFileLoad).noquote() << line;
    }

    QString masked_url(const QString& url)
    {
        return QString::fromStdString(tools::hide_aimsid(url.toStdString()));
    }
}
