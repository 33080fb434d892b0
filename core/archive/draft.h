#pragma once

// A chat's draft: the unsent text of its input field, kept in the chat's draft file and
// synchronised with the server.

#include <cstdint>
#include <memory>
#include <string>

#include <QString>

#include "core/archive/history_message.h"

namespace core
{
    class coll_helper;
}

namespace core::archive
{
    struct draft
    {
        enum draft_state : int32_t
        {
            local = 0,
            synced = 2,
        };

        int32_t state = local;
        int32_t time = 0;            // server clock, seconds; 0 or less: none
        int64_t local_timestamp = 0; // local clock, milliseconds; 0 or less: none
        std::shared_ptr<history_message> message;
        QString contact_name;
        int64_t person_flag = 0; // kept in memory only

        // No message, or a message without text and without parts.
        bool is_empty() const;

        // The server's draft for the contact; true when it could not be read.
        bool unserialize(const json::value& node, const std::string& contact);

        void serialize(coll_helper& coll, int64_t time_offset) const;
    };

    // A chat's draft bound to its file: loaded when made, rewritten whole when a newer draft comes.
    class draft_storage
    {
    public:
        explicit draft_storage(std::wstring path);

        void load();
        void save() const;
        // Keeps the newer of the stored and the incoming draft; saves when it takes the incoming one.
        void set(const draft& incoming);
        const draft& get() const { return draft_; }

    private:
        std::wstring path_;
        draft draft_;
    };
}
