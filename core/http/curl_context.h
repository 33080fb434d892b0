#pragma once

// One send's complete state (the options copied from the request object, the transfer handle's
// set-up, the two transfer logs and the results), and the task that a transfer engine queues.

#include "core/proxy/proxy_settings.h"
#include "core/tools/binary_stream.h"

#include <QtNetwork/QSslCertificate>

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace core
{
    namespace curl_easy
    {
        enum completion_code : int32_t
        {
            success = 0, // the transfer finished without a transfer-library error (any HTTP status)
            cancelled = 1,
            failed = 2,
            resolve_failed = 3,
        };

        using completion_function = std::function<void(completion_code)>;
    }

    using stop_function = std::function<bool()>;
    using progress_function = std::function<void(int64_t total, int64_t now, int32_t percent)>;
    using replace_log_function = std::function<void(tools::binary_stream&)>;

    using form_fields = std::map<QString, QString>;
    using form_files = std::multimap<QString, QString>;
    using form_buffers = std::multimap<QString, std::pair<QString, tools::binary_stream>>;

    // Content class of a response.
    enum content_class : int32_t
    {
        content_none = 0,
        content_html = 1,
        content_json = 2,
        content_image = 3,
        content_binary = 4,
        content_other = 5,
    };

    class curl_context : public std::enable_shared_from_this<curl_context>
    {
    public:
        curl_context(std::shared_ptr<tools::stream> output, stop_function stop, progress_function progress, bool keep_alive);
        ~curl_context();
        curl_context(const curl_context&) = delete;
        curl_context& operator=(const curl_context&) = delete;

        // Stores the time-outs and the user agent, copies the proxy settings in force and the
        // names of the current zstd dictionaries.
        bool init(int64_t connect_timeout_ms, int64_t timeout_ms, std::string user_agent);

        void set_gost_proxy(bool via_gost_proxy, int32_t port, const QSslCertificate& root_certificate);
        void set_compression(int32_t compression) { compression_ = compression; }
        void set_gzip_only(bool gzip_only) { gzip_only_ = gzip_only; }
        void set_fresh_connect(bool fresh) { fresh_connect_ = fresh; }
        void set_normalized_url(const QString& name) { log_name_ = name; }
        // The body (compressed when a compression is set; a compressed body is owned).
        void set_post_data(const char* data, int64_t size, bool copy);
        void set_post_data(const std::string& text);
        void set_post_form_fields(const form_fields& fields) { form_fields_ = fields; }
        void set_post_form_files(const form_files& files) { form_files_ = files; }
        void set_post_form_buffers(const form_buffers& buffers) { form_buffers_ = buffers; }
        void set_post() { post_ = true; }
        void set_delete() { delete_ = true; }
        void set_multipart() { multipart_ = true; }
        void set_modified_time(int64_t seconds) { modified_time_ = seconds; }
        void set_range(int64_t from, int64_t to)
        {
            range_from_ = from;
            range_to_ = to;
        }
        void set_log_post_data(bool log) { log_post_data_ = log; }
        void set_custom_header_param(const std::string& line);
        void set_url(const QString& url) { url_ = url.toStdString(); }
        void set_request_id(const QString& id);
        void set_replace_log_function(replace_log_function f) { replace_log_function_ = std::move(f); }
        void set_priority(int32_t priority) { priority_ = priority; }
        void set_id(int64_t id) { id_ = id; }
        // The cap on the decoded answer (0: none); over it the transfer fails.
        void set_max_response_size(int64_t bytes) { max_response_size_ = bytes; }

        curl_easy::completion_code execute_request();
        void execute_request_async(curl_easy::completion_function completion);
        // Requests to the main service host run on the multi engine over HTTP/2.
        bool use_multi() const;

        // The work on a libcurl handle.
        bool init_handler(CURL* handle);
        CURLcode execute_handler(CURL* handle);
        CURLMcode execute_handler_multi(CURLM* multi, CURL* handle);
        void load_info(CURL* handle);
        void decode_response();
        void write_log(CURLcode result);
        // The transfer's result once the answer has been decoded: an answer over its cap makes
        // a transfer that went well fail.
        CURLcode final_result(CURLcode result) const;

        uint32_t get_response_code() const { return uint32_t(response_code_); }
        double get_total_time() const { return total_time_; }
        std::shared_ptr<tools::binary_stream> get_header() const { return header_; }
        int32_t get_content_type() const { return content_class_; }
        bool is_gost_handshake_failed() const { return gost_handshake_failed_; }
        bool is_resolve_failed() const { return resolve_failed_; }
        bool is_too_large() const { return too_large_; }
        int64_t get_id() const { return id_; }
        int32_t get_priority() const { return priority_; }
        QString get_normalized_url() const { return log_name_; }
        bool is_stopped() const;

        // The transfer log as it stands (for tests and diagnostics).
        std::string transfer_log_text() const;
        std::string verbose_log_text() const;

    private:
        static size_t write_callback(char* data, size_t size, size_t count, void* context);
        static size_t header_callback(char* data, size_t size, size_t count, void* context);
        static int progress_callback(void* context, curl_off_t download_total, curl_off_t download_now, curl_off_t, curl_off_t);
        static int debug_callback(CURL*, curl_infotype type, char* data, size_t size, void* context);
        // What every logged debug text goes through: the failure flags, then the verbose log.
        void common_debug_step(std::string_view text);

        // Appends to a log while both logs stay within their common limit.
        void append_limited(tools::binary_stream& log, const char* data, size_t size);
        void append_limited(tools::binary_stream& log, const std::string& text) { append_limited(log, text.data(), text.size()); }
        bool decompress_sent(const char* data, size_t size, tools::binary_stream& out) const;
        void add_header_line(const std::string& line);
        bool hidden_content() const;
        // The session-id header, a token or cookie header, or a body or form with a session id,
        // password or token: such a request follows redirects only within its own origin.
        bool carries_credentials() const;
        static bool holds_secret_parameter(std::string_view body);
        // False when the redirect that a received Location line asks for may not be followed.
        bool redirect_allowed(const QString& location) const;
        std::string rewritten_url() const;

        stop_function stop_function_;
        progress_function progress_function_;
        replace_log_function replace_log_function_;
        std::shared_ptr<tools::stream> output_;
        std::shared_ptr<tools::binary_stream> header_;
        std::shared_ptr<tools::binary_stream> transfer_log_;
        std::shared_ptr<tools::binary_stream> verbose_log_;
        int32_t last_percent_ = 0;
        std::string url_;
        std::string effective_url_; // after the address rewriting
        QString log_name_;
        std::string user_agent_;
        int64_t connect_timeout_ = 0;
        int64_t timeout_ = 0;
        proxy_settings proxy_settings_;
        int32_t priority_ = 100;
        bool via_gost_proxy_ = false;
        int32_t gost_proxy_port_ = 0;
        QSslCertificate gost_root_certificate_;
        bool gost_handshake_failed_ = false;
        bool log_post_data_ = true;
        bool keep_alive_ = false;
        bool post_ = false;
        bool delete_ = false;
        bool multipart_ = false;
        std::string request_id_;
        curl_slist* header_list_ = nullptr;
        curl_slist* resolve_list_ = nullptr;
        curl_mime* form_ = nullptr;
        long response_code_ = 0;
        double total_time_ = 0;
        int64_t range_from_ = -1;
        int64_t range_to_ = -1;
        form_fields form_fields_;
        form_files form_files_;
        form_buffers form_buffers_;
        const char* body_ = nullptr;
        int64_t body_size_ = 0;
        std::string owned_body_;
        int64_t modified_time_ = -1;
        int64_t id_ = -1;
        bool log_truncated_ = false;
        char error_buffer_[CURL_ERROR_SIZE] = {};
        int32_t compression_ = 0;
        int64_t start_time_ = 0;
        std::string request_dict_;
        std::string response_dict_;
        bool gzip_only_ = false;
        bool resolve_failed_ = false;
        bool fresh_connect_ = false;
        int32_t content_class_ = content_none;
        bool domain_replaced_ = false;
        CURL* handle_ = nullptr; // during the transfer
        bool credentials_ = false;
        bool body_credentials_ = false; // found in the body before its compression
        int32_t header_status_ = 0; // of the answer whose header lines arrive
        int64_t max_response_size_ = 0;
        int64_t received_ = 0; // decoded answer bytes of this transfer
        bool too_large_ = false;
    };

    // The unit a transfer engine queues: a weak reference to one context and the way its result
    // is delivered (a promise, or a completion function).
    class curl_task
    {
    public:
        curl_task(std::weak_ptr<curl_context> context, std::promise<curl_easy::completion_code> promise);
        curl_task(std::weak_ptr<curl_context> context, curl_easy::completion_function completion);
        ~curl_task();

        int64_t get_id() const;
        int32_t get_priority() const;
        QString get_log_name() const;
        bool is_stopped() const;

        void cancel();
        void execute(CURL* handle);
        std::pair<CURL*, CURLcode> prepare_multi();
        int add_to_multi(CURLM* multi, CURL* handle);
        void finish_multi(CURLM* multi, CURL* handle, CURLcode result);

        static curl_easy::completion_code map_result(CURLcode result, bool resolve_failed);

    private:
        void complete(curl_easy::completion_code code);

        std::weak_ptr<curl_context> context_;
        curl_easy::completion_function completion_;
        std::promise<curl_easy::completion_code> promise_;
        bool async_ = false;
        bool completed_ = false;
    };
}
