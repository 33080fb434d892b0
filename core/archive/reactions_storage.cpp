#include "core/archive/reactions_storage.h"

#include <QDebug>
#include <QFile>
#include <QString>

#include "core/archive/archive_file.h"
#include "core/archive/tlv_form.h"
#include "core/configuration/features.h"

namespace core::archive
{
    namespace
    {
        std::string join(const std::vector<int64_t>& ids)
        {
            std::string out;
            for (const auto id : ids)
            {
                if (!out.empty())
                    out += ',';
                out += std::to_string(id);
            }
            return out;
        }
    }

    reactions_storage::reactions_storage(std::wstring index_path, std::wstring data_path)
        : files_(std::move(index_path), std::move(data_path))
    {
    }

    void reactions_storage::load_index()
    {
        if (!files_.load_index(true))
            qWarning("read reaction cache index failed");
    }

    void reactions_storage::get_reactions(const std::vector<int64_t>& ids, reactions_vector& found, std::vector<int64_t>& missing)
    {
        if (!files_.index_loaded())
            load_index();
        if (!files_.open_data(open_mode::read))
        {
            qWarning("open reaction cache storage failed, msg ids: %s", join(ids).c_str());
            missing = ids;
            return;
        }
        file_closer close{ files_.data() };
        std::vector<int64_t> not_found;
        for (const auto id : ids)
        {
            if (const auto* offset = files_.offset_of(id))
            {
                tools::binary_stream block;
                if (!files_.read_block(*offset, block))
                {
                    qWarning("read msg reactions failed, msg_id %lld, offset %lld", static_cast<long long>(id), static_cast<long long>(*offset));
                }
                else
                {
                    reactions_data record;
                    if (record.unserialize(block))
                    {
                        found.push_back(std::move(record));
                        continue;
                    }
                }
            }
            missing.push_back(id);
            not_found.push_back(id);
        }
        if (!not_found.empty())
            qWarning("reaction cache not found for msg ids: %s", join(not_found).c_str());
    }

    reactions_storage::index_record reactions_storage::write_record(const reactions_data& record)
    {
        tools::binary_stream block;
        record.serialize(block);
        storage::result_type result;
        const auto index = files_.append(record.msg_id, block, result);
        if (!result.succeeded)
            qWarning("write reactions failed, msg %lld, error code %d", static_cast<long long>(record.msg_id), result.error);
        return index;
    }

    std::pair<reactions_storage::index_record, bool> reactions_storage::rewrite_record(reactions_data record, int64_t offset,
                                                                                       const on_stored& stored)
    {
        tools::binary_stream old_block;
        const bool read = files_.read_block(offset, old_block);
        const int64_t old_length = old_block.available();
        reactions_data cached;
        const bool parsed = read && cached.unserialize(old_block);
        if (!read)
            qWarning("read reaction cache failed, msg id: %lld, offset %lld", static_cast<long long>(record.msg_id), static_cast<long long>(offset));
        if (!parsed)
            qWarning("unserialize reaction cache failed, msg id: %lld, offset %lld", static_cast<long long>(record.msg_id),
                     static_cast<long long>(offset));

        if (core::get_reactions_config().enabled && parsed)
        {
            if (record.version < cached.version)
                return { {}, false };
            if (record.update_kind == static_cast<int32_t>(reactions_update_kind::own_reaction))
                record.reactions = cached.reactions;
            else if (record.update_kind == static_cast<int32_t>(reactions_update_kind::counters))
                record.my_reaction = cached.my_reaction;
        }

        tools::binary_stream fresh;
        record.serialize(fresh);
        std::pair<index_record, bool> result{ {}, false };
        if (read && fresh.available() <= old_length)
        {
            const auto written = files_.overwrite(offset, fresh, old_length);
            if (!written.succeeded)
                qWarning("rewrite reactions failed, msg %lld, error code %d", static_cast<long long>(record.msg_id), written.error);
        }
        else
        {
            result = { write_record(record), true };
        }
        if (stored)
            stored(record);
        return result;
    }

    reactions_vector reactions_storage::store(const reactions_vector& records, bool collect)
    {
        reactions_vector result;
        if (!files_.index_loaded())
            load_index();
        if (!files_.open_data(open_mode::read_write))
            return result;
        std::vector<index_record> appended;
        {
            file_closer close{ files_.data() };
            const on_stored keep = [&result](const reactions_data& r) { result.push_back(r); };
            for (const auto& record : records)
            {
                if (const auto* offset = files_.offset_of(record.msg_id))
                {
                    const auto [index, was_appended] = rewrite_record(record, *offset, collect ? keep : on_stored());
                    if (was_appended)
                        appended.push_back(index);
                }
                else
                {
                    appended.push_back(write_record(record));
                    if (collect)
                        result.push_back(record);
                }
            }
        }
        files_.save_index(appended, [](int64_t key, int32_t error) {
            qWarning("write reactions failed, msg %lld, error code %d", static_cast<long long>(key), error);
        });
        return result;
    }

    void reactions_storage::insert_reactions(const reactions_vector& records) { store(records, false); }

    reactions_vector reactions_storage::update_reactions(const reactions_vector& records) { return store(records, true); }

    void reactions_storage::clear()
    {
        for (const auto& path : files_.clear())
            qWarning("remove reaction cache failed: %s", QString::fromStdWString(path).toUtf8().constData());
    }
}
