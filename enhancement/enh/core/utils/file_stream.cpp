#include "enhancement/enh/core/utils/file_stream.h"

#include <algorithm>
#include <stdexcept>

namespace ulo::enh {

FileStream::FileStream(const std::string& path) : in_(path, std::ios::binary) {
    if (!in_.good()) throw std::runtime_error("Stream is bad for path: " + path);
}

std::vector<uint8_t> FileStream::read(size_t count) {
    std::vector<uint8_t> bytes;
    const std::streampos here = in_.tellg();
    if (here < 0) return bytes;
    in_.seekg(0, std::ios::end);
    const std::streampos end = in_.tellg();
    in_.seekg(here);
    const size_t remaining = end > here ? static_cast<size_t>(end - here) : 0;
    bytes.resize(std::min(count, remaining));
    if (bytes.empty()) return bytes;
    in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in_.gcount()));
    return bytes;
}

std::vector<uint8_t> FileStream::readAll() {
    in_.clear();
    const std::streampos here = in_.tellg();
    in_.seekg(0, std::ios::end);
    const std::streampos end = in_.tellg();
    in_.seekg(here);
    return read(end > 0 ? static_cast<size_t>(end) : 0);
}

}  // namespace ulo::enh
