#include "testing/http/test_http_server.h"

#include <nghttp2/nghttp2.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support
{
    namespace
    {
        using clock_type = std::chrono::steady_clock;

        std::string lower(std::string_view s)
        {
            std::string out(s);
            std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return out;
        }

        bool iequals(std::string_view a, std::string_view b)
        {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
                       return std::tolower(x) == std::tolower(y);
                   });
        }

        std::string trim(std::string_view s)
        {
            size_t b = 0, e = s.size();
            while (b < e && (s[b] == ' ' || s[b] == '\t'))
                ++b;
            while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
                --e;
            return std::string(s.substr(b, e - b));
        }

        void set_nonblocking(int fd)
        {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        }

        int listen_loopback(uint16_t& port)
        {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                throw std::runtime_error("socket failed");
            int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = 0;
            if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 256) != 0) {
                ::close(fd);
                throw std::runtime_error("bind/listen failed");
            }
            socklen_t len = sizeof(addr);
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
            port = ntohs(addr.sin_port);
            set_nonblocking(fd);
            return fd;
        }

        const char* reason_phrase(int status)
        {
            switch (status) {
            case 100: return "Continue";
            case 200: return "OK";
            case 204: return "No Content";
            case 206: return "Partial Content";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 304: return "Not Modified";
            case 400: return "Bad Request";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 407: return "Proxy Authentication Required";
            case 414: return "URI Too Long";
            case 500: return "Internal Server Error";
            case 501: return "Not Implemented";
            case 502: return "Bad Gateway";
            default: return "Status";
            }
        }

        // A self-pipe that ends a poll from another thread.
        struct wake_pipe
        {
            int fds[2] = {-1, -1};
            wake_pipe()
            {
                if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
                    throw std::runtime_error("pipe failed");
            }
            ~wake_pipe()
            {
                ::close(fds[0]);
                ::close(fds[1]);
            }
            void wake() const
            {
                const char c = 1;
                [[maybe_unused]] auto r = ::write(fds[1], &c, 1);
            }
            void drain() const
            {
                char buf[64];
                while (::read(fds[0], buf, sizeof(buf)) > 0) {
                }
            }
        };
    }

    // The listening socket and the thread of one server.
    struct server_loop
    {
        int listener = -1;
        uint16_t port = 0;
        std::unique_ptr<wake_pipe> waker;
        std::atomic<bool> stopping{false};
        std::thread thread;

        void start(const std::function<void()>& body)
        {
            if (thread.joinable())
                return;
            listener = listen_loopback(port);
            waker = std::make_unique<wake_pipe>();
            stopping = false;
            thread = std::thread(body);
        }

        void stop()
        {
            if (!thread.joinable())
                return;
            stopping = true;
            waker->wake();
            thread.join();
            ::close(listener);
            listener = -1;
        }

        ~server_loop()
        {
            if (listener >= 0)
                ::close(listener);
        }
    };

    std::string http_request::header(std::string_view name) const
    {
        for (const auto& [k, v] : headers)
            if (iequals(k, name))
                return v;
        return {};
    }

    bool http_request::has_header(std::string_view name) const
    {
        for (const auto& h : headers)
            if (iequals(h.first, name))
                return true;
        return false;
    }

    std::string http_request::path() const
    {
        return target.substr(0, target.find('?'));
    }

    http_response http_response::text(int status, std::string body, std::string content_type)
    {
        http_response r;
        r.status = status;
        r.body = std::move(body);
        r.headers.emplace_back("content-type", std::move(content_type));
        return r;
    }

    // ------------------------------------------------------------------------------------------
    // test_http_server

    struct test_http_server::impl
    {
        struct h2_stream
        {
            http_request request;
            std::string out;
            size_t sent = 0;
        };

        struct connection
        {
            impl* owner = nullptr;
            uint64_t id = 0;
            int fd = -1;
            SSL* ssl = nullptr;
            bool handshaken = false;
            bool closing = false; // close once the output is written
            bool dead = false;
            std::string in;
            std::string out;
            // HTTP/1.1
            bool h1_busy = false; // a request is being answered; later ones wait
            bool continue_sent = false;
            // HTTP/2
            nghttp2_session* h2 = nullptr;
            std::map<int32_t, h2_stream> streams;

            ~connection()
            {
                if (h2)
                    nghttp2_session_del(h2);
                if (ssl)
                    SSL_free(ssl);
                if (fd >= 0)
                    ::close(fd);
            }
        };

        struct scheduled
        {
            clock_type::time_point due;
            uint64_t connection_id;
            int32_t stream_id; // 0 for HTTP/1.1
            http_response response;
            bool keep_alive;
        };

        options opts;
        http_handler handler;
        mutable std::mutex mutex; // guards handler, log
        std::vector<http_request> log;
        std::atomic<size_t> accepted{0};
        std::atomic<bool> drop_requested{false};

        SSL_CTX* ctx = nullptr;
        server_loop loop;

        std::list<std::unique_ptr<connection>> connections;
        std::vector<scheduled> timers;
        uint64_t next_id = 1;

        ~impl()
        {
            loop.stop();
            if (ctx)
                SSL_CTX_free(ctx);
        }

        connection* find(uint64_t id)
        {
            for (auto& c : connections)
                if (c->id == id && !c->dead)
                    return c.get();
            return nullptr;
        }

        static int alpn_select(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in, unsigned int inlen, void* arg)
        {
            auto* self = static_cast<impl*>(arg);
            static const unsigned char both[] = "\x02h2\x08http/1.1";
            static const unsigned char h1[] = "\x08http/1.1";
            const unsigned char* server = self->opts.http2 ? both : h1;
            const unsigned int server_len = self->opts.http2 ? sizeof(both) - 1 : sizeof(h1) - 1;
            if (SSL_select_next_proto(const_cast<unsigned char**>(out), outlen, server, server_len, in, inlen) != OPENSSL_NPN_NEGOTIATED)
                return SSL_TLSEXT_ERR_NOACK;
            return SSL_TLSEXT_ERR_OK;
        }

        void init_tls()
        {
            ctx = SSL_CTX_new(TLS_server_method());
            if (!ctx)
                throw std::runtime_error("SSL_CTX_new failed");
            SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
            SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
            if (SSL_CTX_use_certificate_chain_file(ctx, opts.cert_file.c_str()) != 1
                || SSL_CTX_use_PrivateKey_file(ctx, opts.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
                throw std::runtime_error("test_http_server: cannot load certificate or key");
            SSL_CTX_set_alpn_select_cb(ctx, &impl::alpn_select, this);
        }

        http_response call_handler(const http_request& request)
        {
            http_handler h;
            {
                std::lock_guard lock(mutex);
                log.push_back(request);
                h = handler;
            }
            if (!h)
                return http_response::text(404, "no handler");
            return h(request);
        }

        // ---------------- I/O

        void flush(connection& c)
        {
            while (!c.out.empty() && !c.dead) {
                ssize_t n;
                if (c.ssl) {
                    ERR_clear_error();
                    n = SSL_write(c.ssl, c.out.data(), int(c.out.size()));
                    if (n <= 0) {
                        const int err = SSL_get_error(c.ssl, int(n));
                        if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ)
                            return;
                        c.dead = true;
                        return;
                    }
                } else {
                    n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
                    if (n < 0) {
                        if (errno == EAGAIN || errno == EWOULDBLOCK)
                            return;
                        c.dead = true;
                        return;
                    }
                }
                c.out.erase(0, size_t(n));
            }
            if (c.out.empty() && c.closing)
                c.dead = true;
        }

        void on_readable(connection& c)
        {
            if (c.ssl && !c.handshaken) {
                ERR_clear_error();
                const int r = SSL_do_handshake(c.ssl);
                if (r != 1) {
                    const int err = SSL_get_error(c.ssl, r);
                    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
                        c.dead = true;
                    return;
                }
                c.handshaken = true;
                const unsigned char* proto = nullptr;
                unsigned int len = 0;
                SSL_get0_alpn_selected(c.ssl, &proto, &len);
                if (len == 2 && std::memcmp(proto, "h2", 2) == 0)
                    start_h2(c);
            }
            char buf[16384];
            for (;;) {
                ssize_t n;
                if (c.ssl) {
                    ERR_clear_error();
                    n = SSL_read(c.ssl, buf, sizeof(buf));
                    if (n <= 0) {
                        const int err = SSL_get_error(c.ssl, int(n));
                        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
                            c.dead = true;
                        break;
                    }
                } else {
                    n = ::recv(c.fd, buf, sizeof(buf), 0);
                    if (n == 0) {
                        c.dead = true;
                        break;
                    }
                    if (n < 0) {
                        if (errno != EAGAIN && errno != EWOULDBLOCK)
                            c.dead = true;
                        break;
                    }
                }
                if (c.h2) {
                    if (nghttp2_session_mem_recv(c.h2, reinterpret_cast<const uint8_t*>(buf), size_t(n)) < 0) {
                        c.dead = true;
                        return;
                    }
                } else {
                    c.in.append(buf, size_t(n));
                }
                if (c.dead)
                    return;
            }
            if (c.h2)
                h2_send(c);
            else
                h1_process(c);
        }

        // ---------------- HTTP/1.1

        void h1_process(connection& c)
        {
            while (!c.h1_busy && !c.dead && !c.closing) {
                const size_t head_end = c.in.find("\r\n\r\n");
                if (head_end == std::string::npos)
                    return;
                http_request req;
                req.version = 1;
                const std::string head = c.in.substr(0, head_end);
                size_t line_end = head.find("\r\n");
                const std::string request_line = head.substr(0, line_end);
                {
                    const size_t a = request_line.find(' ');
                    const size_t b = request_line.rfind(' ');
                    if (a == std::string::npos || b == a) {
                        c.out += "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                        c.closing = true;
                        return;
                    }
                    req.method = request_line.substr(0, a);
                    req.target = request_line.substr(a + 1, b - a - 1);
                }
                size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
                while (pos < head.size()) {
                    size_t e = head.find("\r\n", pos);
                    if (e == std::string::npos)
                        e = head.size();
                    const std::string line = head.substr(pos, e - pos);
                    const size_t colon = line.find(':');
                    if (colon != std::string::npos)
                        req.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
                    pos = e + 2;
                }
                req.authority = req.header("host");
                if (!req.header("transfer-encoding").empty()) {
                    c.out += "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    c.closing = true;
                    return;
                }
                const size_t length = size_t(std::strtoull(req.header("content-length").c_str(), nullptr, 10));
                if (c.in.size() < head_end + 4 + length) {
                    if (!c.continue_sent && iequals(req.header("expect"), "100-continue")) {
                        c.out += "HTTP/1.1 100 Continue\r\n\r\n";
                        c.continue_sent = true;
                    }
                    return;
                }
                req.body = c.in.substr(head_end + 4, length);
                c.in.erase(0, head_end + 4 + length);
                c.continue_sent = false;
                const bool keep_alive = !iequals(req.header("connection"), "close");
                c.h1_busy = true;
                respond(c, 0, call_handler(req), keep_alive);
            }
        }

        void h1_write(connection& c, const http_response& r, bool keep_alive)
        {
            std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason_phrase(r.status) + "\r\n";
            bool has_length = false;
            for (const auto& [k, v] : r.headers) {
                out += k + ": " + v + "\r\n";
                has_length = has_length || iequals(k, "content-length");
            }
            if (!has_length)
                out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
            if (!keep_alive)
                out += "Connection: close\r\n";
            out += "\r\n";
            out += r.body;
            c.out += out;
            c.h1_busy = false;
            if (!keep_alive)
                c.closing = true;
        }

        // ---------------- HTTP/2

        static ssize_t h2_read_body(nghttp2_session*, int32_t stream_id, uint8_t* buf, size_t length, uint32_t* flags, nghttp2_data_source*, void* user)
        {
            auto* c = static_cast<connection*>(user);
            auto it = c->streams.find(stream_id);
            if (it == c->streams.end())
                return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
            auto& s = it->second;
            const size_t n = std::min(length, s.out.size() - s.sent);
            std::memcpy(buf, s.out.data() + s.sent, n);
            s.sent += n;
            if (s.sent == s.out.size())
                *flags |= NGHTTP2_DATA_FLAG_EOF;
            return ssize_t(n);
        }

        static int h2_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user)
        {
            auto* c = static_cast<connection*>(user);
            if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST)
                c->streams[frame->hd.stream_id].request.version = 2;
            return 0;
        }

        static int h2_header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t namelen, const uint8_t* value, size_t valuelen, uint8_t, void* user)
        {
            auto* c = static_cast<connection*>(user);
            auto it = c->streams.find(frame->hd.stream_id);
            if (it == c->streams.end())
                return 0;
            auto& req = it->second.request;
            const std::string n(reinterpret_cast<const char*>(name), namelen);
            std::string v(reinterpret_cast<const char*>(value), valuelen);
            if (n == ":method")
                req.method = std::move(v);
            else if (n == ":path")
                req.target = std::move(v);
            else if (n == ":authority")
                req.authority = std::move(v);
            else if (!n.empty() && n[0] != ':')
                req.headers.emplace_back(n, std::move(v));
            return 0;
        }

        static int h2_data_chunk(nghttp2_session*, uint8_t, int32_t stream_id, const uint8_t* data, size_t len, void* user)
        {
            auto* c = static_cast<connection*>(user);
            auto it = c->streams.find(stream_id);
            if (it != c->streams.end())
                it->second.request.body.append(reinterpret_cast<const char*>(data), len);
            return 0;
        }

        static int h2_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user)
        {
            auto* c = static_cast<connection*>(user);
            if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
                auto it = c->streams.find(frame->hd.stream_id);
                if (it != c->streams.end())
                    c->owner->respond(*c, frame->hd.stream_id, c->owner->call_handler(it->second.request), true);
            }
            return 0;
        }

        static int h2_stream_close(nghttp2_session*, int32_t stream_id, uint32_t, void* user)
        {
            static_cast<connection*>(user)->streams.erase(stream_id);
            return 0;
        }

        void start_h2(connection& c)
        {
            nghttp2_session_callbacks* cbs = nullptr;
            nghttp2_session_callbacks_new(&cbs);
            nghttp2_session_callbacks_set_on_begin_headers_callback(cbs, &impl::h2_begin_headers);
            nghttp2_session_callbacks_set_on_header_callback(cbs, &impl::h2_header);
            nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, &impl::h2_data_chunk);
            nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, &impl::h2_frame_recv);
            nghttp2_session_callbacks_set_on_stream_close_callback(cbs, &impl::h2_stream_close);
            nghttp2_session_server_new(&c.h2, cbs, &c);
            nghttp2_session_callbacks_del(cbs);
            nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 1000}};
            nghttp2_submit_settings(c.h2, NGHTTP2_FLAG_NONE, settings, 1);
            h2_send(c);
        }

        void h2_send(connection& c)
        {
            for (;;) {
                const uint8_t* data = nullptr;
                const ssize_t n = nghttp2_session_mem_send(c.h2, &data);
                if (n < 0) {
                    c.dead = true;
                    return;
                }
                if (n == 0)
                    break;
                c.out.append(reinterpret_cast<const char*>(data), size_t(n));
            }
        }

        void h2_write(connection& c, int32_t stream_id, const http_response& r)
        {
            auto it = c.streams.find(stream_id);
            if (it == c.streams.end())
                return;
            it->second.out = r.body;
            std::vector<std::pair<std::string, std::string>> fields;
            fields.emplace_back(":status", std::to_string(r.status));
            bool has_length = false;
            for (const auto& [k, v] : r.headers) {
                fields.emplace_back(lower(k), v);
                has_length = has_length || iequals(k, "content-length");
            }
            if (!has_length)
                fields.emplace_back("content-length", std::to_string(r.body.size()));
            std::vector<nghttp2_nv> nva;
            for (auto& [k, v] : fields)
                nva.push_back({reinterpret_cast<uint8_t*>(k.data()), reinterpret_cast<uint8_t*>(v.data()), k.size(), v.size(), NGHTTP2_NV_FLAG_NONE});
            nghttp2_data_provider provider{};
            provider.read_callback = &impl::h2_read_body;
            // Only queued here: this may run inside an nghttp2 callback; the caller sends.
            nghttp2_submit_response(c.h2, stream_id, nva.data(), nva.size(), r.body.empty() ? nullptr : &provider);
        }

        // ---------------- answers

        void respond(connection& c, int32_t stream_id, http_response response, bool keep_alive)
        {
            if (response.withhold)
                return;
            if (response.delay.count() > 0 || response.drop) {
                const auto due = clock_type::now() + response.delay;
                timers.push_back({due, c.id, stream_id, std::move(response), keep_alive});
                return;
            }
            deliver(c, stream_id, response, keep_alive);
        }

        void deliver(connection& c, int32_t stream_id, const http_response& response, bool keep_alive)
        {
            if (response.drop) {
                c.dead = true;
                return;
            }
            if (c.h2)
                h2_write(c, stream_id, response);
            else
                h1_write(c, response, keep_alive);
        }

        void fire_timers()
        {
            const auto now = clock_type::now();
            std::vector<scheduled> due;
            for (auto it = timers.begin(); it != timers.end();) {
                if (it->due <= now) {
                    due.push_back(std::move(*it));
                    it = timers.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto& t : due) {
                if (auto* c = find(t.connection_id)) {
                    deliver(*c, t.stream_id, t.response, t.keep_alive);
                    if (c->h2 && !c->dead)
                        h2_send(*c);
                    else if (!c->dead)
                        h1_process(*c);
                    flush(*c);
                }
            }
        }

        int poll_timeout() const
        {
            if (timers.empty())
                return 200;
            auto next = timers.front().due;
            for (const auto& t : timers)
                next = std::min(next, t.due);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - clock_type::now()).count();
            return int(std::clamp<long long>(ms, 0, 200));
        }

        void accept_all()
        {
            for (;;) {
                const int fd = ::accept4(loop.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    return;
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                auto c = std::make_unique<connection>();
                c->owner = this;
                c->id = next_id++;
                c->fd = fd;
                if (ctx) {
                    c->ssl = SSL_new(ctx);
                    SSL_set_fd(c->ssl, fd);
                    SSL_set_accept_state(c->ssl);
                }
                ++accepted;
                connections.push_back(std::move(c));
            }
        }

        void run()
        {
            while (!loop.stopping) {
                std::vector<pollfd> fds;
                fds.push_back({loop.listener, POLLIN, 0});
                fds.push_back({loop.waker->fds[0], POLLIN, 0});
                std::vector<connection*> order;
                for (auto& c : connections) {
                    short events = POLLIN;
                    if (!c->out.empty() || (c->h2 && nghttp2_session_want_write(c->h2)))
                        events |= POLLOUT;
                    fds.push_back({c->fd, events, 0});
                    order.push_back(c.get());
                }
                ::poll(fds.data(), fds.size(), poll_timeout());
                if (fds[1].revents)
                    loop.waker->drain();
                if (drop_requested.exchange(false))
                    for (auto& c : connections)
                        c->dead = true;
                if (fds[0].revents & POLLIN)
                    accept_all();
                for (size_t i = 0; i < order.size(); ++i) {
                    connection& c = *order[i];
                    const short rev = fds[i + 2].revents;
                    if (c.dead)
                        continue;
                    if (rev & (POLLIN | POLLHUP | POLLERR))
                        on_readable(c);
                    if (c.h2 && !c.dead)
                        h2_send(c);
                    if (!c.dead)
                        flush(c);
                    if (c.h2 && !c.dead && !nghttp2_session_want_read(c.h2) && !nghttp2_session_want_write(c.h2) && c.out.empty())
                        c.dead = true;
                }
                fire_timers();
                connections.remove_if([](const std::unique_ptr<connection>& c) { return c->dead; });
            }
            connections.clear();
            timers.clear();
        }
    };

    test_http_server::test_http_server(options opts, http_handler handler)
        : impl_(std::make_unique<impl>())
    {
        impl_->opts = std::move(opts);
        impl_->handler = std::move(handler);
    }

    test_http_server::~test_http_server()
    {
        stop();
    }

    void test_http_server::start()
    {
        if (impl_->loop.thread.joinable())
            return;
        if (impl_->opts.tls && !impl_->ctx)
            impl_->init_tls();
        impl_->loop.start([this] { impl_->run(); });
    }

    void test_http_server::stop()
    {
        impl_->loop.stop();
    }

    uint16_t test_http_server::port() const
    {
        return impl_->loop.port;
    }

    std::string test_http_server::base_url() const
    {
        return (impl_->opts.tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(impl_->loop.port);
    }

    std::vector<http_request> test_http_server::requests() const
    {
        std::lock_guard lock(impl_->mutex);
        return impl_->log;
    }

    size_t test_http_server::request_count() const
    {
        std::lock_guard lock(impl_->mutex);
        return impl_->log.size();
    }

    size_t test_http_server::connection_count() const
    {
        return impl_->accepted;
    }

    void test_http_server::set_handler(http_handler handler)
    {
        std::lock_guard lock(impl_->mutex);
        impl_->handler = std::move(handler);
    }

    void test_http_server::drop_connections()
    {
        impl_->drop_requested = true;
        if (impl_->loop.waker)
            impl_->loop.waker->wake();
    }

    // ------------------------------------------------------------------------------------------
    // test_connect_proxy

    struct test_connect_proxy::impl
    {
        struct tunnel
        {
            int client = -1;
            int upstream = -1;
            std::string head; // request head being read
            bool open = false; // head done, bytes are relayed
            std::string to_client;
            std::string to_upstream;
            bool dead = false;
            bool close_after_write = false;
            ~tunnel()
            {
                if (client >= 0)
                    ::close(client);
                if (upstream >= 0)
                    ::close(upstream);
            }
        };

        server_loop loop;
        mutable std::mutex mutex;
        std::vector<std::string> heads;
        std::string required_authorization;
        std::list<std::unique_ptr<tunnel>> tunnels;

        static int connect_to(const std::string& host, const std::string& port)
        {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* res = nullptr;
            if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0)
                return -1;
            int fd = -1;
            for (auto* ai = res; ai; ai = ai->ai_next) {
                fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
                if (fd < 0)
                    continue;
                if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
                    break;
                ::close(fd);
                fd = -1;
            }
            ::freeaddrinfo(res);
            if (fd >= 0)
                set_nonblocking(fd);
            return fd;
        }

        static void split_host_port(std::string authority, std::string& host, std::string& port, const char* default_port)
        {
            if (!authority.empty() && authority.front() == '[') {
                const size_t close = authority.find(']');
                host = authority.substr(1, close - 1);
                authority = authority.substr(close + 1);
                port = authority.size() > 1 && authority[0] == ':' ? authority.substr(1) : default_port;
                return;
            }
            const size_t colon = authority.rfind(':');
            host = authority.substr(0, colon);
            port = colon == std::string::npos ? default_port : authority.substr(colon + 1);
        }

        void handle_head(tunnel& t)
        {
            const size_t end = t.head.find("\r\n\r\n");
            const std::string head = t.head.substr(0, end);
            std::string rest = t.head.substr(end + 4);
            std::string auth_required;
            {
                std::lock_guard lock(mutex);
                heads.push_back(head);
                auth_required = required_authorization;
            }
            if (!auth_required.empty()) {
                std::string given;
                size_t pos = 0;
                while ((pos = head.find("\r\n", pos)) != std::string::npos) {
                    pos += 2;
                    const size_t e = head.find("\r\n", pos);
                    const std::string line = head.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
                    const size_t colon = line.find(':');
                    if (colon != std::string::npos && iequals(trim(line.substr(0, colon)), "proxy-authorization"))
                        given = trim(line.substr(colon + 1));
                }
                if (given != auth_required) {
                    t.to_client = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    t.close_after_write = true;
                    return;
                }
            }
            const std::string line = head.substr(0, head.find("\r\n"));
            const size_t a = line.find(' ');
            const size_t b = line.rfind(' ');
            const std::string method = line.substr(0, a);
            const std::string target = line.substr(a + 1, b - a - 1);
            std::string host, port_text;
            if (method == "CONNECT") {
                split_host_port(target, host, port_text, "443");
                t.upstream = connect_to(host, port_text);
                if (t.upstream < 0) {
                    t.to_client = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    t.close_after_write = true;
                    return;
                }
                t.to_client = "HTTP/1.1 200 Connection established\r\n\r\n";
                t.to_upstream = rest;
                t.open = true;
                return;
            }
            // A plain request in absolute form: forward it in origin form and relay the answer.
            const size_t scheme = target.find("://");
            const size_t path_start = scheme == std::string::npos ? std::string::npos : target.find('/', scheme + 3);
            const std::string authority = scheme == std::string::npos ? std::string() : target.substr(scheme + 3, path_start == std::string::npos ? std::string::npos : path_start - scheme - 3);
            split_host_port(authority, host, port_text, "80");
            t.upstream = host.empty() ? -1 : connect_to(host, port_text);
            if (t.upstream < 0) {
                t.to_client = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                t.close_after_write = true;
                return;
            }
            const std::string origin = path_start == std::string::npos ? "/" : target.substr(path_start);
            std::string forwarded = method + " " + origin + line.substr(b) + head.substr(line.size()) + "\r\n\r\n" + rest;
            t.to_upstream = forwarded;
            t.open = true;
        }

        static bool pump(int from, std::string& into, bool& dead)
        {
            char buf[16384];
            for (;;) {
                const ssize_t n = ::recv(from, buf, sizeof(buf), 0);
                if (n == 0) {
                    dead = true;
                    return false;
                }
                if (n < 0)
                    return errno == EAGAIN || errno == EWOULDBLOCK;
                into.append(buf, size_t(n));
            }
        }

        static void drain_to(int fd, std::string& out, bool& dead)
        {
            while (!out.empty()) {
                const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK)
                        dead = true;
                    return;
                }
                out.erase(0, size_t(n));
            }
        }

        void run()
        {
            while (!loop.stopping) {
                std::vector<pollfd> fds;
                fds.push_back({loop.listener, POLLIN, 0});
                fds.push_back({loop.waker->fds[0], POLLIN, 0});
                std::vector<std::pair<tunnel*, bool>> order; // (tunnel, is upstream)
                for (auto& t : tunnels) {
                    fds.push_back({t->client, short(POLLIN | (t->to_client.empty() ? 0 : POLLOUT)), 0});
                    order.emplace_back(t.get(), false);
                    if (t->upstream >= 0) {
                        fds.push_back({t->upstream, short(POLLIN | (t->to_upstream.empty() ? 0 : POLLOUT)), 0});
                        order.emplace_back(t.get(), true);
                    }
                }
                ::poll(fds.data(), fds.size(), 200);
                if (fds[1].revents)
                    loop.waker->drain();
                if (fds[0].revents & POLLIN) {
                    for (;;) {
                        const int fd = ::accept4(loop.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                        if (fd < 0)
                            break;
                        auto t = std::make_unique<tunnel>();
                        t->client = fd;
                        tunnels.push_back(std::move(t));
                    }
                }
                for (size_t i = 0; i < order.size(); ++i) {
                    auto [t, upstream] = order[i];
                    const short rev = fds[i + 2].revents;
                    if (t->dead || !rev)
                        continue;
                    if (!upstream) {
                        if (rev & (POLLIN | POLLHUP | POLLERR)) {
                            if (!t->open) {
                                pump(t->client, t->head, t->dead);
                                if (t->head.find("\r\n\r\n") != std::string::npos)
                                    handle_head(*t);
                            } else {
                                pump(t->client, t->to_upstream, t->dead);
                            }
                        }
                    } else if (rev & (POLLIN | POLLHUP | POLLERR)) {
                        pump(t->upstream, t->to_client, t->dead);
                    }
                }
                for (auto& t : tunnels) {
                    bool dead = false;
                    drain_to(t->client, t->to_client, dead);
                    if (t->upstream >= 0)
                        drain_to(t->upstream, t->to_upstream, dead);
                    if (dead)
                        t->dead = true;
                    if (t->close_after_write && t->to_client.empty())
                        t->dead = true;
                    // A finished side: pass on what is buffered, then end the tunnel.
                    if (t->dead && !t->to_client.empty() && t->client >= 0) {
                        bool ignored = false;
                        drain_to(t->client, t->to_client, ignored);
                    }
                }
                tunnels.remove_if([](const std::unique_ptr<tunnel>& t) { return t->dead; });
            }
            tunnels.clear();
        }
    };

    test_connect_proxy::test_connect_proxy()
        : impl_(std::make_unique<impl>())
    {
    }

    test_connect_proxy::~test_connect_proxy()
    {
        stop();
    }

    void test_connect_proxy::start()
    {
        impl_->loop.start([this] { impl_->run(); });
    }

    void test_connect_proxy::stop()
    {
        impl_->loop.stop();
    }

    uint16_t test_connect_proxy::port() const
    {
        return impl_->loop.port;
    }

    std::vector<std::string> test_connect_proxy::request_heads() const
    {
        std::lock_guard lock(impl_->mutex);
        return impl_->heads;
    }

    void test_connect_proxy::require_authorization(std::string header_value)
    {
        std::lock_guard lock(impl_->mutex);
        impl_->required_authorization = std::move(header_value);
    }
}
