#include "core/archive/scheduled_state.h"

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
            version_tlv = 1,
            queued_count_tlv = 2,
            messages_tlv = 3,
            count_tlv = 4,
        };
    }

    void scheduled_state::serialize(tools::binary_stream& out) const
    {
        tlv_form::writer w(out);
        w.text(version_tlv, history_version);
        w.u32(queued_count_tlv, queued_count);
        w.u32(count_tlv, static_cast<uint32_t>(messages.size()));
        if (!messages.empty())
        {
            const auto list = w.begin(messages_tlv);
            for (size_t i = 0; i < messages.size(); ++i)
            {
                const auto item = w.begin(static_cast<uint32_t>(i));
                messages[i]->serialize(out);
                w.end(item);
            }
            w.end(list);
        }
    }

    void scheduled_state::unserialize(const tools::binary_stream& in)
    {
        const tlv_form::pack_view pack(tlv_form::unread(in));
        if (!pack.ok())
        {
            qCCritical(lcScheduledMessages, "failed to deserialize pack");
            return;
        }
        const auto* version = pack.find(version_tlv);
        const auto* queued = pack.find(queued_count_tlv);
        const auto* count = pack.find(count_tlv);
        if (!version || !queued || !count)
        {
            qCCritical(lcScheduledMessages, "failed to get pack items");
            return;
        }
        history_version = version->text();
        queued_count = queued->u32();
        messages.clear();
        const uint32_t n = count->u32();
        if (n == 0)
            return;
        const auto* list = pack.find(messages_tlv);
        if (!list)
        {
            qCCritical(lcScheduledMessages, "failed to get messages from pack");
            return;
        }
        const tlv_form::pack_view items(*list);
        messages.reserve(std::min<size_t>(n, items.size()));
        for (uint32_t i = 0; i < n; ++i)
        {
            const auto* item = items.find(i);
            if (!item)
            {
                qCCritical(lcScheduledMessages, "failed to get message %d", static_cast<int>(i));
                return;
            }
            auto message = std::make_shared<history_message>();
            if (message->unserialize(item->view()) != 0)
            {
                qCCritical(lcScheduledMessages, "failed to deserialize message %d", static_cast<int>(i));
                return;
            }
            messages.push_back(std::move(message));
        }
    }

    void scheduled_state::save(const std::wstring& path, const scheduled_state& state)
    {
        tools::binary_stream bytes;
        state.serialize(bytes);
        replace_file(path, bytes);
    }

    scheduled_state scheduled_state::load(const std::wstring& path)
    {
        scheduled_state state;
        tools::binary_stream bytes;
        if (storage::read_file(path, bytes, encryption::master_key_when_enabled))
            state.unserialize(bytes);
        return state;
    }
}
