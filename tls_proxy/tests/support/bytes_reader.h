#pragma once
// A reader over bytes held in memory, handing them out in pieces of at most `piece` bytes
// (or, with a piece size of 0, in pieces of uneven size that exercise resumed parsing).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "tls_proxy/netutil/conn.h"

namespace tunnix::testing {

class BytesReader : public netutil::Reader {
public:
    explicit BytesReader(std::string_view bytes, size_t piece = SIZE_MAX) : bytes_(bytes), piece_(piece) {}

    netutil::IoResult Read(char* buf, size_t len) override {
        if (at_ >= bytes_.size()) return {0, Error::EndOfStream()};
        const size_t piece = piece_ == 0 ? 1 + at_ % 97 : piece_;
        const size_t n = std::min({len, bytes_.size() - at_, piece});
        std::memcpy(buf, bytes_.data() + at_, n);
        at_ += n;
        return {n, {}};
    }

private:
    std::string bytes_;
    size_t piece_;
    size_t at_ = 0;
};

}  // namespace tunnix::testing
