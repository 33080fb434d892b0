#include "tls_proxy/netutil/stream.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace tunnix::netutil {

BufferedReader::BufferedReader(Reader& source, size_t size) : source_(source), size_(size), buf_(size, '\0') {}

Error BufferedReader::fill() {
    if (start_ > 0) {
        std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    IoResult r = source_.Read(buf_.data() + end_, size_ - end_);
    end_ += r.n;
    if (r.n > 0) return {};
    return r.err ? r.err : Error::New("no progress");
}

IoResult BufferedReader::Read(char* buf, size_t len) {
    if (len == 0) return {};
    if (start_ == end_) {
        // Large reads bypass the buffer, as nothing is buffered.
        if (len >= size_) return source_.Read(buf, len);
        start_ = end_ = 0;
        if (Error e = fill(); e && start_ == end_) return {0, e};
    }
    size_t n = std::min(len, end_ - start_);
    std::memcpy(buf, buf_.data() + start_, n);
    start_ += n;
    return {n, {}};
}

std::pair<std::string, Error> BufferedReader::ReadString(char delimiter) {
    std::string out;
    for (;;) {
        const char* begin = buf_.data() + start_;
        const void* hit = std::memchr(begin, delimiter, end_ - start_);
        if (hit) {
            size_t n = static_cast<size_t>(static_cast<const char*>(hit) - begin) + 1;
            out.append(begin, n);
            start_ += n;
            return {out, {}};
        }
        out.append(begin, end_ - start_);
        start_ = end_ = 0;
        if (Error e = fill()) {
            if (start_ == end_) return {out, e};
        }
    }
}

std::pair<std::string, Error> ReadUntilDoubleCRLF(Reader& reader) {
    auto* buffered = dynamic_cast<BufferedReader*>(&reader);
    std::unique_ptr<BufferedReader> own;
    if (!buffered || buffered->Size() < kReadBufferSize) {
        own = std::make_unique<BufferedReader>(reader);
        buffered = own.get();
    }
    std::string head;
    for (;;) {
        auto [line, err] = buffered->ReadString('\n');
        if (err) return {std::string(), err};
        head += line;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return {head, {}};
    }
}

IoResult PrefixedConn::Read(char* buf, size_t len) {
    if (offset_ < prefix_.size()) {
        size_t n = std::min(len, prefix_.size() - offset_);
        std::memcpy(buf, prefix_.data() + offset_, n);
        offset_ += n;
        return {n, {}};
    }
    return conn_->Read(buf, len);
}

std::string MaskCredentials(std::string_view head) {
    static constexpr std::string_view kSecretHeaders[] = {"authorization", "proxy-authorization", "cookie", "set-cookie"};
    std::string out;
    out.reserve(head.size());
    size_t at = 0;
    while (at < head.size()) {
        size_t end = head.find('\n', at);
        end = end == std::string_view::npos ? head.size() : end + 1;
        std::string_view line = head.substr(at, end - at);
        at = end;
        const size_t colon = line.find(':');
        bool secret = false;
        if (colon != std::string_view::npos) {
            std::string_view name = line.substr(0, colon);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
            while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
            for (std::string_view s : kSecretHeaders)
                if (name.size() == s.size() && ::strncasecmp(name.data(), s.data(), s.size()) == 0) secret = true;
        }
        if (!secret) {
            out += line;
            continue;
        }
        out.append(line.substr(0, colon + 1));
        out += " ***";
        const size_t lineEnd = line.find_first_of("\r\n");
        if (lineEnd != std::string_view::npos) out.append(line.substr(lineEnd));
    }
    return out;
}

}  // namespace tunnix::netutil
