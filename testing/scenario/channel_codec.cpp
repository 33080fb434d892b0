#include "testing/scenario/channel_codec.h"

#include <QtCore/QJsonArray>

#include <string>
#include <unordered_map>

namespace scenario
{
    namespace
    {
        enum class kind
        {
            text,
            boolean,
            int32,
            int64,
            uint32,
            collection,
            collections,  // array of collections
            texts,        // array of texts
            int64s,       // array of int64
        };

        // Keys of the messages a GUI reads while it signs in, sends, reads history and dialog
        // states, with the kind the core writes for each.
        const std::unordered_map<std::string, kind>& vocabulary()
        {
            static const std::unordered_map<std::string, kind> keys = {
                { "contact", kind::text }, { "aimId", kind::text }, { "aimid", kind::text }, { "login", kind::text },
                { "text", kind::text }, { "internal_id", kind::text }, { "my_aimid", kind::text },
                { "sender_friendly", kind::text }, { "friendly", kind::text }, { "sn", kind::text },
                { "aimsid", kind::text }, { "auth_url", kind::text }, { "reason", kind::text },
                { "result", kind::boolean }, { "has_valid_login", kind::boolean }, { "locked", kind::boolean },
                { "outgoing", kind::boolean }, { "deleted", kind::boolean }, { "is_chat", kind::boolean },
                { "updated", kind::boolean }, { "clear_data", kind::boolean }, { "visible", kind::boolean },
                { "error", kind::int32 }, { "flags", kind::int32 }, { "time", kind::int32 }, { "send_error", kind::int32 },
                { "unread_mention_count", kind::int32 }, { "dialogs_count", kind::int32 }, { "state", kind::int32 },
                { "id", kind::int64 }, { "prev_id", kind::int64 }, { "unreads", kind::int64 }, { "last_msg_id", kind::int64 },
                { "last_msg_in_index", kind::int64 }, { "yours_last_read", kind::int64 },
                { "theirs_last_read", kind::int64 }, { "theirs_last_delivered", kind::int64 }, { "del_up_to", kind::int64 },
                { "last_read_mention", kind::int64 }, { "time_offset", kind::int64 }, { "msg_id", kind::int64 },
                { "message", kind::collection }, { "chat", kind::collection },
                { "messages", kind::collections }, { "dlg_states", kind::collections }, { "intro_messages", kind::collections },
                { "senders", kind::texts }, { "contacts", kind::texts },
                { "ids", kind::int64s },
            };
            return keys;
        }

        QJsonValue read_value(core::ivalue* value, kind k)
        {
            switch (k)
            {
                case kind::text: return value->get_as_qstring();
                case kind::boolean: return value->get_as_bool();
                case kind::int32: return value->get_as_int();
                case kind::int64: return qint64(value->get_as_int64());
                case kind::uint32: return qint64(value->get_as_uint());
                case kind::collection: return read_collection(value->get_as_collection());
                case kind::collections:
                case kind::texts:
                case kind::int64s: {
                    QJsonArray out;
                    const core::iarray* array = value->get_as_array();
                    for (int32_t i = 0; array && i < array->size(); ++i)
                    {
                        core::ivalue* element = array->get_at(i);
                        if (k == kind::collections)
                            out.append(read_collection(element->get_as_collection()));
                        else if (k == kind::texts)
                            out.append(element->get_as_qstring());
                        else
                            out.append(qint64(element->get_as_int64()));
                    }
                    return out;
                }
            }
            return {};
        }

        core::ivalue* make_value(core::icollection* owner, const QJsonValue& typed, QString* error);

        bool fill_array(core::icollection* owner, core::iarray* array, const QJsonArray& items, QString* error)
        {
            for (const auto& item : items)
            {
                core::ivalue* element = make_value(owner, item, error);
                if (!element)
                    return false;
                array->push_back(element);
                element->release();
            }
            return true;
        }

        core::ivalue* make_value(core::icollection* owner, const QJsonValue& typed, QString* error)
        {
            const QJsonObject object = typed.toObject();
            if (object.size() != 1)
            {
                *error = QStringLiteral("a value needs exactly one kind");
                return nullptr;
            }
            const QString tag = object.begin().key();
            const QJsonValue payload = object.begin().value();
            core::ivalue* value = owner->create_value();
            if (tag == QLatin1String("s"))
                value->set_as_string(payload.toString());
            else if (tag == QLatin1String("b"))
                value->set_as_bool(payload.toBool());
            else if (tag == QLatin1String("i"))
                value->set_as_int(int32_t(payload.toInteger()));
            else if (tag == QLatin1String("l"))
                value->set_as_int64(payload.toInteger());
            else if (tag == QLatin1String("u"))
                value->set_as_uint(uint32_t(payload.toInteger()));
            else if (tag == QLatin1String("d"))
                value->set_as_double(payload.toDouble());
            else if (tag == QLatin1String("c"))
            {
                core::icollection* inner = owner->create_collection();
                const bool filled = fill_collection(inner, payload.toObject(), error);
                value->set_as_collection(inner);
                inner->release();
                if (!filled)
                {
                    value->release();
                    return nullptr;
                }
            }
            else if (tag == QLatin1String("a"))
            {
                core::iarray* array = owner->create_array();
                const bool filled = fill_array(owner, array, payload.toArray(), error);
                value->set_as_array(array);
                array->release();
                if (!filled)
                {
                    value->release();
                    return nullptr;
                }
            }
            else
            {
                *error = QStringLiteral("unknown kind \"%1\"").arg(tag);
                value->release();
                return nullptr;
            }
            return value;
        }
    }

    bool fill_collection(core::icollection* collection, const QJsonObject& typed, QString* error)
    {
        for (auto it = typed.begin(); it != typed.end(); ++it)
        {
            core::ivalue* value = make_value(collection, it.value(), error);
            if (!value)
            {
                *error = it.key() + QStringLiteral(": ") + *error;
                return false;
            }
            collection->set_value(it.key().toStdString(), value);
            value->release();
        }
        return true;
    }

    QJsonObject read_collection(core::icollection* collection)
    {
        QJsonObject out;
        if (!collection)
            return out;
        for (const auto& [name, k] : vocabulary())
        {
            if (!collection->is_value_exist(name))
                continue;
            core::ivalue* value = collection->get_value(name);
            out.insert(QString::fromStdString(name), read_value(value, k));
        }
        return out;
    }
}
