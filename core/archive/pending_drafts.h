#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QString>

namespace core::archive
{
    // The chats whose drafts wait to be uploaded, in queue order, kept in "pending.drafts.db".
    class pending_drafts
    {
    public:
        explicit pending_drafts(std::wstring path);

        // The chat changed last is uploaded next.
        void add(const QString& contact, int64_t time);
        // After an upload of the draft with the given time.
        void remove(const std::string& contact, int64_t time);
        std::string next() const { return entries_.empty() ? std::string() : entries_.front().first; }
        const std::vector<std::pair<std::string, int64_t>>& entries() const { return entries_; }

        void read_from_file();
        void write_to_file() const;

    private:
        std::wstring path_;
        std::vector<std::pair<std::string, int64_t>> entries_;
    };
}
