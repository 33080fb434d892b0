#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/archive/history_message.h"
#include "core/archive/storage.h"

namespace core::archive
{
    // One chat's messages that mention the user, by id, mirrored in the chat's "_mentions" file.
    class mentions_me
    {
    public:
        explicit mentions_me(std::wstring path);

        bool load_from_local();
        void add(const history_message_sptr& message);
        storage::result_type save(const history_message_sptr& message);
        bool save_all();
        void delete_up_to(int64_t id);
        std::optional<int64_t> get_first_id() const;
        history_block get_mentions() const;

    private:
        bool loaded_ = false;
        std::wstring path_;
        std::unique_ptr<storage> storage_;
        std::map<int64_t, history_message_sptr> mentions_;
    };
}
