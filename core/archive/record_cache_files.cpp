#include "core/archive/record_cache_files.h"

#include <QFile>
#include <QString>

#include "core/archive/archive_file.h"
#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        enum index_tlv : uint32_t
        {
            offset_tlv = 1,
            key_tlv = 2,
        };
    }

    record_cache_files::record_cache_files(std::wstring index_path, std::wstring data_path)
        : index_path_(std::move(index_path))
        , data_path_(std::move(data_path))
        , index_(index_path_)
        , data_(data_path_)
    {
    }

    bool record_cache_files::open_data(open_mode mode) { return open_archive_file(data_, mode); }

    const int64_t* record_cache_files::offset_of(int64_t key) const
    {
        const auto it = data_offsets_.find(key);
        return it == data_offsets_.end() ? nullptr : &it->second;
    }

    bool record_cache_files::load_index(bool strict)
    {
        if (!open_archive_file(index_, open_mode::read))
            return true;
        int64_t position = 0;
        bool clean = true;
        tools::binary_stream block;
        while (index_.read_data_block(-1, block))
        {
            const tlv_form::pack_view pack(tlv_form::unread(block));
            const auto* offset = pack.find(offset_tlv);
            const auto* key = pack.find(key_tlv);
            const bool parsed = pack.ok() && offset && key;
            if (!parsed && strict)
            {
                clean = false;
                break;
            }
            if (parsed)
                data_offsets_[key->i64()] = offset->i64();
            index_positions_[key ? key->i64() : 0] = position;
            position = index_.get_offset();
            block.reset();
        }
        index_.close();
        loaded_ = clean;
        return clean;
    }

    record_cache_files::index_record record_cache_files::append(int64_t key, tools::binary_stream& record, storage::result_type& result)
    {
        const std::string zeros(static_cast<size_t>(record.available() / 5), '\0');
        record.write_bytes(zeros.data(), static_cast<int64_t>(zeros.size()));
        data_.seek_to_end();
        int64_t offset = 0;
        result = data_.write_data_block(record, offset);
        if (!result.succeeded)
            return { -1, key };
        data_offsets_[key] = offset;
        return { offset, key };
    }

    storage::result_type record_cache_files::overwrite(int64_t offset, tools::binary_stream& record, int64_t block_length)
    {
        const std::string zeros(static_cast<size_t>(block_length - record.available()), '\0');
        record.write_bytes(zeros.data(), static_cast<int64_t>(zeros.size()));
        return data_.update_data_block(offset, record);
    }

    void record_cache_files::save_index_impl(const std::vector<index_record>& records, const std::function<void(int64_t, int32_t)>& on_error)
    {
        if (!open_archive_file(index_, open_mode::read_write))
            return;
        for (const auto& record : records)
        {
            if (record.offset == -1)
                continue;
            tools::binary_stream payload;
            tlv_form::writer w(payload);
            w.i64(offset_tlv, record.offset);
            w.i64(key_tlv, record.key);
            storage::result_type result;
            const auto it = index_positions_.find(record.key);
            if (it != index_positions_.end())
            {
                result = index_.update_data_block(it->second, payload);
            }
            else
            {
                index_.seek_to_end();
                int64_t position = 0;
                result = index_.write_data_block(payload, position);
                if (result.succeeded)
                    index_positions_[record.key] = position;
            }
            if (!result.succeeded)
                on_error(record.key, result.error);
        }
        index_.close();
    }

    std::vector<std::wstring> record_cache_files::clear()
    {
        index_positions_.clear();
        data_offsets_.clear();
        loaded_ = false;
        std::vector<std::wstring> failed;
        for (const auto& path : { index_path_, data_path_ })
        {
            if (!QFile::remove(QString::fromStdWString(path)))
                failed.push_back(path);
        }
        return failed;
    }
}
