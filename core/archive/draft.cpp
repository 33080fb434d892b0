#include "core/archive/draft.h"

#include <QFile>

#include "common/log/log_categories.h"
#include "core/archive/file_replace.h"
#include "core/archive/storage.h"
#include "core/archive/tlv_form.h"
#include "core/collection_helper.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            state_tlv = 1,
            time_tlv = 2,
            message_tlv = 3,
            local_timestamp_tlv = 4,
            contact_name_tlv = 5,
        };
    }

    bool draft::is_empty() const
    {
        if (!message)
            return true;
        const auto& m = *message;
        const bool has_parts = m.sticker || m.file_sharing || !m.file_sharing_group_.isEmpty() || !m.quotes.empty() || m.shared_contact
                               || m.geo || m.poll || m.task || m.voip || m.chat_event;
        return m.text.isEmpty() && !has_parts;
    }

    bool draft::unserialize(const json::value& node, const std::string& contact)
    {
        message = std::make_shared<history_message>();
        if (node.IsObject())
            json::get(node, "time", time);
        if (time <= 0)
            return false;
        return message->unserialize(node, contact) != 0;
    }

    void draft::serialize(coll_helper& coll, int64_t time_offset) const
    {
        coll.set_value_as_bool("synced", state == synced);
        int64_t local = 0;
        if (local_timestamp > 0)
            local = local_timestamp;
        else if (time > 0)
            local = (time + time_offset) * 1000;
        else
            local = static_cast<int64_t>(time) * 1000;
        coll.set_value_as_int64("local_timestamp", local);
        coll.set_value_as_int("server_timestamp", time);
        if (message)
        {
            coll_helper m(coll->create_collection(), true);
            message->serialize(m, 0, true);
            coll.set_value_as_collection("message", m.get());
        }
    }

    draft_storage::draft_storage(std::wstring path)
        : path_(std::move(path))
    {
        load();
    }

    void draft_storage::load()
    {
        tools::binary_stream bytes;
        if (!storage::read_file(path_, bytes, encryption::master_key_when_enabled))
            return;

        const tlv_form::pack_view pack(tlv_form::unread(bytes));
        bool message_taken = false;
        if (pack.ok())
        {
            if (const auto* i = pack.find(state_tlv))
                draft_.state = i->i32();
            if (const auto* i = pack.find(message_tlv))
            {
                auto m = std::make_shared<history_message>();
                if (m->unserialize(i->view()) == 0)
                {
                    draft_.message = std::move(m);
                    message_taken = true;
                }
            }
            if (const auto* i = pack.find(time_tlv))
                draft_.time = i->i32();
            if (const auto* i = pack.find(local_timestamp_tlv))
                draft_.local_timestamp = i->i64();
            if (const auto* i = pack.find(contact_name_tlv))
                draft_.contact_name = i->qtext();
        }
        if (!pack.ok() || !message_taken || draft_.time <= 0)
        {
            QFile::remove(QString::fromStdWString(path_));
            draft_ = draft();
        }
        qCDebug(lcDraft, "draft message size: %lld, state: %d, time: %d",
                static_cast<long long>(draft_.message ? draft_.message->text.size() : 0), draft_.state, draft_.time);
    }

    void draft_storage::save() const
    {
        tools::binary_stream bytes;
        tlv_form::writer w(bytes);
        w.i32(state_tlv, draft_.state);
        w.i32(time_tlv, draft_.time);
        w.i64(local_timestamp_tlv, draft_.local_timestamp);
        w.qtext(contact_name_tlv, draft_.contact_name);
        if (draft_.message)
        {
            const auto mark = w.begin(message_tlv);
            draft_.message->serialize(bytes);
            w.end(mark);
        }
        replace_file(path_, bytes);
    }

    void draft_storage::set(const draft& incoming)
    {
        draft next = incoming;
        // A newer edit on this device wins even when its server time lags.
        if (draft_.local_timestamp > 0 && next.local_timestamp >= draft_.local_timestamp && next.time < draft_.time)
            next.time = draft_.time;
        if (next.time < draft_.time)
            return;
        draft_ = std::move(next);
        save();
    }
}
