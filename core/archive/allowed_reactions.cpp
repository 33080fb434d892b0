#include "core/archive/allowed_reactions.h"

#include <ctime>

#include <QDebug>
#include <QFile>

#include "core/archive/coll_util.h"
#include "core/archive/file_replace.h"
#include "core/archive/storage.h"
#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        // The file is one tlv pack of these records; the emojis are a nested pack with one
        // record per emoji, numbered from 0.
        enum tlv_type : uint32_t
        {
            chat_id_tlv = 1,
            policy_tlv = 2,
            version_tlv = 3,
            last_update_tlv = 4,
            emojis_tlv = 5,
        };
    }

    void allowed_reactions_data::serialize(coll_helper& coll) const
    {
        ibase_ptr<iarray> list(coll->create_array());
        for (const auto& emoji : emojis)
            coll::push_qstring(coll.get(), list.get(), emoji);
        coll.set_value_as_array("emojis", list.get());
        if (!chat_id.empty())
            coll.set_value_as_string("chat_id", chat_id);
        coll.set_value_as_int("policy", static_cast<int32_t>(policy));
        coll.set_value_as_int64("version", version);
    }

    bool allowed_reactions_data::unserialize(const json::value& node)
    {
        bool taken = false;
        if (const auto* list = json::member(node, "emojis"); list && list->IsArray())
        {
            policy = 0;
            emojis.clear();
            for (const auto& e : list->GetArray())
                if (e.IsString())
                    emojis.push_back(QString::fromUtf8(e.GetString(), static_cast<qsizetype>(e.GetStringLength())));
            taken = true;
        }
        else if (const auto* all = json::member(node, "allowAll"); all && all->IsBool())
        {
            policy = 1;
            taken = true;
        }
        else if (const auto* none = json::member(node, "forbidAll"); none && none->IsBool())
        {
            policy = 2;
            taken = true;
        }
        json::get(node, "chatSn", chat_id);
        json::get(node, "version", version);
        return taken;
    }

    allowed_reactions_storage::allowed_reactions_storage(std::wstring path, QString chat_id)
        : path_(std::move(path))
        , chat_id_(std::move(chat_id))
        , order_(std::make_shared<QHash<QString, int>>())
    {
        data_.chat_id = chat_id_.toStdString();
        load();
    }

    void allowed_reactions_storage::load()
    {
        tools::binary_stream bytes;
        if (!storage::read_file(path_, bytes, encryption::master_key_when_enabled))
            return;
        const tlv_form::pack_view pack(tlv_form::unread(bytes));
        if (!pack.ok())
            return;
        if (const auto* i = pack.find(policy_tlv))
            data_.policy = i->u32();
        if (const auto* i = pack.find(version_tlv))
            data_.version = i->i64();
        if (const auto* i = pack.find(last_update_tlv))
            last_update_ = i->i64();
        if (const auto* i = pack.find(emojis_tlv))
        {
            const tlv_form::pack_view list(*i);
            for (uint32_t n = 0; n < list.size(); ++n)
                if (const auto* emoji = list.find(n))
                    data_.emojis.push_back(emoji->qtext());
        }
        rebuild_order();
    }

    void allowed_reactions_storage::save() const
    {
        tools::binary_stream bytes;
        tlv_form::writer w(bytes);
        w.text(chat_id_tlv, data_.chat_id);
        w.u32(policy_tlv, data_.policy);
        w.i64(version_tlv, data_.version);
        w.i64(last_update_tlv, last_update_);
        const auto list = w.begin(emojis_tlv);
        for (int n = 0; n < data_.emojis.size(); ++n)
            w.qtext(static_cast<uint32_t>(n), data_.emojis[n]);
        w.end(list);
        replace_file(path_, bytes);
    }

    void allowed_reactions_storage::rebuild_order()
    {
        order_ = std::make_shared<QHash<QString, int>>();
        for (int n = 0; n < data_.emojis.size(); ++n)
            order_->insert(data_.emojis[n], n);
    }

    void allowed_reactions_storage::stamp()
    {
        last_update_ = static_cast<int64_t>(std::time(nullptr));
        rebuild_order();
        save();
    }

    void allowed_reactions_storage::set(const allowed_reactions_data& data)
    {
        data_.emojis = data.emojis;
        data_.policy = data.policy;
        data_.version = data.version;
        stamp();
    }

    void allowed_reactions_storage::update(const allowed_reactions_data& data)
    {
        data_.emojis = data.emojis;
        data_.policy = data.policy;
        stamp();
    }

    void allowed_reactions_storage::clear()
    {
        const auto name = QString::fromStdWString(path_);
        if (!QFile::remove(name))
            qWarning("remove allowed reaction cache failed: %s", name.toUtf8().constData());
        data_ = allowed_reactions_data();
        data_.chat_id = chat_id_.toStdString();
        last_update_ = -1;
        order_ = std::make_shared<QHash<QString, int>>();
    }
}
