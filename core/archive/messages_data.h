#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/archive/history_message.h"
#include "core/archive/storage.h"

namespace core::archive
{
    // A message id with the reason its stored body could not be read.
    using read_errors = std::vector<std::pair<int64_t, int32_t>>;

    // One chat's data file: the message bodies, one storage block each, only ever appended.
    class messages_data
    {
    public:
        explicit messages_data(std::wstring path);

        // Exactly one message per header, a placeholder where the body cannot be read.
        void get_messages(const std::vector<message_header>& headers, history_block& out, read_errors& errors);
        storage::result_type update(const history_block& messages);
        void clear();
        bool is_too_big() const;

        const std::wstring& path() const { return path_; }

    private:
        history_block get_modifications(storage& file, const message_header& header);

        std::wstring path_;
    };

    // The stand-in of a message whose body could not be read.
    inline constexpr const char* invalid_message_text = "Invalid message data. Will be updated soon";
}
