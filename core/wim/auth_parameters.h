#pragma once

// What keeps an account signed in across restarts: the authorisation record (identity, tokens,
// session id, clock offsets) and the long-poll continuation. Both are saved as tlv packs in the
// account's folder "key": the record in "value.au", always encrypted, the continuation in "fetch".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace core::tools
{
    class binary_stream;
}

namespace core::wim
{
    class auth_parameters
    {
    public:
        auth_parameters();

        QString aimid;
        QString a_token;
        QString dev_id;
        QString aimsid;
        QString session_language;
        // Kept in memory only.
        QString password;
        QString product_guid;
        QString agent_token;
        QString tenant_id;
        int64_t expired_in = 0;
        int64_t time_offset = 0;
        int64_t time_offset_local = 0;
        QString extra_text;
        int32_t extra_number = -1;
        QString session_version;
        bool keep = true;
        QString login;
        QString fetch_url;
        std::optional<QString> plexa_login;
        std::optional<QString> plexa_access_token;
        std::optional<QString> plexa_refresh_token;
        std::optional<QString> plexa_token_type;
        std::optional<QString> access_token;
        std::optional<QString> refresh_token;
        std::optional<QString> token_type;
        QString tasks_aimsid;

        bool is_valid() const;
        bool has_a_token() const;
        bool has_plexa_tokens() const;
        bool has_access_tokens() const;
        bool can_login_by_agent_token() const;

        // Forgets identity, tokens and session; keeps the language, password, times, keep flag,
        // login and fetch address.
        void clear();

        void serialize(tools::binary_stream& stream) const;
        // With the messenger enabled the record must name the user and the session. A record
        // that does not read, or lacks what it needs, changes nothing and gives false.
        bool unserialize(tools::binary_stream& stream, bool messenger_enabled);
    };

    class fetch_parameters
    {
    public:
        fetch_parameters();

        QString fetch_url;
        // 100-ns ticks of the system clock since the epoch.
        int64_t next_fetch_time = 0;
        uint64_t fetch_timeout = 60;
        int64_t last_fetch_time = 0;
        std::vector<int32_t> suggest_types;
        bool hotstart = false;

        // The saved address has the session id masked, length kept.
        void serialize(tools::binary_stream& stream) const;
        // The stored address gets `current_aimsid` in place of its masked session id.
        bool unserialize(tools::binary_stream& stream, const QString& current_aimsid);
    };

    // The two files of the account's folder "key". The authorisation record holds tokens: it is
    // written only encrypted with the storage master key, and not at all without one.
    inline constexpr const wchar_t* auth_file_name = L"value.au";
    inline constexpr const wchar_t* fetch_file_name = L"fetch";

    bool save_auth_parameters(const std::wstring& path, const auth_parameters& record);
    bool load_auth_parameters(const std::wstring& path, bool messenger_enabled, auth_parameters& record);
    bool save_fetch_parameters(const std::wstring& path, const fetch_parameters& record);
    bool load_fetch_parameters(const std::wstring& path, const QString& current_aimsid, fetch_parameters& record);

    // The system clock as 100-ns ticks since the epoch.
    int64_t current_time_ticks();
}
