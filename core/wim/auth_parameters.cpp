#include "core/wim/auth_parameters.h"

#include <chrono>

#include "common/config/configuration.h"
#include "core/archive/storage.h"
#include "core/masking/log_replace_functor.h"
#include "core/tools/storage_key.h"
#include "core/tools/binary_stream.h"
#include "core/tools/tlv.h"

namespace core::wim
{
    namespace
    {
        enum auth_tag : uint32_t
        {
            tag_aimid = 1,
            tag_a_token = 2,
            tag_dev_id = 4,
            tag_aimsid = 5,
            tag_expired_in = 7,
            tag_time_offset = 8,
            tag_session_version = 11,
            tag_session_language = 12,
            tag_time_offset_local = 13,
            tag_plexa_access_token = 16,
            tag_plexa_refresh_token = 17,
            tag_plexa_token_type = 18,
            tag_tenant_id = 19,
            tag_access_token = 20,
            tag_refresh_token = 21,
            tag_token_type = 22,
            tag_plexa_login = 23,
            tag_extra_text = 100,
            tag_extra_number = 101,
        };

        enum fetch_tag : uint32_t
        {
            tag_fetch_url = 1,
            tag_last_fetch_time = 3,
        };

        constexpr uint32_t record_tag = 0;
        constexpr std::string_view aimsid_key = "aimsid=";

        int64_t current_seconds()
        {
            return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        }

        tools::tlv number_record(uint32_t type, int64_t value)
        {
            tools::binary_stream bytes;
            bytes.write_bytes(&value, sizeof(value));
            return tools::tlv(type, bytes);
        }

        tools::tlv number_record(uint32_t type, int32_t value)
        {
            return tools::tlv(type, value);
        }

        // Numbers shorter than their size read as 0.
        template <typename T>
        T read_number(const tools::tlv& record)
        {
            tools::binary_stream bytes = record.value_stream();
            return bytes.read<T>();
        }

        // The outer pack's type-0 record, read as the inner pack.
        bool read_inner_pack(tools::binary_stream& stream, tools::tlvpack& inner)
        {
            tools::tlvpack outer;
            if (!outer.unserialize(stream))
                return false;
            const auto record = outer.get_item(record_tag);
            if (!record)
                return false;
            tools::binary_stream bytes = record->value_stream();
            return inner.unserialize(bytes);
        }

        void write_outer_pack(tools::binary_stream& stream, const tools::tlvpack& inner)
        {
            tools::tlv record;
            record.set_type(record_tag);
            record.set_value(inner);
            tools::tlvpack outer;
            outer.push_child(std::move(record));
            outer.serialize(stream);
        }

        // The span of the value after "aimsid=" up to the next "&" or the end.
        bool find_aimsid_value(const QString& url, qsizetype& start, qsizetype& end)
        {
            const qsizetype key = url.indexOf(QLatin1String(aimsid_key.data(), static_cast<qsizetype>(aimsid_key.size())));
            if (key < 0)
                return false;
            start = key + static_cast<qsizetype>(aimsid_key.size());
            end = url.indexOf(QLatin1Char('&'), start);
            if (end < 0)
                end = url.size();
            return true;
        }
    }

    int64_t current_time_ticks()
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    }

    auth_parameters::auth_parameters()
        : dev_id(config::get().string(config::values::dev_id_win))
        , expired_in(current_seconds())
    {
    }

    bool auth_parameters::is_valid() const
    {
        return has_a_token() || (!password.isEmpty() && !login.isEmpty()) || can_login_by_agent_token() || has_plexa_tokens()
               || has_access_tokens();
    }

    bool auth_parameters::has_a_token() const
    {
        return !a_token.isEmpty() && !dev_id.isEmpty();
    }

    bool auth_parameters::has_plexa_tokens() const
    {
        return plexa_access_token.has_value() && plexa_refresh_token.has_value();
    }

    bool auth_parameters::has_access_tokens() const
    {
        return access_token.has_value() && refresh_token.has_value();
    }

    bool auth_parameters::can_login_by_agent_token() const
    {
        return !agent_token.isEmpty() && !login.isEmpty() && !product_guid.isEmpty();
    }

    void auth_parameters::clear()
    {
        aimid.clear();
        a_token.clear();
        dev_id.clear();
        aimsid.clear();
        session_version.clear();
        product_guid.clear();
        agent_token.clear();
        tenant_id.clear();
        tasks_aimsid.clear();
        extra_text.clear();
        plexa_login.reset();
        plexa_access_token.reset();
        plexa_refresh_token.reset();
        plexa_token_type.reset();
        access_token.reset();
        refresh_token.reset();
        token_type.reset();
        extra_number = -1;
    }

    void auth_parameters::serialize(tools::binary_stream& stream) const
    {
        tools::tlvpack pack;
        pack.push_child(tools::tlv(tag_aimid, aimid));
        pack.push_child(tools::tlv(tag_a_token, a_token));
        pack.push_child(tools::tlv(tag_tenant_id, tenant_id));
        pack.push_child(tools::tlv(tag_dev_id, dev_id));
        pack.push_child(tools::tlv(tag_aimsid, aimsid));
        pack.push_child(number_record(tag_expired_in, expired_in));
        pack.push_child(number_record(tag_time_offset, time_offset));
        pack.push_child(number_record(tag_time_offset_local, time_offset_local));
        pack.push_child(tools::tlv(tag_session_version, session_version));
        pack.push_child(tools::tlv(tag_session_language, session_language));
        pack.push_child(tools::tlv(tag_extra_text, extra_text));
        pack.push_child(number_record(tag_extra_number, extra_number));

        const std::pair<uint32_t, const std::optional<QString>*> optional_texts[] = {
            { tag_plexa_login, &plexa_login },       { tag_plexa_access_token, &plexa_access_token },
            { tag_plexa_refresh_token, &plexa_refresh_token }, { tag_plexa_token_type, &plexa_token_type },
            { tag_access_token, &access_token },     { tag_refresh_token, &refresh_token },
            { tag_token_type, &token_type },
        };
        for (const auto& [tag, text] : optional_texts)
        {
            if (text->has_value())
                pack.push_child(tools::tlv(tag, **text));
        }

        write_outer_pack(stream, pack);
    }

    bool auth_parameters::unserialize(tools::binary_stream& stream, bool messenger_enabled)
    {
        tools::tlvpack pack;
        if (!read_inner_pack(stream, pack))
            return false;

        const auto has = [&pack](uint32_t tag) { return pack.get_item(tag) != nullptr; };
        const bool has_token = has(tag_a_token) || (has(tag_plexa_access_token) && has(tag_plexa_refresh_token))
                               || (has(tag_access_token) && has(tag_refresh_token));
        const bool accepted = (has(tag_aimid) || !messenger_enabled) && has_token && has(tag_dev_id)
                              && (has(tag_aimsid) || !messenger_enabled) && has(tag_expired_in) && has(tag_time_offset);
        if (!accepted)
            return false;

        const auto take_text = [&pack](uint32_t tag, QString& out) {
            if (const auto record = pack.get_item(tag))
                out = record->get_value<QString>();
        };
        const auto take_optional = [&pack](uint32_t tag, std::optional<QString>& out) {
            if (const auto record = pack.get_item(tag))
                out = record->get_value<QString>();
        };

        take_text(tag_aimid, aimid);
        take_text(tag_a_token, a_token);
        take_text(tag_tenant_id, tenant_id);
        take_text(tag_dev_id, dev_id);
        take_text(tag_aimsid, aimsid);
        take_text(tag_extra_text, extra_text);
        if (const auto record = pack.get_item(tag_extra_number))
            extra_number = read_number<int32_t>(*record);
        take_text(tag_session_version, session_version);
        take_text(tag_session_language, session_language);
        if (const auto record = pack.get_item(tag_time_offset_local))
            time_offset_local = read_number<int64_t>(*record);
        expired_in = read_number<int64_t>(*pack.get_item(tag_expired_in));
        time_offset = read_number<int64_t>(*pack.get_item(tag_time_offset));

        take_optional(tag_plexa_login, plexa_login);
        take_optional(tag_plexa_access_token, plexa_access_token);
        take_optional(tag_plexa_refresh_token, plexa_refresh_token);
        take_optional(tag_plexa_token_type, plexa_token_type);
        take_optional(tag_access_token, access_token);
        take_optional(tag_refresh_token, refresh_token);
        take_optional(tag_token_type, token_type);
        return true;
    }

    fetch_parameters::fetch_parameters()
        : next_fetch_time(current_time_ticks())
    {
    }

    void fetch_parameters::serialize(tools::binary_stream& stream) const
    {
        QString masked = fetch_url;
        qsizetype start = 0;
        qsizetype end = 0;
        if (find_aimsid_value(masked, start, end) && end > start)
        {
            const QByteArray value = masked.mid(start, end - start).toUtf8();
            const auto [first, last] = aimsid_single_range_evaluator()(std::string_view(value.constData(), static_cast<size_t>(value.size())));
            const auto length = static_cast<uint64_t>(end - start);
            for (uint64_t i = first; i <= last && i < length; ++i)
                masked[start + static_cast<qsizetype>(i)] = QLatin1Char('*');
        }

        tools::tlvpack pack;
        pack.push_child(tools::tlv(tag_fetch_url, masked));
        pack.push_child(number_record(tag_last_fetch_time, last_fetch_time));
        write_outer_pack(stream, pack);
    }

    bool fetch_parameters::unserialize(tools::binary_stream& stream, const QString& current_aimsid)
    {
        tools::tlvpack pack;
        if (!read_inner_pack(stream, pack))
            return false;
        const auto url_record = pack.get_item(tag_fetch_url);
        const auto time_record = pack.get_item(tag_last_fetch_time);
        if (!url_record || !time_record)
            return false;

        QString url = url_record->get_value<QString>();
        qsizetype start = 0;
        qsizetype end = 0;
        if (find_aimsid_value(url, start, end))
            url.replace(start, end - start, current_aimsid);
        fetch_url = url;
        last_fetch_time = read_number<int64_t>(*time_record);
        return true;
    }

    bool save_auth_parameters(const std::wstring& path, const auth_parameters& record)
    {
        if (tools::get_master_key().empty())
        {
            qCritical("[store_auth_parameters] no storage key: the authorisation record is not written");
            return false;
        }
        tools::binary_stream data;
        record.serialize(data);
        return archive::storage::write_file(path, data, archive::encryption::master_key);
    }

    bool load_auth_parameters(const std::wstring& path, bool messenger_enabled, auth_parameters& record)
    {
        tools::binary_stream data;
        if (!archive::storage::read_file(path, data, archive::encryption::master_key))
            return false;
        return record.unserialize(data, messenger_enabled);
    }

    bool save_fetch_parameters(const std::wstring& path, const fetch_parameters& record)
    {
        tools::binary_stream data;
        record.serialize(data);
        return archive::storage::write_file(path, data);
    }

    bool load_fetch_parameters(const std::wstring& path, const QString& current_aimsid, fetch_parameters& record)
    {
        tools::binary_stream data;
        if (!archive::storage::read_file(path, data))
            return false;
        return record.unserialize(data, current_aimsid);
    }
}
