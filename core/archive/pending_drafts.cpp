#include "core/archive/pending_drafts.h"

#include <algorithm>

#include "core/archive/archive_file.h"
#include "common/log/log_categories.h"
#include "core/archive/file_replace.h"
#include "core/archive/storage.h"
#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            contact_tlv = 1,
            time_tlv = 2,
        };
    }

    pending_drafts::pending_drafts(std::wstring path)
        : path_(std::move(path))
    {
        qCDebug(lcDraft, "draft storage create %s", QString::fromStdWString(path_).toUtf8().constData());
        read_from_file();
    }

    void pending_drafts::add(const QString& contact, int64_t time)
    {
        const auto id = contact.toStdString();
        qCInfo(lcDraft, "add pending draft %s time %lld, count %zu", id.c_str(), static_cast<long long>(time), entries_.size());
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == id; });
        if (it == entries_.end())
        {
            entries_.insert(entries_.begin(), { id, time });
        }
        else if (it->second < time)
        {
            qCDebug(lcDraft, "old time %lld", static_cast<long long>(it->second));
            it->second = time;
        }
        write_to_file();
    }

    void pending_drafts::remove(const std::string& contact, int64_t time)
    {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == contact; });
        if (it == entries_.end())
            return;
        qCInfo(lcDraft, "remove pending draft %s, time %lld, queue time %lld, count %zu", contact.c_str(), static_cast<long long>(time),
               static_cast<long long>(it->second), entries_.size());
        if (time < it->second)
        {
            // The draft changed again during the upload: it goes to the back of the queue.
            auto entry = *it;
            entries_.erase(it);
            entries_.push_back(std::move(entry));
        }
        else
        {
            entries_.erase(it);
        }
        write_to_file();
    }

    void pending_drafts::read_from_file()
    {
        qCDebug(lcDraft, "about to read pending draft, storage %s", QString::fromStdWString(path_).toUtf8().constData());
        storage file(path_);
        if (!open_archive_file(file, open_mode::read))
        {
            qCDebug(lcDraft, "read pending draft from storage fail");
            return;
        }
        tools::binary_stream block;
        while (file.read_data_block(-1, block))
        {
            const tlv_form::pack_view pack(tlv_form::unread(block));
            if (!pack.ok())
                break;
            const auto* contact = pack.find(contact_tlv);
            const auto* time = pack.find(time_tlv);
            if (contact && time)
            {
                const int64_t t = time->i64();
                if (t >= 0 && contact->size > 0)
                {
                    entries_.emplace_back(contact->text(), t);
                    qCDebug(lcDraft, "read pending draft %s time %lld", entries_.back().first.c_str(), static_cast<long long>(t));
                }
            }
            block.reset();
        }
        file.close();
    }

    void pending_drafts::write_to_file() const
    {
        rewrite_blocks(path_, [this](storage& file) {
            for (const auto& [contact, time] : entries_)
            {
                tools::binary_stream block;
                tlv_form::writer w(block);
                w.text(contact_tlv, contact);
                w.i64(time_tlv, time);
                int64_t offset = 0;
                file.write_data_block(block, offset);
            }
            return true;
        });
    }
}
