#include "core/http/http_request.h"

#include "common/app_config/app_config.h"
#include "core/configuration/features.h"
#include "core/core_dispatcher.h"
#include "libkappel/src/kappel.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

namespace core
{
    http_request_simple::http_request_simple(QString user_agent, int32_t priority, stop_function stop, progress_function progress)
        : stop_function_(std::move(stop))
        , progress_function_(std::move(progress))
        , output_(std::make_shared<tools::binary_stream>())
        , header_(std::make_shared<tools::binary_stream>())
        , connect_timeout_(int64_t(GetAppConfig().requestsConnectTimeoutSecs()) * 1000)
        , timeout_(int64_t(GetAppConfig().requestsExecuteTimeoutSecs()) * 1000)
        , priority_(priority)
        , user_agent_(std::move(user_agent))
    {
    }

    http_request_simple::~http_request_simple() = default;

    void http_request_simple::set_url(const QString& url)
    {
        // Only the bytes of multi-byte UTF-8 sequences are escaped; everything else stays.
        static const char hex[] = "0123456789ABCDEF";
        const QByteArray bytes = url.toUtf8();
        QString out;
        out.reserve(bytes.size());
        for (qsizetype i = 0; i < bytes.size();) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            int length = 0;
            if ((c & 0xE0) == 0xC0)
                length = 2;
            else if ((c & 0xF0) == 0xE0)
                length = 3;
            else if ((c & 0xF8) == 0xF0)
                length = 4;
            else if ((c & 0xFC) == 0xF8)
                length = 5;
            else if ((c & 0xFE) == 0xFC)
                length = 6;
            if (length == 0) {
                out += QLatin1Char(char(c));
                ++i;
                continue;
            }
            for (int k = 0; k < length && i < bytes.size(); ++k, ++i) {
                const auto b = static_cast<unsigned char>(bytes[i]);
                out += QLatin1Char('%');
                out += QLatin1Char(hex[b >> 4]);
                out += QLatin1Char(hex[b & 0x0f]);
            }
        }
        url_ = out;
    }

    void http_request_simple::set_keep_alive()
    {
        if (keep_alive_)
            return;
        custom_headers_.push_back(QStringLiteral("Connection: keep-alive"));
        keep_alive_ = true;
    }

    void http_request_simple::set_etag(const QString& tag)
    {
        if (!tag.isEmpty())
            custom_headers_.push_back(QStringLiteral("If-None-Match: \"%1\"").arg(tag));
    }

    void http_request_simple::add_post_form_file(const QString& name, const QString& path)
    {
        tools::binary_stream bytes;
        if (!bytes.load_from_file(path) || bytes.available() < 1)
            return;
        form_buffers_.emplace(name, std::make_pair(QFileInfo(path).fileName(), std::move(bytes)));
    }

    void http_request_simple::add_post_form_buffer(const QString& name, tools::binary_stream&& buffer)
    {
        tools::binary_stream taken(std::move(buffer));
        if (!name.isEmpty() && taken.available() > 0)
            form_buffers_.emplace(name, std::make_pair(name, std::move(taken)));
    }

    void http_request_simple::set_post_data(const char* data, int32_t size, bool copy)
    {
        raw_body_ = data;
        raw_body_size_ = size;
        copy_body_ = copy;
    }

    void http_request_simple::set_post_data(const QString& text)
    {
        body_text_ = text.toStdString();
        set_post_data(body_text_.data(), int32_t(body_text_.size()), false);
    }

    void http_request_simple::set_compression_auto()
    {
        compression_ = is_zstd_dict_request_enabled() ? 2 : 1;
    }

    void http_request_simple::set_modified_time(int64_t seconds)
    {
        modified_since_ = true;
        modified_time_ = seconds;
    }

    void http_request_simple::set_range(int64_t from, int64_t to)
    {
        range_from_ = from;
        range_to_ = to;
    }

    QString http_request_simple::get_post_parameters() const
    {
        QString out;
        const bool several = post_parameters_.size() > 1;
        for (const auto& [name, value] : post_parameters_) {
            out += name;
            if (several || !value.isEmpty())
                out += QLatin1Char('=') + value;
            out += QLatin1Char('&');
        }
        if (!out.isEmpty())
            out.chop(1);
        return out;
    }

    QString http_request_simple::get_normalized_url() const
    {
        if (!log_name_.isEmpty())
            return log_name_;
        QString name = url_.left(url_.indexOf(QLatin1Char('?')) < 0 ? url_.size() : url_.indexOf(QLatin1Char('?')));
        for (auto& c : name) {
            const char16_t u = c.unicode();
            const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
            if (!keep)
                c = QLatin1Char('_');
        }
        return name;
    }

    bool http_request_simple::refuse_long_get(request_method method, const char* form)
    {
        if (method != request_method::get)
            return false;
        const uint32_t limit = kappellib::get_uint("max_get_url_length", 3500);
        if (uint32_t(url_.size()) <= limit)
            return false;
        qCritical().noquote() << QStringLiteral("%1: too long url %2 > %3 [GET %4]").arg(QLatin1String(form)).arg(url_.size()).arg(limit).arg(log_name_);
        response_code_ = 414;
        return true;
    }

    std::shared_ptr<curl_context> http_request_simple::make_context(request_method method, bool synchronous)
    {
        auto context = std::make_shared<curl_context>(output_, stop_function_, progress_function_, keep_alive_);
        context->init(connect_timeout_, timeout_, user_agent_.toStdString());

        if (!skip_gost_proxy_ && g_core) {
            const auto gost = g_core->get_gost_proxy_state();
            if (gost.running && (is_gost_proxy_forced() || !gost.hosts.isEmpty()))
                context->set_gost_proxy(true, gost.port, gost.root_certificate);
        }

        context->set_compression(compression_);
        context->set_gzip_only(gzip_only_);
        context->set_fresh_connect(synchronous && fresh_connect_);
        context->set_normalized_url(get_normalized_url());

        if (method == request_method::post) {
            if (raw_body_ && raw_body_size_ != 0) {
                context->set_post_data(raw_body_, raw_body_size_, copy_body_);
            } else {
                const std::string joined = get_post_parameters().toStdString();
                if (!joined.empty())
                    context->set_post_data(joined.data(), int64_t(joined.size()), true);
            }
            context->set_post_form_fields(form_fields_);
            context->set_post_form_files(form_files_);
            context->set_post_form_buffers(form_buffers_);
            if (post_form_)
                context->set_multipart();
            else
                context->set_post();
        } else if (method == request_method::del) {
            context->set_delete();
        }

        if (modified_since_)
            context->set_modified_time(modified_time_);
        if (range_from_ >= 0 && range_to_ > 0)
            context->set_range(range_from_, range_to_);
        context->set_log_post_data(log_post_data_);
        for (const auto& line : custom_headers_)
            context->set_custom_header_param(line.toStdString());
        context->set_url(url_);
        context->set_request_id(request_id_);
        context->set_replace_log_function(replace_log_function_);
        context->set_priority(priority_);
        context->set_id(id_);
        context->set_max_response_size(max_response_size_);
        return context;
    }

    curl_easy::completion_code http_request_simple::send_request(request_method method, double& total_time)
    {
        if (refuse_long_get(method, "send_request"))
            return curl_easy::failed;
        const auto context = make_context(method, true);
        const auto code = context->execute_request();
        gost_handshake_failed_ = context->is_gost_handshake_failed();
        response_too_large_ = context->is_too_large();
        if (code == curl_easy::success) {
            response_code_ = context->get_response_code();
            header_ = context->get_header();
            content_class_ = context->get_content_type();
            total_time = context->get_total_time();
        } else {
            total_time = 0;
        }
        return code;
    }

    void http_request_simple::send_request_async(request_method method, curl_easy::completion_function completion)
    {
        if (refuse_long_get(method, "send_request_async")) {
            if (completion)
                completion(curl_easy::success);
            return;
        }
        const auto context = make_context(method, false);
        // The caller keeps this object alive until its completion has run.
        context->execute_request_async([this, context, completion = std::move(completion)](curl_easy::completion_code code) {
            response_code_ = context->get_response_code();
            if (code == curl_easy::success) {
                header_ = context->get_header();
                content_class_ = context->get_content_type();
            }
            gost_handshake_failed_ = context->is_gost_handshake_failed();
            response_too_large_ = context->is_too_large();
            if (completion)
                completion(code);
        });
    }

    curl_easy::completion_code http_request_simple::post()
    {
        double unused = 0;
        return send_request(request_method::post, unused);
    }

    curl_easy::completion_code http_request_simple::get()
    {
        double unused = 0;
        return send_request(request_method::get, unused);
    }

    curl_easy::completion_code http_request_simple::get(double& total_time)
    {
        return send_request(request_method::get, total_time);
    }

    curl_easy::completion_code http_request_simple::delete_request()
    {
        double unused = 0;
        return send_request(request_method::del, unused);
    }

    void http_request_simple::post_async(curl_easy::completion_function completion)
    {
        send_request_async(request_method::post, std::move(completion));
    }

    void http_request_simple::get_async(curl_easy::completion_function completion)
    {
        send_request_async(request_method::get, std::move(completion));
    }

    void http_request_simple::delete_async(curl_easy::completion_function completion)
    {
        send_request_async(request_method::del, std::move(completion));
    }

    namespace tools
    {
        std::string get_header_value(const std::shared_ptr<binary_stream>& header, std::string_view name)
        {
            if (!header || name.empty())
                return {};
            const int64_t size = header->available();
            const std::string bytes = size > 0 ? std::string(header->read_available(), size_t(size)) : std::string();
            header->reset_out();
            if (bytes.empty())
                return {};
            const auto lower = [](unsigned char c) { return char(std::tolower(c)); };
            for (size_t pos = 0; pos + name.size() <= bytes.size(); ++pos) {
                bool match = true;
                for (size_t i = 0; i < name.size() && match; ++i)
                    match = lower(bytes[pos + i]) == lower(name[i]);
                if (!match || bytes.compare(pos + name.size(), 2, ": ") != 0)
                    continue;
                const size_t start = pos + name.size() + 2;
                const size_t end = bytes.find("\r\n", start);
                return bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
            }
            return {};
        }
    }
}
