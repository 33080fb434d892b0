// Binary reading of whole files (model files).
#pragma once

#include "enhancement/enh/core/utils/export.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ulo::enh {

class ENH_EXPORT IOStream {
public:
    virtual ~IOStream() = default;
    // At most `count` bytes from the current position; the position advances by as many.
    virtual std::vector<uint8_t> read(size_t count) = 0;
    virtual std::vector<uint8_t> readAll() = 0;
};

class ENH_EXPORT FileStream : public IOStream {
public:
    // Throws "Stream is bad for path: <path>" when the file cannot be opened.
    explicit FileStream(const std::string& path);
    std::vector<uint8_t> read(size_t count) override;
    std::vector<uint8_t> readAll() override;

private:
    std::ifstream in_;
};

}  // namespace ulo::enh
