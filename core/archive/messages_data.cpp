#include "core/archive/messages_data.h"

#include <filesystem>

#include <QDebug>

#include "core/archive/archive_file.h"
#include "core/configuration/features.h"

namespace core::archive
{
    namespace
    {
        history_message_sptr placeholder(const message_header& header)
        {
            auto m = std::make_shared<history_message>();
            m->msgid = header.msgid;
            m->prev_msgid = header.prev_msgid;
            m->time = header.time;
            m->flags = header.flags;
            m->data_offset = header.data_offset;
            m->data_size = header.data_size;
            m->update_patch_version = header.update_patch_version;
            m->offline_version = header.offline_version;
            m->text = QString::fromLatin1(invalid_message_text);
            return m;
        }

        // The header's place and marks go to the message read for it.
        void take_header(history_message& m, const message_header& header)
        {
            m.apply_header_flags(header);
            m.prev_msgid = header.prev_msgid;
            m.data_offset = header.data_offset;
            m.data_size = header.data_size;
        }
    }

    messages_data::messages_data(std::wstring path)
        : path_(std::move(path))
    {
    }

    history_block messages_data::get_modifications(storage& file, const message_header& header)
    {
        history_block out;
        if (!(header.flags & (message_flags::modified | message_flags::updated)))
            return out;
        for (const auto& modification : header.modifications)
        {
            tools::binary_stream block;
            if (!file.read_data_block(modification.data_offset, block))
            {
                qWarning("invalid modification data");
                continue;
            }
            auto m = std::make_shared<history_message>();
            if (m->unserialize(block) != 0)
            {
                qWarning("unserialize modification error");
                continue;
            }
            if (m->msgid != modification.msgid)
            {
                qWarning("modification data invalid");
                continue;
            }
            out.push_back(std::move(m));
        }
        return out;
    }

    void messages_data::get_messages(const std::vector<message_header>& headers, history_block& out, read_errors& errors)
    {
        storage file(path_);
        if (!open_archive_file(file, open_mode::read))
        {
            errors.emplace_back(-1, -1);
            return;
        }
        file_closer close{ file };
        const size_t first = out.size();
        out.reserve(first + headers.size());
        tools::binary_stream block;
        for (const auto& header : headers)
        {
            block.reset();
            if (header.data_offset < 0 || !header.has_data() || !file.read_data_block(header.data_offset, block))
            {
                qCritical("invalid message data");
                errors.emplace_back(header.msgid, 1);
                out.push_back(placeholder(header));
                continue;
            }
            auto m = std::make_shared<history_message>();
            if (m->unserialize(block) != 0)
            {
                qCritical("unserialize message error");
                errors.emplace_back(header.msgid, 2);
                out.push_back(placeholder(header));
                continue;
            }
            if (m->msgid != header.msgid)
            {
                qCritical("message data invalid: dataID %lld indexID %lld", static_cast<long long>(m->msgid), static_cast<long long>(header.msgid));
                errors.emplace_back(header.msgid, 3);
                out.push_back(placeholder(header));
                continue;
            }
            take_header(*m, header);
            if (header.has_modifications())
                m->apply_modifications(get_modifications(file, header));
            out.push_back(std::move(m));
        }
        if (out.size() - first != headers.size())
            errors.emplace_back(-1, 4);
    }

    storage::result_type messages_data::update(const history_block& messages)
    {
        storage file(path_);
        if (!open_archive_file(file, open_mode::read_write))
            return { false, 0 };
        file_closer close{ file };
        tools::binary_stream buffer;
        for (const auto& m : messages)
        {
            buffer.reset();
            m->serialize(buffer);
            const auto size = static_cast<uint32_t>(buffer.available());
            int64_t offset = 0;
            const auto result = file.write_data_block(buffer, offset);
            if (!result.succeeded)
                return result;
            m->data_offset = offset;
            m->data_size = size;
        }
        return { true, 0 };
    }

    void messages_data::clear()
    {
        storage file(path_);
        if (open_archive_file(file, open_mode::rewrite))
            file.close();
    }

    bool messages_data::is_too_big() const
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(std::filesystem::path(path_), ec);
        return !ec && static_cast<int64_t>(size) > core::get_maximum_history_file_size();
    }
}
