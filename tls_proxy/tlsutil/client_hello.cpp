#include "tls_proxy/tlsutil/client_hello.h"

namespace tunnix::tlsutil {
namespace {

constexpr size_t kHeaderSize = 5;
constexpr unsigned kMaxRecordLength = 16384;

size_t U16(const std::string& b, size_t at) {
    return (static_cast<size_t>(static_cast<unsigned char>(b[at])) << 8) | static_cast<unsigned char>(b[at + 1]);
}
size_t U8(const std::string& b, size_t at) { return static_cast<unsigned char>(b[at]); }

}  // namespace

std::tuple<std::string, std::string, Error> readClientHello(netutil::Reader& reader) {
    std::string rec(kHeaderSize, '\0');
    if (Error e = netutil::ReadFull(reader, rec.data(), kHeaderSize))
        return {{}, {}, Errorf("failed to read TLS packet header: %w", e)};
    if (U8(rec, 0) != 22) return {{}, rec, Error::New("not Handshake TLS Record Type")};
    size_t length = U16(rec, 3);
    if (length < 1 || length > kMaxRecordLength) return {{}, {}, Errorf("incorrect record length: %d", length)};
    rec.resize(kHeaderSize + length);
    if (Error e = netutil::ReadFull(reader, rec.data() + kHeaderSize, length))
        return {{}, {}, Errorf("error reading full Handshake TLS packet: %w", e)};

    const size_t size = rec.size();
    auto fail = [&rec](const char* message) {
        return std::tuple<std::string, std::string, Error>{{}, rec, Error::New(message)};
    };
    if (length < 4) return fail("not enough data for TLSHandshakeHeaderSize");
    if (U8(rec, 5) != 1) return fail("not ClientHello TLS packet");
    if (U8(rec, 6) != 0) return fail("long ClientHello not supported");
    if (size < 9 + U16(rec, 7)) return fail("ClientHello message length exceeds buffer size");
    if (length < 39) return fail("no space for SessionID length");
    const size_t s = U8(rec, 43);
    if (size < 46 + s) return fail("no space for Cipher Suites length");
    const size_t c = U16(rec, 44 + s);
    if (size < 47 + s + c) return fail("invalid Cipher Suites length");
    const size_t m = U8(rec, 46 + s + c);
    const size_t e = 49 + s + c + m;
    if (size < e) return fail("no space for Extensions length");
    const size_t end = e + U16(rec, e - 2);
    if (size < end) return fail("invalid Extensions length");

    for (size_t p = e;;) {
        if (end < p + 4) return fail("SNI not found");
        const size_t type = U16(rec, p);
        const size_t n = U16(rec, p + 2);
        if (end < p + 4 + n) return fail("invalid Extension length");
        if (type != 0) {
            p += 4 + n;
            continue;
        }
        if (end < p + 6) return fail("no space for SNI List Length");
        if (end < p + 6 + U16(rec, p + 4)) return fail("invalid SNI List length");
        if (end < p + 9) return fail("invalid SNI entry");
        const size_t k = U16(rec, p + 7);
        if (end < p + 9 + k) return fail("invalid SNI length");
        if (U8(rec, p + 6) != 0) return fail("unsupported SNI type");
        return {rec.substr(p + 9, k), rec, {}};
    }
}

std::string bytesToHexString(const std::string& bytes) {
    if (bytes.empty()) return "<nil>";
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(' ');
        auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

}  // namespace tunnix::tlsutil
