#pragma once

// The base of every server request: it creates the transport request, signs it with the
// account's session id and access token, gives it a request id, lets the derived class write
// URL, query and body, sends it, turns the transport result and the HTTP status into one
// internal error code, recognises an expired access token and unwraps the reply envelope
// {"response":{"statusCode","statusText","statusDetailCode","data"}} for the derived class.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

#include "core/async_task.h"
#include "core/masking/log_replace_functor.h"
#include "core/wim/retry_policy.h"

namespace core
{
    class http_request_simple;

    namespace tools
    {
        class binary_stream;
    }
}

namespace core::wim
{
    // The result of every request operation and of the send queue.
    enum wim_protocol_internal_error : int32_t
    {
        wpie_success = 0,
        wpie_invalid_request = 1,
        wpie_network_error = 2,
        wpie_http_error = 3,
        wpie_http_empty_response = 4,
        wpie_http_parse_response = 5,
        wpie_wrong_login = 6,
        wpie_login_timeout = 7,
        wpie_login_unknown_error = 8,
        wpie_start_session_wrong_credentials = 9,
        wpie_start_session_invalid_request = 10,
        wpie_start_session_request_timeout = 11,
        wpie_start_session_rate_limit = 13,
        wpie_start_session_unknown_error = 14,
        wpie_reply_not_json = 15,
        wpie_request_cancelled = 16,
        wpie_error_too_fast_sending = 17,
        wpie_error_not_found = 18,
        wpie_postponed = 19,
        wpie_phone_validation_refused = 22,
        wpie_phone_not_verified = 23,
        wpie_phone_number_rejected = 24,
        wpie_error_message_unknown = 20,
        wpie_error_request_error = 31,
        wpie_wrong_login_second_factor = 38,
        wpie_phone_validation_status_471 = 34,
        wpie_server_error = 39,
        wpie_network_timeout = 44,
        wpie_error_access_denied = 45,
        wpie_error_request_invalid = 50,
        wpie_error_server_internal = 51,
        wpie_error_api_version_mismatch = 54,
        wpie_send_error_606 = 56,
        wpie_send_error_603 = 57,
        wpie_error_http_status_unexpected = 60,
        wpie_error_unknown_status = 61,
        wpie_client_http_error = 400,
        wpie_error_internal_server = 500,
        wpie_error_need_relogin = 1000,
        wpie_invalid_access_token = 1002,
        wpie_invalid_refresh_token = 1003,
        wpie_send_status_40010 = 1004,
        wpie_send_status_40011 = 1005,
        wpie_federation_not_allowed = 10026,
        wpie_federation_sender_not_allowed = 10027,
        wpie_federation_receiver_not_allowed = 10028,
        wpie_federation_internal_error = 10029,
        wpie_federation_unavailable = 10030,
        wpie_federation_timeout = 10031,
        wpie_send_error_421 = 10100,
        wpie_send_error_422 = 10101,
        wpie_send_forbidden = 10401,
    };

    // Transport failures (2, 44): the attempt is given back and the request can go again later.
    bool is_network_error(int32_t error);
    // Failures after which a resendable request is kept and sent again.
    bool is_resendable_error(int32_t error);

    // The account's session and authorisation values at the moment a request was made; every
    // request keeps its own copy, so it never reads the session engine while it runs.
    struct wim_packet_params
    {
        // True once the session that made these values has ended; the transport abandons the
        // requests of an ended session.
        std::function<bool()> stop_handler;
        QString a_token;
        QString dev_id;
        QString aimsid;
        // Local clock minus server clock, seconds.
        int64_t time_offset = 0;
        QString aimid;
        // Logs message contents in full ("dev/packets_verbose_log").
        bool full_log = false;
        QString locale;
        // The authentication service and its silent sign-in are on.
        bool is_silent_auth = false;
        std::optional<QString> plexa_login;
        std::optional<QString> plexa_access_token;
        std::optional<QString> plexa_refresh_token;
        std::optional<QString> plexa_token_type;
        std::optional<QString> access_token;
        std::optional<QString> refresh_token;
        std::optional<QString> token_type;
    };

    class wim_packet : public async_task, public std::enable_shared_from_this<wim_packet>
    {
    public:
        // Which token pair a request authenticates with; also the pair refreshed after 1002.
        enum class auth_token_t : int32_t
        {
            superapp = 0,
            messenger = 1,
        };

        explicit wim_packet(wim_packet_params params, retry_policy policy = configured_policy());
        ~wim_packet() override;

        wim_packet(const wim_packet&) = delete;
        wim_packet& operator=(const wim_packet&) = delete;

        // One whole exchange, on a worker of the send queue: transport request, headers, request
        // id, build, send, expired-token test, reply envelope.
        int32_t execute() override;

        virtual int32_t build_request(const std::shared_ptr<http_request_simple>& request);
        virtual int32_t execute_request(const std::shared_ptr<http_request_simple>& request);
        // The same exchange on the transport's thread; the completion is not called once the
        // request is gone. No expired-token test and no reply reading.
        virtual void execute_request_async(const std::shared_ptr<http_request_simple>& request,
                                           std::function<void(int32_t)> completion);
        virtual int32_t parse_reply(tools::binary_stream& reply);
        virtual int32_t parse_results(const rapidjson::Value& data);
        virtual void parse_error_data(const rapidjson::Value& data);
        virtual bool is_status_success() const;
        virtual int32_t on_empty_data();
        virtual int32_t on_status_error();
        virtual int32_t on_http_client_error();
        virtual bool is_valid() const;
        virtual auth_token_t get_auth_token_type() const;
        // The method's name: in the send queue's bookkeeping and in logs.
        virtual std::string_view get_method() const = 0;
        virtual int32_t get_min_api_version() const = 0;
        // Lower is more urgent; below 3 the request goes to the send queue's low line.
        virtual int32_t get_priority() const;
        virtual bool is_post() const;
        virtual std::shared_ptr<tools::binary_stream> get_raw_reply() const;
        virtual bool is_resendable() const;

        static std::string url_encode(std::string_view text);
        static std::string url_encode(const QString& text);
        static std::string url_encode(const char* text) { return url_encode(std::string_view(text)); }
        static std::string url_encode(const std::string& text) { return url_encode(std::string_view(text)); }

        // Transport completion code -> 0, 44 for a time-out, 2 for any other failure.
        static int32_t map_transport_error(int32_t completion_code);

        const wim_packet_params& get_params() const { return params_; }
        void set_params(wim_packet_params params) { params_ = std::move(params); }

        int32_t get_attempt_count() const { return attempt_count_; }
        bool can_retry() const;
        void decrement_attempt_count();

        const retry_policy& get_retry_policy() const { return retry_policy_; }
        int32_t get_retry_timeout() const { return retry_timeout_; }
        int32_t next_retry_timeout();

        const QByteArray& get_raw_body() const { return raw_body_; }
        void set_raw_body(const char* data, int64_t size);

        // The entity tag of the last reply's headers, lower-cased; empty when none.
        QString get_etag() const;

        // "%1 %2" of the token pair the request authenticates with; empty without a token.
        QString get_auth_header_value() const;
        void add_auth_headers(http_request_simple& request) const;

        bool is_api_version_supported() const;
        bool is_stopped() const;

        int32_t get_status_code() const { return status_code_; }
        int32_t get_status_detail_code() const { return status_detail_code_; }
        const QString& get_status_text() const { return status_text_; }
        int32_t get_http_code() const { return http_code_; }
        const QString& get_request_url() const { return request_url_; }
        const QString& get_reply_headers() const { return reply_headers_; }

    protected:
        // True (and status code 40107) when the reply says the access token has expired; the
        // reply is kept in the raw body and the stream is left unread.
        bool is_access_token_expired(tools::binary_stream& reply);

        // The send steps shared by the derived bases: remembers the URL, sends, keeps the HTTP
        // code and the reply headers. 0 for a completed transfer, else 44 or 2.
        int32_t send(http_request_simple& request, bool post);
        // The same for requests that accept HTTP 200 only: any other status gives 3.
        int32_t send_expecting_ok(http_request_simple& request, bool post);
        void store_reply_info(const http_request_simple& request);
        // The asynchronous send shared by the bases: `method` is 0 POST, 1 GET, 2 DELETE; on the
        // transport's thread, while the request still exists, a transfer failure gives 44 or 2
        // and a completed transfer the code `map_status` gives for its HTTP status.
        void send_async(const std::shared_ptr<http_request_simple>& request, int32_t method,
                        std::function<int32_t(int32_t http_code)> map_status, std::function<void(int32_t)> completion);
        // Moves the unread bytes of the reply into the raw body.
        void take_raw_body(tools::binary_stream& reply);
        // Takes the reply into the raw body and parses it; true when it is a JSON object.
        bool read_reply_object(tools::binary_stream& reply, rapidjson::Document& doc);
        // The {"code", "reason"} status of the JSON-API and authentication-service replies into
        // the status code and text; false unless it is an object with an unsigned 32-bit code.
        bool read_api_status(const rapidjson::Value& status);

        // The classic query's start: the service address with its path, "?f=json" and the
        // encoded session id.
        std::string classic_url(std::string_view path) const;
        // A masking functor with the session id registered, to be extended and installed.
        log_replace_functor make_log_masking() const;
        static void install_log_masking(http_request_simple& request, log_replace_functor masking);

        void set_status_code(int32_t code) { status_code_ = code; }
        void set_status_text(QString text) { status_text_ = std::move(text); }
        void set_http_code(int32_t code) { http_code_ = code; }
        void set_request_url(QString url) { request_url_ = std::move(url); }

    private:
        QByteArray raw_body_;
        QString reply_headers_;
        int32_t status_code_ = -1;
        int32_t status_detail_code_ = -1;
        QString status_text_;
        QString request_url_;
        int32_t http_code_ = -1;
        int32_t attempt_count_ = 0;
        retry_policy retry_policy_;
        int32_t retry_timeout_ = 0;
        wim_packet_params params_;
    };

}
