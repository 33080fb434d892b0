#pragma once

// Small HTTP servers for tests, on 127.0.0.1 and a port chosen by the system:
// - test_http_server answers HTTP/1.1 and, over TLS with ALPN, HTTP/2; every request goes to a
//   handler that returns the answer, which can be delayed, withheld or replaced by dropping the
//   connection;
// - test_connect_proxy is an HTTP proxy that tunnels CONNECT requests and forwards plain
//   requests, and records what went through it.
// Both run on a thread of their own; handlers run on that thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support
{
    using header_list = std::vector<std::pair<std::string, std::string>>;

    struct http_request
    {
        std::string method;
        std::string target; // path and query as sent
        std::string authority;
        int version = 1; // 1: HTTP/1.x, 2: HTTP/2
        header_list headers; // names in lower case, in arrival order
        std::string body;

        // The first value of a header (name compared without case), empty when absent.
        std::string header(std::string_view name) const;
        bool has_header(std::string_view name) const;
        std::string path() const; // target without the query
    };

    struct http_response
    {
        int status = 200;
        header_list headers;
        std::string body;
        std::chrono::milliseconds delay{0}; // answer this much later
        bool drop = false; // close the connection instead of answering
        bool withhold = false; // never answer; the connection stays open

        static http_response text(int status, std::string body, std::string content_type = "text/plain");
    };

    using http_handler = std::function<http_response(const http_request&)>;

    class test_http_server
    {
    public:
        struct options
        {
            bool tls = false;
            std::string cert_file;
            std::string key_file;
            bool http2 = true; // offer "h2" in ALPN (TLS only)
        };

        test_http_server(options opts, http_handler handler);
        ~test_http_server();
        test_http_server(const test_http_server&) = delete;
        test_http_server& operator=(const test_http_server&) = delete;

        void start(); // throws std::runtime_error when it cannot listen
        void stop();

        uint16_t port() const;
        // "https://localhost:<port>" with TLS (the test certificates name localhost),
        // "http://127.0.0.1:<port>" without.
        std::string base_url() const;

        std::vector<http_request> requests() const;
        size_t request_count() const;
        size_t connection_count() const; // connections accepted so far
        void set_handler(http_handler handler);

        // Closes every open connection at once (the next poll of the server thread).
        void drop_connections();

    private:
        struct impl;
        std::unique_ptr<impl> impl_;
    };

    class test_connect_proxy
    {
    public:
        test_connect_proxy();
        ~test_connect_proxy();
        test_connect_proxy(const test_connect_proxy&) = delete;
        test_connect_proxy& operator=(const test_connect_proxy&) = delete;

        void start();
        void stop();
        uint16_t port() const;

        // The head of every request the proxy received ("CONNECT host:port HTTP/1.1" and the
        // header lines), in order.
        std::vector<std::string> request_heads() const;

        // Answer every request with "407 Proxy Authentication Required" unless its
        // Proxy-Authorization header equals this value ("Basic ...").
        void require_authorization(std::string header_value);

    private:
        struct impl;
        std::unique_ptr<impl> impl_;
    };
}
