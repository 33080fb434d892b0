#include "tls_proxy/tunnix/http_message.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <cctype>
#include <limits>
#include <string>
#include <utility>

namespace tunnix {
namespace http = boost::beast::http;
using boost::beast::error_code;
using boost::beast::string_view;

namespace {

// Heads are read through a 4096-byte buffer; body bytes are read in larger pieces, as a read
// buffer hands large reads straight to the stream.
constexpr size_t kHeadReadChunk = 4096;
constexpr size_t kBodyReadChunk = 64 * 1024;

template <bool isRequest>
class HeadParser : public http::basic_parser<isRequest> {
public:
    explicit HeadParser(HttpHead& head) : head_(head) {
        this->header_limit(std::numeric_limits<std::uint32_t>::max());
        // An empty limit is mishandled by this Beast version; the largest value means none.
        this->body_limit(std::numeric_limits<std::uint64_t>::max());
    }

private:
    void on_request_impl(http::verb, string_view method, string_view target, int version, error_code&) override {
        head_.method = std::string(method);
        head_.target = std::string(target);
        head_.version = static_cast<unsigned>(version);
    }
    void on_response_impl(int code, string_view reason, int version, error_code&) override {
        head_.status = code;
        head_.reason = std::string(reason);
        head_.version = static_cast<unsigned>(version);
    }
    void on_field_impl(http::field, string_view, string_view, error_code&) override {}
    void on_header_impl(error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override {
        if (length) head_.contentLength = *length;
    }
    std::size_t on_body_impl(string_view body, error_code&) override { return body.size(); }
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code&) override { return body.size(); }
    void on_finish_impl(error_code&) override {}

    HttpHead& head_;
};

}  // namespace

struct HttpMessageReader::Parser {
    explicit Parser(Kind kind, HttpHead& head) {
        if (kind == Kind::Request)
            request = std::make_unique<HeadParser<true>>(head);
        else
            response = std::make_unique<HeadParser<false>>(head);
    }
    template <typename F>
    auto with(F&& f) {
        return request ? f(*request) : f(*response);
    }
    std::unique_ptr<HeadParser<true>> request;
    std::unique_ptr<HeadParser<false>> response;
};

HttpMessageReader::HttpMessageReader(netutil::Reader& source, Kind kind) : source_(source), kind_(kind) {}

HttpMessageReader::~HttpMessageReader() = default;

Error HttpMessageReader::fill(size_t chunk) {
    size_t old = pending_.size();
    pending_.resize(old + chunk);
    netutil::IoResult r = source_.Read(pending_.data() + old, chunk);
    pending_.resize(old + r.n);
    count_ += r.n;
    return r.n > 0 ? Error() : (r.err ? r.err : Error::New("no progress"));
}

bool HttpMessageReader::Done() const { return parser_ && parser_->with([](auto& p) { return p.is_done(); }); }

Error HttpMessageReader::feed(bool untilHeaderDone, size_t limit) {
    for (;;) {
        bool done = parser_->with([](auto& p) { return p.is_done(); });
        bool headerDone = parser_->with([](auto& p) { return p.is_header_done(); });
        if (done || (untilHeaderDone && headerDone)) return {};
        if (!untilHeaderDone && raw_.size() >= limit) return {};
        if (!pending_.empty()) {
            if (noBody_ && parser_->response) {
                if (noBody_()) parser_->response->skip(true);
                noBody_ = nullptr;
            }
            error_code ec;
            size_t used = parser_->with([&](auto& p) {
                p.eager(!untilHeaderDone);
                return p.put(boost::asio::buffer(pending_.data(), pending_.size()), ec);
            });
            raw_.append(pending_, 0, used);
            pending_.erase(0, used);
            if (ec && ec != http::error::need_more) return Error::New("malformed HTTP message: " + ec.message());
            if (used > 0 || ec != http::error::need_more) continue;
        }
        if (Error e = fill(headerDone ? kBodyReadChunk : kHeadReadChunk)) {
            if (!e.Is(ErrorKind::EndOfStream)) return e;
            // The end of the stream ends a body that lasts until then.
            bool needEof = parser_->with([](auto& p) { return p.is_header_done() && p.need_eof(); });
            if (needEof && !untilHeaderDone) {
                error_code ec;
                parser_->with([&](auto& p) { p.put_eof(ec); return 0; });
                if (!ec) return {};
            }
            if (raw_.empty() && pending_.empty()) return e;
            return Error::Wrap("unexpected EOF", e);
        }
    }
}

Error HttpMessageReader::ReadHead(std::function<bool()> noBody) {
    head_ = HttpHead{};
    parser_ = std::make_unique<Parser>(kind_, head_);
    noBody_ = std::move(noBody);
    if (Error e = feed(true, 0)) return e;
    parser_->with([this](auto& p) {
        head_.keepAlive = p.keep_alive();
        head_.chunked = p.chunked();
        return 0;
    });
    return {};
}

Error HttpMessageReader::ReadBody(size_t limit) { return feed(false, limit); }

std::string HttpMessageReader::TakeRaw() { return std::exchange(raw_, std::string()); }

void HttpMessageReader::Discard() {
    raw_.clear();
    pending_.clear();
    parser_.reset();
}

std::string DecodedPath(const std::string& target) {
    std::string path = target;
    if (auto scheme = path.find("://"); scheme != std::string::npos && path.find('/') > scheme) {
        auto slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "" : path.substr(slash);
    }
    path = path.substr(0, path.find_first_of("?#"));
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(path[i]);
        }
    }
    return out;
}

}  // namespace tunnix
