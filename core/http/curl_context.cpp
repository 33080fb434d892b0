#include "core/http/curl_context.h"

#include "common/app_config/app_config.h"
#include "common/config/configuration.h"
#include "common/log/log_categories.h"
#include "common/ulogostproxy/ulo_gost_proxy_controller.h"
#include "common/utils/url_host.h"
#include "core/configuration/features.h"
#include "core/core_dispatcher.h"
#include "core/hosts/external_url_config.h"
#include "core/http/curl_handler.h"
#include "core/http/http_request.h"
#include "core/http/ssl_verification.h"
#include "core/masking/log_replace_functor.h"
#include "core/tools/compression.h"
#include "core/zstd/zstd_helper.h"

#include <QtCore/QDebug>
#include <QtCore/QUrl>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace core
{
    namespace
    {
        constexpr size_t max_log_size = 0xA00000; // both logs of a transfer together
        const char* const truncated_note = "\n*** max log data size has been reached; truncated; ***\n";

        int64_t steady_now_ns()
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        }

        void append(tools::binary_stream& log, const std::string& text)
        {
            log.write(std::string_view(text));
        }

        std::string stream_text(const tools::binary_stream& stream)
        {
            const char* data = stream.read_available();
            return data ? std::string(data, size_t(stream.available())) : std::string();
        }

        int32_t classify_content(const QString& line)
        {
            if (line.contains(QLatin1String("text/html"), Qt::CaseInsensitive) || line.contains(QLatin1String("application/xhtml"), Qt::CaseInsensitive))
                return content_html;
            if (line.contains(QLatin1String("application/json"), Qt::CaseInsensitive))
                return content_json;
            if (line.contains(QLatin1String("image/"), Qt::CaseInsensitive))
                return content_image;
            if (line.contains(QLatin1String("application/octet-stream"), Qt::CaseInsensitive) || line.contains(QLatin1String("binary/octet-stream"), Qt::CaseInsensitive))
                return content_binary;
            return content_other;
        }
    }

    curl_context::curl_context(std::shared_ptr<tools::stream> output, stop_function stop, progress_function progress, bool keep_alive)
        : stop_function_(std::move(stop))
        , progress_function_(std::move(progress))
        , output_(std::move(output))
        , header_(std::make_shared<tools::binary_stream>())
        , transfer_log_(std::make_shared<tools::binary_stream>())
        , verbose_log_(std::make_shared<tools::binary_stream>())
        , keep_alive_(keep_alive)
    {
    }

    curl_context::~curl_context()
    {
        if (header_list_)
            curl_slist_free_all(header_list_);
        if (resolve_list_)
            curl_slist_free_all(resolve_list_);
        if (form_)
            curl_mime_free(form_);
    }

    bool curl_context::init(int64_t connect_timeout_ms, int64_t timeout_ms, std::string user_agent)
    {
        connect_timeout_ = connect_timeout_ms;
        timeout_ = timeout_ms;
        user_agent_ = std::move(user_agent);
        if (g_core)
            proxy_settings_ = g_core->get_proxy_settings();
        const auto dictionaries = g_core ? g_core->get_zstd_helper() : nullptr;
        if (dictionaries) {
            if (is_zstd_dict_request_enabled())
                request_dict_ = dictionaries->get_request_dict_name();
            if (is_zstd_dict_response_enabled())
                response_dict_ = dictionaries->get_response_dict_name();
        }
        return true;
    }

    void curl_context::set_gost_proxy(bool via_gost_proxy, int32_t port, const QSslCertificate& root_certificate)
    {
        via_gost_proxy_ = via_gost_proxy;
        gost_proxy_port_ = port;
        gost_root_certificate_ = root_certificate;
    }

    void curl_context::add_header_line(const std::string& line)
    {
        header_list_ = curl_slist_append(header_list_, line.c_str());
    }

    void curl_context::set_custom_header_param(const std::string& line)
    {
        add_header_line(line);
    }

    void curl_context::set_request_id(const QString& id)
    {
        request_id_ = id.toStdString();
        add_header_line("X-Request-Id: " + request_id_);
    }

    void curl_context::set_post_data(const std::string& text)
    {
        if (!text.empty())
            set_post_data(text.data(), int64_t(text.size()), true);
    }

    void curl_context::set_post_data(const char* data, int64_t size, bool copy)
    {
        body_credentials_ = size > 0 && holds_secret_parameter(std::string_view(data, size_t(size)));
        if (compression_ != 0 && size > 0) {
            tools::binary_stream packed;
            const bool gzip = compression_ == 1;
            const char* method = gzip ? "gzip" : "zstd";
            bool ok = false;
            if (gzip)
                ok = tools::compress_gzip(data, size, packed, 9);
            else if (compression_ == 2)
                ok = !request_dict_.empty() && tools::compress_zstd(data, size, request_dict_, packed);
            if (ok && packed.available() < size) {
                if (gzip) {
                    add_header_line("Content-Encoding: gzip");
                } else {
                    add_header_line("Content-Encoding: zstd");
                    add_header_line("IM-ZSTD-Request-Dict: " + request_dict_);
                }
                append(*verbose_log_, "\n" + log_name_.toStdString() + " " + method + "; original_size = " + std::to_string(size)
                                          + " compressed_size = " + std::to_string(packed.available()) + "\n");
                owned_body_ = stream_text(packed);
                body_ = owned_body_.data();
                body_size_ = int64_t(owned_body_.size());
                return;
            }
            if (ok)
                append(*transfer_log_, "\n*** compressed size >= original size; sent without compression\n");
            else
                append(*transfer_log_, std::string("\n*** failed to compress using ") + method + "; sent without compression\n");
            compression_ = 0;
        }
        if (copy) {
            owned_body_.assign(data ? data : "", size_t(std::max<int64_t>(size, 0)));
            body_ = owned_body_.data();
        } else {
            body_ = data;
        }
        body_size_ = size;
    }

    bool curl_context::use_multi() const
    {
        const QString host = tools::get_host_url(int32_t(config::hosts::host_id::main_api));
        return url_.find(host.toStdString()) != std::string::npos;
    }

    bool curl_context::is_stopped() const
    {
        return stop_function_ && stop_function_();
    }

    curl_easy::completion_code curl_context::execute_request()
    {
        auto self = shared_from_this();
        return curl_handler::instance().perform(self).get();
    }

    void curl_context::execute_request_async(curl_easy::completion_function completion)
    {
        auto self = shared_from_this();
        curl_handler::instance().perform_async(self, [completion = std::move(completion)](curl_easy::completion_code code) {
            if (completion)
                completion(code);
        });
    }

    bool curl_context::hidden_content() const
    {
        return content_class_ == content_html || content_class_ == content_image || content_class_ == content_binary;
    }

    void curl_context::append_limited(tools::binary_stream& log, const char* data, size_t size)
    {
        if (log_truncated_)
            return;
        if (size_t(transfer_log_->available() + verbose_log_->available()) + size > max_log_size) {
            append(*transfer_log_, truncated_note);
            log_truncated_ = true;
            return;
        }
        log.write_bytes(data, int64_t(size));
    }

    namespace
    {
        constexpr std::string_view secret_parameters[] = { "aimsid", "a", "pwd", "password", "token" };

        std::string lower_text(std::string_view text)
        {
            std::string out(text);
            std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return out;
        }
    }

    // A form parameter "name=" or a JSON member "name": of a session id, password or token.
    bool curl_context::holds_secret_parameter(std::string_view body)
    {
        for (const std::string_view name : secret_parameters) {
            const std::string form = std::string(name) + '=';
            for (size_t at = body.find(form); at != std::string_view::npos; at = body.find(form, at + 1))
                if (at == 0 || body[at - 1] == '&')
                    return true;
            const std::string json = '"' + std::string(name) + '"';
            for (size_t at = body.find(json); at != std::string_view::npos; at = body.find(json, at + 1)) {
                const size_t next = body.find_first_not_of(" \t\r\n", at + json.size());
                if (next != std::string_view::npos && body[next] == ':')
                    return true;
            }
        }
        return false;
    }

    bool curl_context::carries_credentials() const
    {
        static const std::string secret_headers[] = { lower_text(session_id_header_name()), "authorization", "cookie" };
        for (const curl_slist* line = header_list_; line; line = line->next) {
            const std::string_view text(line->data);
            const std::string name = lower_text(text.substr(0, text.find(':')));
            if (std::find(std::begin(secret_headers), std::end(secret_headers), name) != std::end(secret_headers))
                return true;
        }
        for (const auto& [name, value] : form_fields_) {
            const std::string field = lower_text(name.toStdString());
            if (!value.isEmpty() && std::find(std::begin(secret_parameters), std::end(secret_parameters), field) != std::end(secret_parameters))
                return true;
        }
        return body_credentials_;
    }

    bool curl_context::redirect_allowed(const QString& location) const
    {
        if (!credentials_)
            return true;
        char* current = nullptr;
        if (!handle_ || curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || !current)
            return false;
        const QUrl from(QString::fromUtf8(current));
        const QUrl to = from.resolved(QUrl(location));
        const auto default_port = [](const QUrl& url) { return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80); };
        return to.isValid() && from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 && from.host().compare(to.host(), Qt::CaseInsensitive) == 0
            && default_port(from) == default_port(to);
    }

    std::string curl_context::rewritten_url() const
    {
        return effective_url_.empty() ? url_ : effective_url_;
    }

    // ------------------------------------------------------------------------------------------
    // handle set-up

    bool curl_context::init_handler(CURL* handle)
    {
        if (!handle)
            return false;

        if (use_multi()) {
            curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
            curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
        } else {
            curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        }

        // The trust store of every connection is filled by the SSL context callback alone.
        curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &ssl_ctx_function);
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, via_gost_proxy_ ? static_cast<void*>(&gost_root_certificate_) : nullptr);

        const bool verify = config::get().is_on(config::features::ssl_verify);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);

        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &curl_context::write_callback);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &curl_context::header_callback);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &curl_context::progress_callback);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

        curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, 5L);
        curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, 5L);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);

        if (GetAppConfig().isNetCompressionEnabled()) {
            if (gzip_only_ || response_dict_.empty()) {
                gzip_only_ = true;
                curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
            } else {
                add_header_line("Accept-Encoding: zstd, gzip");
                add_header_line("IM-ZSTD-Response-Dict: " + response_dict_);
            }
        }

        curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent_.c_str());
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &curl_context::debug_callback);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);

        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 0L);
        if (connect_timeout_ > 0)
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(connect_timeout_));
        if (timeout_ > 0) {
            curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(timeout_ / 1000));
        }

        std::shared_ptr<const QMap<QString, QString>> alt_domains;
        if (auto domains = get_alt_domains())
            alt_domains = std::make_shared<const QMap<QString, QString>>(std::move(*domains));
        effective_url_ = common::replace_url_host(url_, alt_domains);
        domain_replaced_ = effective_url_ != url_;

        if (via_gost_proxy_) {
            const std::string proxy = "http://localhost:" + std::to_string(gost_proxy_port_);
            curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
        } else if (proxy_settings_.uses_proxy(effective_url_, std::string())) {
            const std::string server = proxy_settings_.server.toStdString();
            curl_easy_setopt(handle, CURLOPT_PROXY, server.c_str());
            if (proxy_settings_.port != -1)
                curl_easy_setopt(handle, CURLOPT_PROXYPORT, long(proxy_settings_.port));
            curl_easy_setopt(handle, CURLOPT_PROXYTYPE, long(proxy_settings_.proxy_type));
            if (proxy_settings_.need_auth) {
                const std::string credentials = (proxy_settings_.username + QLatin1Char(':') + proxy_settings_.password).toStdString();
                curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, credentials.c_str());
                if (proxy_settings_.proxy_type == 0) {
                    long auth = CURLAUTH_BASIC;
                    switch (proxy_settings_.auth_type) {
                    case 1: auth = CURLAUTH_DIGEST; break;
                    case 2: auth = CURLAUTH_NEGOTIATE; break;
                    case 3: auth = CURLAUTH_NTLM; break;
                    default: break;
                    }
                    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, auth);
                }
            }
        }

        curl_easy_setopt(handle, CURLOPT_URL, effective_url_.c_str());

        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
        // Redirects go to https only; the header callback keeps a request with credentials
        // within its origin.
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        handle_ = handle;
        header_status_ = 0;
        received_ = 0;
        too_large_ = false;
        if (!keep_alive_)
            curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
        if (range_from_ != -1 && range_to_ != -1) {
            const std::string range = std::to_string(range_from_) + "-" + std::to_string(range_to_);
            curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
        }

        if (multipart_) {
            if (form_)
                curl_mime_free(form_);
            form_ = curl_mime_init(handle);
            for (const auto& [name, value] : form_fields_) {
                if (value.isEmpty())
                    continue;
                curl_mimepart* part = curl_mime_addpart(form_);
                curl_mime_name(part, name.toStdString().c_str());
                const std::string data = value.toStdString();
                curl_mime_data(part, data.data(), data.size());
            }
            for (const auto& [name, path] : form_files_) {
                curl_mimepart* part = curl_mime_addpart(form_);
                curl_mime_name(part, name.toStdString().c_str());
                curl_mime_filedata(part, path.toStdString().c_str());
            }
            for (const auto& [name, buffer] : form_buffers_) {
                curl_mimepart* part = curl_mime_addpart(form_);
                curl_mime_name(part, name.toStdString().c_str());
                curl_mime_filename(part, buffer.first.toStdString().c_str());
                const auto& bytes = buffer.second;
                curl_mime_data(part, bytes.read_available() ? bytes.read_available() : "", size_t(bytes.available()));
                curl_mime_type(part, "application/octet-stream");
            }
            curl_easy_setopt(handle, CURLOPT_MIMEPOST, form_);
        } else if (post_) {
            // libcurl reads the body through this pointer during the transfer.
            if (body_ && body_size_ > 0) {
                curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body_size_));
                curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body_);
            } else {
                curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
                curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
            }
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
        }
        if (delete_)
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");

        if (modified_time_ != -1) {
            curl_easy_setopt(handle, CURLOPT_TIMECONDITION, long(CURL_TIMECOND_IFMODSINCE));
            curl_easy_setopt(handle, CURLOPT_TIMEVALUE_LARGE, curl_off_t(modified_time_));
        }
        if (header_list_)
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list_);
        credentials_ = carries_credentials();
        error_buffer_[0] = 0;
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer_);
        if (fresh_connect_)
            curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
        return true;
    }

    CURLcode curl_context::execute_handler(CURL* handle)
    {
        start_time_ = steady_now_ns();
        const std::string name = log_name_.isEmpty() ? std::string("(no normalized url)") : log_name_.toStdString();
        append(*transfer_log_, "execute request \"" + name + "\"; easy; ");
        CURLcode result = curl_easy_perform(handle);
        load_info(handle);
        result = final_result(result);
        write_log(result);
        return result;
    }

    CURLMcode curl_context::execute_handler_multi(CURLM* multi, CURL* handle)
    {
        start_time_ = steady_now_ns();
        const std::string name = log_name_.isEmpty() ? std::string("(no normalized url)") : log_name_.toStdString();
        append(*transfer_log_, "execute request \"" + name + "\"; multi; ");
        return curl_multi_add_handle(multi, handle);
    }

    void curl_context::load_info(CURL* handle)
    {
        decode_response();
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response_code_);
        curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME, &total_time_);
        handle_ = nullptr;
    }

    // ------------------------------------------------------------------------------------------
    // callbacks

    size_t curl_context::write_callback(char* data, size_t size, size_t count, void* context)
    {
        auto* self = static_cast<curl_context*>(context);
        const size_t bytes = size * count;
        self->received_ += int64_t(bytes);
        if (self->max_response_size_ > 0 && self->received_ > self->max_response_size_) {
            // Ends the transfer: the answer may not grow any further.
            self->too_large_ = true;
            return 0;
        }
        self->output_->write_bytes(data, int64_t(bytes));
        if (self->gzip_only_ && !self->hidden_content() && !self->log_truncated_)
            self->append_limited(*self->transfer_log_, data, bytes);
        return bytes;
    }

    size_t curl_context::header_callback(char* data, size_t size, size_t count, void* context)
    {
        auto* self = static_cast<curl_context*>(context);
        const size_t bytes = size * count;
        const QString line = QString::fromUtf8(data, qsizetype(bytes)).trimmed();
        if (line.startsWith(QLatin1String("HTTP/"))) {
            self->header_status_ = line.section(QLatin1Char(' '), 1, 1).toInt();
        } else if (self->header_status_ >= 300 && self->header_status_ < 400 && line.startsWith(QLatin1String("location:"), Qt::CaseInsensitive)
                   && !self->redirect_allowed(line.mid(9).trimmed())) {
            // Ends the transfer before the request is repeated elsewhere.
            append(*self->transfer_log_, "\n*** redirect to another origin refused: the request carries credentials\n");
            return 0;
        }
        if (line.startsWith(QLatin1String("content-type"), Qt::CaseInsensitive)) {
            append(*self->transfer_log_, line.toStdString() + "; ");
            self->content_class_ = classify_content(line);
        }
        self->header_->write_bytes(data, int64_t(bytes));
        return bytes;
    }

    int curl_context::progress_callback(void* context, curl_off_t download_total, curl_off_t download_now, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<curl_context*>(context);
        if (curl_handler::instance().is_stopping() || self->is_stopped())
            return 1;
        if (download_total > 1 && self->progress_function_) {
            const int32_t percent = int32_t(download_now * 100 / download_total);
            if (percent != self->last_percent_) {
                self->last_percent_ = percent;
                self->progress_function_(int64_t(download_total), int64_t(download_now), percent);
            }
        }
        return 0;
    }

    bool curl_context::decompress_sent(const char* data, size_t size, tools::binary_stream& out) const
    {
        if (compression_ == 1)
            return tools::decompress_gzip(data, int64_t(size), out);
        if (compression_ == 2)
            return tools::decompress_zstd(data, int64_t(size), request_dict_, out);
        return false;
    }

    int curl_context::debug_callback(CURL*, curl_infotype type, char* data, size_t size, void* context)
    {
        auto* self = static_cast<curl_context*>(context);
        const std::string_view text(data, size);
        switch (type) {
        case CURLINFO_TEXT:
            if ((size > 4 && text.substr(0, 4) == "TLSv") || (size > 6 && text.substr(0, 6) == "STATE:"))
                return 0;
            break;
        case CURLINFO_HEADER_IN:
        case CURLINFO_HEADER_OUT: {
            // Session ids, tokens and cookies in header lines never reach a log in clear.
            const std::string masked = mask_secret_header_lines(text);
            const std::string_view head = type == CURLINFO_HEADER_OUT ? std::string_view(masked).substr(0, masked.find("User-Agent:")) : std::string_view(masked);
            if (type == CURLINFO_HEADER_OUT || head.substr(0, 4) == "HTTP")
                self->append_limited(*self->transfer_log_, QString::fromUtf8(head.data(), qsizetype(head.size())).simplified().toStdString() + " ");
            self->common_debug_step(masked);
            return 0;
        }
        case CURLINFO_DATA_OUT:
            if (!self->log_post_data_)
                return 0;
            if (self->compression_ != 0) {
                tools::binary_stream plain;
                if (self->decompress_sent(data, size, plain))
                    self->append_limited(*self->transfer_log_, stream_text(plain));
                else
                    self->append_limited(*self->transfer_log_, std::string("*** Unable to decompress sent data ***"));
            } else {
                self->append_limited(*self->transfer_log_, data, size);
            }
            append(*self->transfer_log_, " ");
            return 0;
        default:
            return 0;
        }
        // The cookie engine's notes name the cookies it stores.
        self->common_debug_step(type == CURLINFO_TEXT ? std::string_view(mask_secret_header_lines(text)) : text);
        return 0;
    }

    void curl_context::common_debug_step(std::string_view text)
    {
        if (text.find("Could not resolve host") != std::string_view::npos)
            resolve_failed_ = true;
        if (text.find(gostHandshakeFailedMarker().toStdString()) != std::string_view::npos)
            gost_handshake_failed_ = true;
        append_limited(*verbose_log_, text.data(), text.size());
    }

    // ------------------------------------------------------------------------------------------
    // the answer and the logs

    void curl_context::decode_response()
    {
        if (gzip_only_ || output_->available() <= 0)
            return;
        const std::string encoding = tools::get_header_value(header_, "Content-Encoding");
        if (!encoding.empty()) {
            tools::binary_stream decoded;
            bool ok = false;
            const char* data = output_->read_available();
            const int64_t size = output_->available();
            const int64_t limit = max_response_size_ > 0 ? max_response_size_ : std::numeric_limits<int64_t>::max();
            bool over = false;
            if (encoding == "gzip") {
                ok = tools::decompress_gzip(data, size, decoded, limit, &over);
            } else if (encoding == "zstd") {
                std::string dict = tools::get_header_value(header_, "IM-ZSTD-Response-Dict");
                if (dict.empty())
                    dict = response_dict_;
                ok = tools::decompress_zstd(data, size, dict, decoded, limit, &over);
            }
            if (ok) {
                output_->swap(decoded);
            } else if (over) {
                too_large_ = true;
                append(*transfer_log_, "\n*** decoded response is over its size limit\n");
                return;
            } else {
                append(*transfer_log_, "\n*** failed to decompress response\n");
            }
        }
        if (!hidden_content() && !log_truncated_ && output_->available() > 0)
            append_limited(*transfer_log_, output_->read_available(), size_t(output_->available()));
    }

    CURLcode curl_context::final_result(CURLcode result) const
    {
        if (too_large_ && (result == CURLE_OK || result == CURLE_WRITE_ERROR))
            return CURLE_FILESIZE_EXCEEDED;
        return result;
    }

    void curl_context::write_log(CURLcode result)
    {
        if (resolve_failed_ || result == CURLE_COULDNT_RESOLVE_HOST) {
            append(*transfer_log_, "Url: " + rewritten_url() + "; ");
            if (body_ && body_size_ > 0) {
                append(*transfer_log_, "Post data: ");
                if (compression_ != 0) {
                    tools::binary_stream plain;
                    if (decompress_sent(body_, size_t(body_size_), plain))
                        append_limited(*transfer_log_, stream_text(plain));
                    else
                        append_limited(*transfer_log_, std::string("*** Unable to decompress post data"));
                } else {
                    append_limited(*transfer_log_, body_, size_t(body_size_));
                }
                append(*transfer_log_, " ");
            }
        }

        std::string summary;
        const std::string so_far = stream_text(*transfer_log_);
        if (so_far.size() < 2 || so_far.compare(so_far.size() - 2, 2, "; ") != 0)
            summary += "; ";
        if (hidden_content())
            summary += "content was hidden; ";
        summary += "curl_easy_perform result is " + std::to_string(int(result)) + " (" + curl_easy_strerror(result) + "); ";
        if (result != CURLE_OK && error_buffer_[0] != 0)
            summary += std::string(error_buffer_) + "; ";
        if (!request_id_.empty())
            summary += "X-Request-Id: " + request_id_ + "; ";
        if (via_gost_proxy_)
            summary += "via ulogostproxy; ";
        if (domain_replaced_)
            summary += "domain replaced; ";
        const int64_t elapsed_ms = start_time_ == 0 ? 0 : (steady_now_ns() - start_time_) / 1'000'000;
        summary += (is_stopped() ? "cancelled after " : "completed in ") + std::to_string(elapsed_ms) + " ms; ";
        append(*transfer_log_, summary);

        append(*verbose_log_, "priority is " + std::to_string(priority_) + " ; ");

        if (replace_log_function_) {
            replace_log_function_(*transfer_log_);
            replace_log_function_(*verbose_log_);
        }

        // The transport writes its lines only while the core exists.
        if (!g_core)
            return;
        const std::string transfer = stream_text(*transfer_log_);
        qInfo().noquote() << QString::fromUtf8(transfer.c_str());
        if (lcCurl().isInfoEnabled())
            qCInfo(lcCurl).noquote() << QString::fromUtf8(stream_text(*verbose_log_).c_str());
    }

    std::string curl_context::transfer_log_text() const
    {
        return stream_text(*transfer_log_);
    }

    std::string curl_context::verbose_log_text() const
    {
        return stream_text(*verbose_log_);
    }

    // ------------------------------------------------------------------------------------------
    // curl_task

    curl_task::curl_task(std::weak_ptr<curl_context> context, std::promise<curl_easy::completion_code> promise)
        : context_(std::move(context))
        , promise_(std::move(promise))
        , async_(false)
    {
    }

    curl_task::curl_task(std::weak_ptr<curl_context> context, curl_easy::completion_function completion)
        : context_(std::move(context))
        , completion_(std::move(completion))
        , async_(true)
    {
    }

    curl_task::~curl_task()
    {
        // A task never leaves its caller waiting.
        if (!completed_)
            complete(curl_easy::cancelled);
    }

    void curl_task::complete(curl_easy::completion_code code)
    {
        if (completed_)
            return;
        completed_ = true;
        if (async_) {
            if (completion_)
                completion_(code);
        } else {
            promise_.set_value(code);
        }
    }

    int64_t curl_task::get_id() const
    {
        const auto context = context_.lock();
        return context ? context->get_id() : -1;
    }

    int32_t curl_task::get_priority() const
    {
        const auto context = context_.lock();
        return context ? context->get_priority() : 150;
    }

    QString curl_task::get_log_name() const
    {
        const auto context = context_.lock();
        return context ? context->get_normalized_url() : QString();
    }

    bool curl_task::is_stopped() const
    {
        const auto context = context_.lock();
        return context && context->is_stopped();
    }

    void curl_task::cancel()
    {
        complete(curl_easy::cancelled);
    }

    curl_easy::completion_code curl_task::map_result(CURLcode result, bool resolve_failed)
    {
        switch (result) {
        case CURLE_OK: return curl_easy::success;
        case CURLE_COULDNT_RESOLVE_HOST: return curl_easy::resolve_failed;
        case CURLE_OPERATION_TIMEDOUT: return resolve_failed ? curl_easy::resolve_failed : curl_easy::failed;
        case CURLE_ABORTED_BY_CALLBACK: return curl_easy::cancelled;
        default: return curl_easy::failed;
        }
    }

    void curl_task::execute(CURL* handle)
    {
        const auto context = context_.lock();
        if (!context) {
            complete(curl_easy::failed);
            return;
        }
        if (context->is_stopped()) {
            complete(curl_easy::cancelled);
            return;
        }
        if (!context->init_handler(handle)) {
            complete(curl_easy::failed);
        } else {
            const CURLcode result = context->execute_handler(handle);
            complete(map_result(result, context->is_resolve_failed()));
        }
        if (handle)
            curl_easy_reset(handle);
    }

    std::pair<CURL*, CURLcode> curl_task::prepare_multi()
    {
        const auto context = context_.lock();
        if (!context) {
            complete(curl_easy::failed);
            return {nullptr, CURLE_FAILED_INIT};
        }
        if (context->is_stopped()) {
            complete(curl_easy::cancelled);
            return {nullptr, CURLE_ABORTED_BY_CALLBACK};
        }
        CURL* handle = curl_easy_init();
        if (!context->init_handler(handle)) {
            complete(curl_easy::failed);
            if (handle)
                curl_easy_cleanup(handle);
            return {nullptr, CURLE_FAILED_INIT};
        }
        return {handle, CURLE_OK};
    }

    int curl_task::add_to_multi(CURLM* multi, CURL* handle)
    {
        const auto context = context_.lock();
        if (!context) {
            complete(curl_easy::failed);
            return CURLE_FAILED_INIT;
        }
        if (context->is_stopped()) {
            complete(curl_easy::cancelled);
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (context->execute_handler_multi(multi, handle) != CURLM_OK) {
            curl_easy_cleanup(handle);
            complete(curl_easy::failed);
            return CURLE_FAILED_INIT;
        }
        return 0;
    }

    void curl_task::finish_multi(CURLM* multi, CURL* handle, CURLcode result)
    {
        const auto context = context_.lock();
        if (!context) {
            curl_multi_remove_handle(multi, handle);
            curl_easy_cleanup(handle);
            complete(curl_easy::failed);
            return;
        }
        if (context->is_stopped())
            result = CURLE_ABORTED_BY_CALLBACK;
        context->load_info(handle);
        result = context->final_result(result);
        context->write_log(result);
        curl_multi_remove_handle(multi, handle);
        curl_easy_cleanup(handle);
        complete(map_result(result, context->is_resolve_failed()));
    }
}
