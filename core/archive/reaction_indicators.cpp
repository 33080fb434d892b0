#include "core/archive/reaction_indicators.h"

#include <QDebug>
#include <QFile>
#include <QString>

#include "core/archive/file_replace.h"
#include "core/archive/storage.h"
#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            event_id_tlv = 1,
            chats_tlv = 2,
            chat_id_tlv = 1,
            ids_tlv = 2,
            id_tlv = 1,
            chat_item_tlv = 2,
        };
    }

    void reaction_indicators_data::add(const std::string& chat, const std::vector<int64_t>& ids)
    {
        auto& set = indicators[chat];
        set.insert(ids.begin(), ids.end());
    }

    void reaction_indicators_data::remove(const std::string& chat, const std::vector<int64_t>& ids)
    {
        const auto it = indicators.find(chat);
        if (it == indicators.end())
            return;
        for (const auto id : ids)
            it->second.erase(id);
        if (it->second.empty())
            indicators.erase(it);
    }

    void reaction_indicators_data::remove_empty()
    {
        std::erase_if(indicators, [](const auto& entry) { return entry.second.empty(); });
    }

    reaction_indicators_storage::reaction_indicators_storage(std::wstring path)
        : path_(std::move(path))
    {
        load();
    }

    void reaction_indicators_storage::load()
    {
        tools::binary_stream bytes;
        if (!storage::read_file(path_, bytes, encryption::master_key_when_enabled))
        {
            qWarning("reaction_indicators_storage: failed to read cache file");
            return;
        }
        const tlv_form::pack_view pack(tlv_form::unread(bytes));
        if (!pack.ok())
        {
            qWarning("reaction_indicators_storage: failed to unserialize cache");
            return;
        }
        const auto read = [&pack](reaction_indicators_data& out) {
            const auto* event = pack.find(event_id_tlv);
            if (!event)
                return false;
            out.event_id = event->i64();
            const auto* chats = pack.find(chats_tlv);
            if (!chats)
                return true;
            const tlv_form::pack_view list(*chats);
            if (!list.ok())
                return false;
            for (const auto& item : list.items())
            {
                const tlv_form::pack_view chat(item);
                const auto* id = chat.find(chat_id_tlv);
                if (!chat.ok() || !id)
                    return false;
                auto& set = out.indicators[id->text()];
                if (const auto* ids = chat.find(ids_tlv))
                {
                    const tlv_form::pack_view numbers(*ids);
                    if (!numbers.ok())
                        return false;
                    for (const auto& n : numbers.items())
                        set.insert(n.i64());
                }
            }
            return true;
        };
        reaction_indicators_data read_data;
        if (!read(read_data))
        {
            qWarning("reaction_indicators_storage: failed to unserialize reaction indicators data, reset cache");
            data_ = reaction_indicators_data();
            return;
        }
        data_ = std::move(read_data);
    }

    void reaction_indicators_storage::save() const
    {
        tools::binary_stream bytes;
        tlv_form::writer w(bytes);
        w.i64(event_id_tlv, data_.event_id);
        if (!data_.indicators.empty())
        {
            const auto chats = w.begin(chats_tlv);
            for (const auto& [chat, ids] : data_.indicators)
            {
                const auto item = w.begin(chat_item_tlv);
                w.text(chat_id_tlv, chat);
                if (!ids.empty())
                {
                    const auto list = w.begin(ids_tlv);
                    for (const auto id : ids)
                        w.i64(id_tlv, id);
                    w.end(list);
                }
                w.end(item);
            }
            w.end(chats);
        }
        replace_file(path_, bytes);
    }

    void reaction_indicators_storage::set_data(const reaction_indicators_data& data)
    {
        if (&data != &data_)
            data_ = data;
        save();
    }

    void reaction_indicators_storage::clear()
    {
        const auto name = QString::fromStdWString(path_);
        if (!QFile::remove(name))
            qWarning("remove reaction indicators cache failed: %s", name.toUtf8().constData());
        data_ = reaction_indicators_data();
    }
}
