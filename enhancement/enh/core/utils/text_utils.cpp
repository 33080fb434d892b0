#include "enhancement/enh/core/utils/text_utils.h"

namespace ulo::enh {

EnumNames::EnumNames(const std::string& text) {
    size_t start = 0;
    while (true) {
        size_t sep = text.find(", ", start);
        std::string name = text.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        values_.emplace(name, static_cast<int>(names_.size()));
        names_.push_back(std::move(name));
        if (sep == std::string::npos) break;
        start = sep + 2;
    }
}

int EnumNames::valueOf(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) throw std::runtime_error("Cant create enum from ");
    return it->second;
}

const std::string& EnumNames::nameOf(int value) const {
    static const std::string none;
    if (value < 0 || static_cast<size_t>(value) >= names_.size()) return none;
    return names_[static_cast<size_t>(value)];
}

}  // namespace ulo::enh
