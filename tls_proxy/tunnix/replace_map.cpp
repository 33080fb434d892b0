#include "tls_proxy/tunnix/replace_map.h"

#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tunnix {
namespace {

namespace fs = std::filesystem;

// Decoding of the document into plain records; the first value of a wrong type fails it.
struct RuleDoc {
    std::string pathRegexp, bodyFile, mode;
    std::vector<std::string> headers;
};
struct EntryDoc {
    std::string domainRegexp, basePath;
    bool hasBasePath = false;
    std::vector<RuleDoc> replacements;
};

struct DecodeError {
    std::string text;
};

std::string KindName(const YAML::Node& n) {
    switch (n.Type()) {
        case YAML::NodeType::Map: return "!!map";
        case YAML::NodeType::Sequence: return "!!seq";
        case YAML::NodeType::Scalar: return "!!str";
        default: return "!!null";
    }
}

[[noreturn]] void Mismatch(const YAML::Node& n, const char* into) {
    throw DecodeError{"yaml: unmarshal errors:\n  line " + std::to_string(n.Mark().line + 1) + ": cannot unmarshal " +
                      KindName(n) + " into " + into};
}

std::string Text(const YAML::Node& n) {
    if (!n || n.IsNull()) return {};
    if (!n.IsScalar()) Mismatch(n, "string");
    return n.Scalar();
}

std::vector<std::string> Texts(const YAML::Node& n) {
    std::vector<std::string> out;
    if (!n || n.IsNull()) return out;
    if (!n.IsSequence()) Mismatch(n, "[]string");
    for (const auto& item : n) out.push_back(Text(item));
    return out;
}

RuleDoc DecodeRule(const YAML::Node& n) {
    RuleDoc r;
    if (!n || n.IsNull()) return r;
    if (!n.IsMap()) Mismatch(n, "replacement");
    r.pathRegexp = Text(n["path_regexp"]);
    r.bodyFile = Text(n["body_file"]);
    r.headers = Texts(n["headers"]);
    r.mode = Text(n["mode"]);
    return r;
}

EntryDoc DecodeEntry(const YAML::Node& n) {
    EntryDoc e;
    if (!n || n.IsNull()) return e;
    if (!n.IsMap()) Mismatch(n, "domain entry");
    e.domainRegexp = Text(n["domain_regexp"]);
    if (YAML::Node base = n["base_path"]; base && !base.IsNull()) {
        e.basePath = Text(base);
        e.hasBasePath = true;
    }
    YAML::Node rules = n["replacements"];
    if (rules && !rules.IsNull()) {
        if (!rules.IsSequence()) Mismatch(rules, "[]replacement");
        for (const auto& r : rules) e.replacements.push_back(DecodeRule(r));
    }
    return e;
}

std::pair<std::vector<EntryDoc>, Error> Decode(std::string_view yaml) {
    try {
        YAML::Node root = YAML::Load(std::string(yaml));
        std::vector<EntryDoc> out;
        if (!root || root.IsNull()) return {out, {}};
        if (!root.IsSequence()) Mismatch(root, "[]domain entry");
        for (const auto& item : root) out.push_back(DecodeEntry(item));
        return {out, {}};
    } catch (const DecodeError& e) {
        return {{}, Error::New(e.text)};
    } catch (const YAML::Exception& e) {
        return {{}, Error::New("yaml: line " + std::to_string(e.mark.line + 1) + ": " + e.msg)};
    } catch (const std::exception& e) {
        return {{}, Error::New(std::string("yaml: ") + e.what())};
    }
}

std::pair<std::shared_ptr<const re2::RE2>, Error> Compile(const std::string& pattern) {
    auto re = std::make_shared<const re2::RE2>(pattern, re2::RE2::Quiet);
    if (!re->ok()) return {nullptr, Error::New("error parsing regexp: " + re->error() + ": `" + pattern + "`")};
    return {re, {}};
}

// True when `path` is `folder` or lies below it; both are lexically clean.
bool Inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // the trailing separator of a folder
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

std::pair<std::string, Error> ReadFile(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return {{}, Error::New("read " + path + ": is a directory")};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {{}, Error::New("open " + path + ": " + std::strerror(errno))};
    std::ostringstream ss;
    ss << in.rdbuf();
    return {ss.str(), {}};
}

}  // namespace

DomainReplacementsEntry::DomainReplacementsEntry(std::shared_ptr<const re2::RE2> domainRegexp,
                                                 std::vector<replaceEntry> replacements)
    : domainRegexp_(std::move(domainRegexp)), replacements_(std::move(replacements)) {}

DomainEntryPtr NewDomainReplacementEntry(std::shared_ptr<const re2::RE2> domainRegexp, std::vector<replaceEntry> rules) {
    return std::make_shared<DomainReplacementsEntry>(std::move(domainRegexp), std::move(rules));
}

const replaceEntry* DomainReplacementsEntry::FindRuleForPath(const std::string& target) const {
    for (const replaceEntry& rule : replacements_)
        if (re2::RE2::PartialMatch(target, *rule.PathRegexp)) return &rule;
    return nullptr;
}

std::pair<ReplacementContent, Error> DomainReplacementsEntry::FindReplacementForPath(const replaceEntry& rule,
                                                                                    const logger::Record& log) {
    std::lock_guard lock(mutex_);
    bool fromCache = false;
    ReplacementContent content;
    if (auto cached = cache_.Get(rule.pathRegexStr); cached && !cached->Body.empty()) {
        content = *cached;
        fromCache = true;
    } else {
        auto [body, err] = ReadFile(rule.FilePath);
        if (err)
            return {{}, Errorf("cannot read path replacement file. domaingRegexp: %v, pathRegexp: %v, filePath: %v, err: %w",
                               domainRegexp_->pattern(), rule.pathRegexStr, rule.FilePath, err)};
        content = ReplacementContent{rule.Headers, std::move(body)};
        cache_.Add(rule.pathRegexStr, content);
    }
    log.With("domainRegexp", domainRegexp_->pattern())
        .With("pathRegexp", rule.pathRegexStr)
        .With("fromCache", fromCache)
        .Info("Path replacing regexp matched");
    return {content, {}};
}

std::pair<ReplaceMap, Error> ParseTunnixReplaceMap(std::string_view yaml) {
    auto [docs, decodeErr] = Decode(yaml);
    if (decodeErr) return {{}, Errorf("failed to unmarshal YAML: %w", decodeErr)};
    ReplaceMap map;
    for (size_t i = 0; i < docs.size(); ++i) {
        const EntryDoc& doc = docs[i];
        auto [domainRe, domainErr] = Compile(doc.domainRegexp);
        if (domainErr) return {{}, Errorf("invalid domain regexp at index %d: %w", i, domainErr)};
        std::vector<replaceEntry> rules;
        for (size_t k = 0; k < doc.replacements.size(); ++k) {
            const RuleDoc& r = doc.replacements[k];
            auto [pathRe, pathErr] = Compile(r.pathRegexp);
            if (pathErr) return {{}, Errorf("invalid path regexp at index %d,%d: %w", i, k, pathErr)};
            fs::path file(r.bodyFile);
            if (!file.is_absolute()) {
                if (!doc.hasBasePath || doc.basePath.empty()) return {{}, Error::New("invalid base path in YAML entry")};
                fs::path base(doc.basePath);
                if (!base.is_absolute()) return {{}, Error::New("base path is not absolute in YAML entry")};
                base = base.lexically_normal();
                file = (base / file).lexically_normal();
                // A relative body file stays inside its base folder.
                if (!Inside(file, base))
                    return {{}, Errorf("body file at index %d ('%s') leaves the base path", k, r.bodyFile)};
            }
            std::error_code ec;
            if (!fs::exists(file, ec)) {
                Error cause = Error::New("stat " + file.string() + ": " +
                                         (ec ? ec.message() : std::string("no such file or directory")));
                return {{}, Errorf("failed to read body file at index %d ('%s'): %w", k, r.bodyFile, cause)};
            }
            std::string mode = r.mode.empty() ? kModeFsResponse : r.mode;
            if (mode != kModeFsResponse && mode != kModePassthrough)
                return {{}, Errorf("invalid mode '%s' for replacement at index %d, expected '%s' or '%s'", r.mode, k,
                                   kModeFsResponse, kModePassthrough)};
            rules.push_back(replaceEntry{r.pathRegexp, pathRe, r.headers, file.string(), mode});
        }
        map.push_back(NewDomainReplacementEntry(domainRe, std::move(rules)));
    }
    return {map, {}};
}

std::pair<ReplaceMap, Error> ReadTunnixReplaceMap(const std::string& path, const logger::Record& log) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        log.With("path", path).Warning("Replacement config file doesn't exist");
        return {{}, {}};
    }
    auto [text, err] = ReadFile(path);
    if (err) return {{}, Errorf("failed to read YAML file: %w", err)};
    return ParseTunnixReplaceMap(text);
}

DomainEntryPtr GetReplacementsForDomain(const ReplaceMap& map, const std::string& host) {
    for (const DomainEntryPtr& entry : map)
        if (re2::RE2::PartialMatch(host, entry->DomainRegexp())) return entry;
    return nullptr;
}

}  // namespace tunnix
