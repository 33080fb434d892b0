// Small text helpers shared by the library: joining message parts and enumerations whose
// names come from one text ("kA, kB, kC" numbered from 0).
#pragma once

#include "enhancement/enh/core/utils/export.h"

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ulo::enh {

// Writes every part with the standard stream operators, separated by single blanks.
template <typename... Parts>
std::string joinWords(const Parts&... parts) {
    std::ostringstream out;
    bool first = true;
    ((out << (first ? "" : " ") << parts, first = false), ...);
    return out.str();
}

// The name tables of an enumeration defined by one text of names separated by ", ".
class ENH_EXPORT EnumNames {
public:
    explicit EnumNames(const std::string& text);
    // The value of an exact name; throws "Cant create enum from " for any other text.
    int valueOf(const std::string& name) const;
    // The name of a value, or an empty text for a value outside the list.
    const std::string& nameOf(int value) const;
    size_t size() const { return names_.size(); }

private:
    std::vector<std::string> names_;
    std::map<std::string, int> values_;
};

}  // namespace ulo::enh
