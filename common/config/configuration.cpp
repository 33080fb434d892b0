#include "common/config/configuration.h"

#include "common/config/config_keys.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <thread>

namespace config
{
namespace
{
using json_value = rapidjson::Value;

bool read_boolean(const json_value& member)
{
    if (member.IsBool())
        return member.GetBool();
    if (member.IsInt())
        return member.GetInt() != 0;
    if (member.IsUint())
        return member.GetUint() != 0;
    return false;
}

value_type read_value(const json_value& member, detail::reader kind)
{
    if (kind == detail::reader::integer)
        return member.IsInt64() ? member.GetInt64() : std::int64_t(0);
    if (member.IsString())
        return QString::fromUtf8(member.GetString(), qsizetype(member.GetStringLength()));
    return QString();
}

QString read_text(const json_value& member)
{
    return member.IsString() ? QString::fromUtf8(member.GetString(), qsizetype(member.GetStringLength())) : QString();
}

value_type default_value(detail::reader kind)
{
    return kind == detail::reader::integer ? value_type(std::int64_t(0)) : value_type(QString());
}

const json_value* find_member(const json_value& object, const char* key)
{
    if (!key || !object.IsObject())
        return nullptr;
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Reads one section into a fresh array; false when the section is missing, which ends the filling.
template <typename Entry, typename Key, std::size_t N, typename Read>
bool read_section(const json_value& root, const char* name, const std::array<detail::key_row, N>& keys,
                  std::array<Entry, N>& table, Read read)
{
    const json_value* section = find_member(root, name);
    if (!section)
        return false;

    std::array<Entry, N> read_table;
    for (std::size_t i = 0; i < N; ++i)
    {
        const json_value* member = section->IsObject() ? find_member(*section, keys[i].key) : nullptr;
        read_table[i] = Entry{Key(i), read(member, keys[i].kind)};
    }
    const bool ordered = std::is_sorted(read_table.begin(), read_table.end(),
                                        [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (!ordered)
        return false;

    table = std::move(read_table);
    return true;
}

class spin_lock_guard
{
public:
    explicit spin_lock_guard(std::atomic<std::uint32_t>& word)
        : word_(word)
    {
        while (word_.exchange(1, std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }
    ~spin_lock_guard() { word_.store(0, std::memory_order_release); }

private:
    std::atomic<std::uint32_t>& word_;
};

configuration* instance = nullptr;
} // namespace

configuration::configuration(std::string_view json, bool is_debug)
    : is_debug_(is_debug)
{
    for (std::size_t i = 0; i < urls_count; ++i)
        urls_[i] = {urls(i), QString()};
    for (std::size_t i = 0; i < features_count; ++i)
        features_[i] = {features(i), false};
    for (std::size_t i = 0; i < values_count; ++i)
        values_[i] = {values(i), default_value(detail::value_keys[i].kind)};
    for (std::size_t i = 0; i < translations_count; ++i)
        translations_[i] = {translations(i), QString()};

    // Skip a UTF-8 byte-order mark.
    std::size_t start = 0;
    for (const unsigned char bom : {0xEF, 0xBB, 0xBF})
    {
        if (start < json.size() && static_cast<unsigned char>(json[start]) == bom)
            ++start;
    }
    json.remove_prefix(start);

    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject())
        return;

    const auto text_of = [](const json_value* member, detail::reader) {
        return member ? read_text(*member) : QString();
    };
    const auto value_of = [](const json_value* member, detail::reader kind) {
        return member ? read_value(*member, kind) : default_value(kind);
    };
    const auto boolean_of = [](const json_value* member, detail::reader) {
        return member ? read_boolean(*member) : false;
    };

    if (!read_section<url_entry, urls>(document, "urls", detail::url_keys, urls_, text_of))
        return;
    if (!read_section<value_entry, values>(document, "values", detail::value_keys, values_, value_of))
        return;
    if (!read_section<feature_entry, features>(document, "features", detail::feature_keys, features_, boolean_of))
        return;
    read_section<translation_entry, translations>(document, "translations", detail::translation_keys, translations_,
                                                  text_of);
}

configuration::~configuration() = default;

std::shared_ptr<const external_configuration> configuration::overrides() const
{
    spin_lock_guard lock(override_lock_);
    return overrides_;
}

bool configuration::overrides_enabled() const
{
    return features_[std::size_t(features::external_url_config)].on;
}

bool configuration::is_on(features f) const
{
    const bool built_in = features_[std::size_t(f)].on;
    if (!overrides_enabled() || f == features::external_url_config)
        return built_in;

    if (const auto external = overrides())
    {
        for (const auto& [key, on] : external->features)
        {
            if (key == f)
                return on;
        }
    }
    return built_in;
}

value_type configuration::value(values v) const
{
    if (overrides_enabled())
    {
        if (const auto external = overrides())
        {
            for (const auto& [key, value] : external->values)
            {
                if (key == v)
                    return value;
            }
        }
    }
    return values_[std::size_t(v)].value;
}

QString configuration::string(values v) const
{
    const value_type effective = value(v);
    if (const auto* text = std::get_if<QString>(&effective))
        return *text;
    return QString();
}

std::string configuration::get_std_string(values v) const
{
    return string(v).toStdString();
}

QString configuration::url(urls u) const
{
    return urls_[std::size_t(u)].text;
}

QString configuration::translation(translations t) const
{
    return translations_[std::size_t(t)].text;
}

bool configuration::is_external(features f) const
{
    if (!overrides_enabled() || f == features::external_url_config)
        return false;
    const auto external = overrides();
    return external && std::any_of(external->features.begin(), external->features.end(),
                                   [f](const auto& entry) { return entry.first == f; });
}

bool configuration::is_external(values v) const
{
    if (!overrides_enabled())
        return false;
    const auto external = overrides();
    return external && std::any_of(external->values.begin(), external->values.end(),
                                   [v](const auto& entry) { return entry.first == v; });
}

void configuration::set_external_configuration(std::shared_ptr<const external_configuration> overrides, bool flag)
{
    std::shared_ptr<const external_configuration> previous;
    {
        spin_lock_guard lock(override_lock_);
        previous = std::exchange(overrides_, std::move(overrides));
        external_flag_ = flag;
    }
}

void configuration::reset_external_configuration()
{
    std::shared_ptr<const external_configuration> previous;
    {
        spin_lock_guard lock(override_lock_);
        previous = std::exchange(overrides_, nullptr);
        external_flag_ = false;
    }
}

bool configuration::is_debug() const
{
    return is_debug_;
}

bool configuration::external_flag() const
{
    return external_flag_;
}

bool configuration::is_develop() const
{
    return false;
}

namespace
{
configuration& the_configuration()
{
    if (!instance)
        instance = new configuration(builtin_text(), false);
    return *instance;
}
} // namespace

const configuration& get()
{
    return the_configuration();
}

void reset()
{
    delete instance;
    instance = nullptr;
}

bool is_external(features f)
{
    return get().is_external(f);
}

bool is_external(values v)
{
    return get().is_external(v);
}

void set_external_configuration(std::shared_ptr<const external_configuration> overrides, bool flag)
{
    the_configuration().set_external_configuration(std::move(overrides), flag);
}

void reset_external_configuration()
{
    the_configuration().reset_external_configuration();
}
} // namespace config
