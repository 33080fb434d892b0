#include "enhancement/enh/core/common/registry.h"

namespace ulo::enh::registry_detail {

void writeArg(std::ostream& out, const std::vector<uint8_t>& bytes) {
    out << "size = " << bytes.size() << ", [";
    auto put = [&](size_t from, size_t to, bool leadingComma) {
        for (size_t i = from; i < to; ++i) {
            if (leadingComma || i > from) out << ", ";
            out << static_cast<char>(bytes[i]);
        }
    };
    if (bytes.size() > 500) {
        put(0, 250, false);
        out << ", (first 250 end) ... (last 250 start)";
        put(bytes.size() - 250, bytes.size(), true);
    } else {
        put(0, bytes.size(), false);
    }
    out << "]";
}

}  // namespace ulo::enh::registry_detail
