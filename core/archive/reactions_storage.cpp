#include "core/archive/reactions_storage.h"

#include <QDebug>
#include <QFile>
#include <QString>

#include "core/archive/tlv_form.h"
#include "core/configuration/features.h"

namespace core::archive
{
    namespace
    {
        enum index_tlv : uint32_t
        {
            offset_tlv = 1,
            msg_id_tlv = 2,
        };

        struct closer
        {
            storage& file;
            ~closer() { file.close(); }
        };

        bool open(storage& file, open_mode mode) { return file.open(mode, encryption::master_key_when_enabled, {}, true); }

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

        // A record padded with zeros to a fifth more than its length, so that a longer newer
        // version still fits in the same block.
        tools::binary_stream padded(const reactions_data& record)
        {
            tools::binary_stream out;
            record.serialize(out);
            const int64_t length = out.available();
            const std::string zeros(static_cast<size_t>(length / 5), '\0');
            out.write_bytes(zeros.data(), static_cast<int64_t>(zeros.size()));
            return out;
        }
    }

    reactions_storage::reactions_storage(std::wstring index_path, std::wstring data_path)
        : index_path_(std::move(index_path))
        , data_path_(std::move(data_path))
        , index_file_(std::make_unique<storage>(index_path_))
        , data_file_(std::make_unique<storage>(data_path_))
    {
    }

    void reactions_storage::load_index()
    {
        if (!open(*index_file_, open_mode::read))
            return;
        closer close{ *index_file_ };
        int64_t position = 0;
        tools::binary_stream block;
        if (!index_file_->read_data_block(-1, block))
        {
            index_loaded_ = true;
            return;
        }
        for (;;)
        {
            const tlv_form::pack_view pack(tlv_form::unread(block));
            const auto* offset = pack.find(offset_tlv);
            const auto* id = pack.find(msg_id_tlv);
            if (!pack.ok() || !offset || !id)
            {
                qWarning("read reaction cache index failed");
                return;
            }
            data_offsets_[id->i64()] = offset->i64();
            index_positions_[id->i64()] = position;
            position = index_file_->get_offset();
            block.reset();
            if (!index_file_->read_data_block(-1, block))
            {
                index_loaded_ = true;
                return;
            }
        }
    }

    void reactions_storage::get_reactions(const std::vector<int64_t>& ids, reactions_vector& found, std::vector<int64_t>& missing)
    {
        if (!index_loaded_)
            load_index();
        if (!open(*data_file_, open_mode::read))
        {
            qWarning("open reaction cache storage failed, msg ids: %s", join(ids).c_str());
            missing = ids;
            return;
        }
        closer close{ *data_file_ };
        std::vector<int64_t> not_found;
        for (const auto id : ids)
        {
            const auto it = data_offsets_.find(id);
            if (it != data_offsets_.end())
            {
                tools::binary_stream block;
                if (!data_file_->read_data_block(it->second, block))
                {
                    qWarning("read msg reactions failed, msg_id %lld, offset %lld", static_cast<long long>(id), static_cast<long long>(it->second));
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
        auto block = padded(record);
        data_file_->seek_to_end();
        int64_t offset = 0;
        const auto result = data_file_->write_data_block(block, offset);
        if (!result.succeeded)
        {
            qWarning("write reactions failed, msg %lld, error code %d", static_cast<long long>(record.msg_id), result.error);
            return { -1, record.msg_id };
        }
        data_offsets_[record.msg_id] = offset;
        return { offset, record.msg_id };
    }

    std::pair<reactions_storage::index_record, bool> reactions_storage::rewrite_record(reactions_data record, int64_t offset,
                                                                                       const on_stored& stored)
    {
        tools::binary_stream old_block;
        const bool read = data_file_->read_data_block(offset, old_block);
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
            const std::string zeros(static_cast<size_t>(old_length - fresh.available()), '\0');
            fresh.write_bytes(zeros.data(), static_cast<int64_t>(zeros.size()));
            const auto written = data_file_->update_data_block(offset, fresh);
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
        if (!index_loaded_)
            load_index();
        if (!open(*data_file_, open_mode::read_write))
            return result;
        std::vector<index_record> appended;
        {
            closer close{ *data_file_ };
            const on_stored keep = [&result](const reactions_data& r) { result.push_back(r); };
            for (const auto& record : records)
            {
                const auto it = data_offsets_.find(record.msg_id);
                if (it != data_offsets_.end())
                {
                    const auto [index, was_appended] = rewrite_record(record, it->second, collect ? keep : on_stored());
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
        save_index_records(appended);
        return result;
    }

    void reactions_storage::insert_reactions(const reactions_vector& records) { store(records, false); }

    reactions_vector reactions_storage::update_reactions(const reactions_vector& records) { return store(records, true); }

    void reactions_storage::save_index_records(const std::vector<index_record>& records)
    {
        if (!open(*index_file_, open_mode::read_write))
            return;
        closer close{ *index_file_ };
        for (const auto& record : records)
        {
            if (record.offset == -1)
                continue;
            tools::binary_stream payload;
            tlv_form::writer w(payload);
            w.i64(offset_tlv, record.offset);
            w.i64(msg_id_tlv, record.msg_id);
            storage::result_type result;
            const auto it = index_positions_.find(record.msg_id);
            if (it != index_positions_.end())
            {
                result = index_file_->update_data_block(it->second, payload);
            }
            else
            {
                int64_t position = 0;
                index_file_->seek_to_end();
                result = index_file_->write_data_block(payload, position);
                if (result.succeeded)
                    index_positions_[record.msg_id] = position;
            }
            if (!result.succeeded)
                qWarning("write reactions failed, msg %lld, error code %d", static_cast<long long>(record.msg_id), result.error);
        }
    }

    void reactions_storage::clear()
    {
        index_positions_.clear();
        data_offsets_.clear();
        index_loaded_ = false;
        for (const auto& path : { index_path_, data_path_ })
        {
            const auto name = QString::fromStdWString(path);
            if (!QFile::remove(name))
                qWarning("remove reaction cache failed: %s", name.toUtf8().constData());
        }
    }
}
