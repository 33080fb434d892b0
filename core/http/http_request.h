#pragma once

// The one object through which the core sends an HTTP request: the caller fills in the URL,
// header lines, a body and options and sends it synchronously or asynchronously; afterwards it
// reads the status, the body, the received header lines and the content class.

#include "core/http/curl_context.h"
#include "core/tools/compression.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace core
{
    enum class request_method : int32_t
    {
        post = 0,
        get = 1,
        del = 2,
    };

    class http_request_simple
    {
    public:
        http_request_simple(QString user_agent, int32_t priority, stop_function stop = {}, progress_function progress = {});
        virtual ~http_request_simple();

        void set_url(const QString& url);
        void set_output_stream(std::shared_ptr<tools::stream> output) { output_ = std::move(output); }
        void set_custom_header(const QString& line) { custom_headers_.push_back(line); }
        void set_keep_alive();
        void set_etag(const QString& tag);
        void set_post_parameter(const QString& name, const QString& value) { post_parameters_[name] = value; }
        void set_post_form_parameter(const QString& name, const QString& value) { form_fields_[name] = value; }
        void add_post_form_file_path(const QString& name, const QString& path) { form_files_.emplace(name, path); }
        void add_post_form_file(const QString& name, const QString& path);
        void add_post_form_buffer(const QString& name, tools::binary_stream&& buffer);
        void set_post_data(const char* data, int32_t size, bool copy);
        void set_post_data(const QString& text);
        void set_post_form(bool post_form) { post_form_ = post_form; }
        void set_log_post_data(bool log) { log_post_data_ = log; }
        void set_gzip_only(bool gzip_only) { gzip_only_ = gzip_only; }
        void set_fresh_connect(bool fresh) { fresh_connect_ = fresh; }
        void set_skip_gost_proxy(bool skip) { skip_gost_proxy_ = skip; }
        void set_compression_auto();
        void set_compression(int32_t compression) { compression_ = compression; }
        void set_replace_log_function(replace_log_function f) { replace_log_function_ = std::move(f); }
        void set_modified_time(int64_t seconds);
        void set_range(int64_t from, int64_t to);
        void set_normalized_url(const QString& name) { log_name_ = name; }
        void set_request_id(const QString& id) { request_id_ = id; }
        void set_connect_timeout(int64_t ms) { connect_timeout_ = ms; }
        void set_timeout(int64_t ms) { timeout_ = ms; }
        void set_id(int64_t id) { id_ = id; }
        // The cap on the decoded answer; over it the transfer fails.
        void set_max_response_size(int64_t bytes) { max_response_size_ = bytes; }

        uint32_t get_response_code() const { return response_code_; }
        std::shared_ptr<tools::stream> get_response() const { return output_; }
        std::shared_ptr<tools::binary_stream> get_header() const { return header_; }
        QString get_url() const { return url_; }
        int32_t get_content_type() const { return content_class_; }
        bool is_compressed() const { return compression_ != 0; }
        bool is_gost_handshake_failed() const { return gost_handshake_failed_; }
        // The last send failed because its decoded answer passed the cap.
        bool is_response_too_large() const { return response_too_large_; }
        QString get_post_parameters() const;
        QString get_normalized_url() const;

        curl_easy::completion_code post();
        curl_easy::completion_code get();
        curl_easy::completion_code get(double& total_time);
        curl_easy::completion_code delete_request();
        void post_async(curl_easy::completion_function completion);
        void get_async(curl_easy::completion_function completion);
        void delete_async(curl_easy::completion_function completion);

    private:
        curl_easy::completion_code send_request(request_method method, double& total_time);
        void send_request_async(request_method method, curl_easy::completion_function completion);
        // Refuses a GET whose URL is longer than the remote limit; true when refused.
        bool refuse_long_get(request_method method, const char* form);
        std::shared_ptr<curl_context> make_context(request_method method, bool synchronous);

        stop_function stop_function_;
        progress_function progress_function_;
        replace_log_function replace_log_function_;
        std::string body_text_;
        std::map<QString, QString> post_parameters_;
        form_fields form_fields_;
        form_files form_files_;
        form_buffers form_buffers_;
        QString url_;
        QString log_name_;
        std::list<QString> custom_headers_;
        QString request_id_;
        uint32_t response_code_ = 0;
        std::shared_ptr<tools::stream> output_;
        std::shared_ptr<tools::binary_stream> header_;
        int32_t content_class_ = 0;
        bool modified_since_ = false;
        int64_t modified_time_ = 0;
        int64_t connect_timeout_ = 0;
        int64_t timeout_ = 0;
        int64_t range_from_ = -1;
        int64_t range_to_ = -1;
        bool post_form_ = false;
        bool log_post_data_ = true;
        bool keep_alive_ = false;
        int32_t priority_ = 0;
        QString user_agent_;
        const char* raw_body_ = nullptr;
        int32_t raw_body_size_ = 0;
        bool copy_body_ = false;
        int64_t id_ = -1;
        bool gzip_only_ = false;
        bool fresh_connect_ = false;
        int32_t compression_ = 0;
        bool skip_gost_proxy_ = false;
        bool gost_handshake_failed_ = false;
        int64_t max_response_size_ = tools::max_decompressed_size;
        bool response_too_large_ = false;
    };

    namespace tools
    {
        // The value of a received header (name compared without case, followed by ": "), up to
        // its line end; the first one found wins.
        std::string get_header_value(const std::shared_ptr<binary_stream>& header, std::string_view name);
    }
}
