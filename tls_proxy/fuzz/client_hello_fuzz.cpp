// Feeds arbitrary bytes to the ClientHello reader as a client's first TLS record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tls_proxy/tlsutil/client_hello.h"

namespace {

class BytesReader : public tunnix::netutil::Reader {
public:
    BytesReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    tunnix::netutil::IoResult Read(char* buf, size_t len) override {
        if (at_ >= size_) return {0, tunnix::Error::EndOfStream()};
        size_t n = std::min(len, size_ - at_);
        std::memcpy(buf, data_ + at_, n);
        at_ += n;
        return {n, {}};
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BytesReader reader(data, size);
    auto [name, record, err] = tunnix::tlsutil::readClientHello(reader);
    if (!err && name.size() > record.size()) __builtin_trap();
    (void)tunnix::tlsutil::bytesToHexString(record);
    return 0;
}
