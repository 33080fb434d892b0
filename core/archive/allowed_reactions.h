#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QHash>
#include <QString>
#include <QStringList>

#include "core/archive/json_values.h"

namespace core
{
    class coll_helper;
}

namespace core::archive
{
    // The reactions allowed in one chat.
    struct allowed_reactions_data
    {
        std::string chat_id;
        QStringList emojis;
        uint32_t policy = 0;
        int64_t version = -1;

        bool is_valid() const { return !emojis.isEmpty() || policy != 0 || version != -1; }
        void serialize(coll_helper& coll) const;
        // "emojis", else "allowAll", else "forbidAll", then "chatSn" and "version"; true when a policy was taken.
        bool unserialize(const json::value& node);

        bool operator==(const allowed_reactions_data& other) const = default;
    };

    using reactions_order_map = std::shared_ptr<QHash<QString, int>>;

    // The allowed reactions of one chat (or, with an empty chat id, of the account) and their file.
    class allowed_reactions_storage
    {
    public:
        allowed_reactions_storage(std::wstring path, QString chat_id);

        allowed_reactions_data get() const { return data_; }
        int64_t last_update() const { return last_update_; }
        reactions_order_map order_map() const { return order_; }

        // Takes emojis, policy and version.
        void set(const allowed_reactions_data& data);
        // Takes emojis and policy; the version stays.
        void update(const allowed_reactions_data& data);
        void clear();

    private:
        void load();
        void save() const;
        void stamp();
        void rebuild_order();

        std::wstring path_;
        QString chat_id_;
        allowed_reactions_data data_;
        int64_t last_update_ = -1;
        reactions_order_map order_;
    };
}
