#pragma once
// The replacement map: which CONNECT hosts are opened up (interception mode) and which
// request targets inside them are answered from local files.
//
// YAML: a sequence of domain entries
//   - domain_regexp: <RE2 pattern for the CONNECT host>
//     base_path: <absolute folder for relative body files>   (optional)
//     replacements:
//       - path_regexp: <RE2 pattern for the request target>
//         body_file: <file whose bytes are the body>
//         headers: [<header line>, ...]                      (optional)
//         mode: fs_response | passthrough                    (optional, fs_response)

#include <re2/re2.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tls_proxy/base/two_queue_cache.h"
#include "tls_proxy/logger/logger.h"

namespace tunnix {

inline constexpr const char* kModeFsResponse = "fs_response";
inline constexpr const char* kModePassthrough = "passthrough";

struct replaceEntry {
    std::string pathRegexStr;
    std::shared_ptr<const re2::RE2> PathRegexp;
    std::vector<std::string> Headers;
    std::string FilePath;
    std::string Mode;
};

struct ReplacementContent {
    std::vector<std::string> Headers;
    std::string Body;
};

class DomainReplacementsEntry {
public:
    DomainReplacementsEntry(std::shared_ptr<const re2::RE2> domainRegexp, std::vector<replaceEntry> replacements);

    // The first rule, in file order, whose pattern matches anywhere in the request target.
    const replaceEntry* FindRuleForPath(const std::string& target) const;
    // The answer content of an "fs_response" rule, read once and then cached.
    std::pair<ReplacementContent, Error> FindReplacementForPath(const replaceEntry& rule, const logger::Record& log);

    const re2::RE2& DomainRegexp() const { return *domainRegexp_; }
    const std::vector<replaceEntry>& Replacements() const { return replacements_; }

private:
    std::shared_ptr<const re2::RE2> domainRegexp_;
    std::vector<replaceEntry> replacements_;
    TwoQueueCache<std::string, ReplacementContent> cache_{100, 0.25, 0.5};
    std::mutex mutex_;
};

using DomainEntryPtr = std::shared_ptr<DomainReplacementsEntry>;
using ReplaceMap = std::vector<DomainEntryPtr>;

DomainEntryPtr NewDomainReplacementEntry(std::shared_ptr<const re2::RE2> domainRegexp, std::vector<replaceEntry> rules);

std::pair<ReplaceMap, Error> ParseTunnixReplaceMap(std::string_view yaml);
// A file that does not exist gives an empty map (with a warning).
std::pair<ReplaceMap, Error> ReadTunnixReplaceMap(const std::string& path, const logger::Record& log);

// The first entry, in file order, whose pattern matches the host.
DomainEntryPtr GetReplacementsForDomain(const ReplaceMap& map, const std::string& host);

}  // namespace tunnix
