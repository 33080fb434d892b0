#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace core::archive
{
    // Which messages of which chats have reactions the user has not seen yet.
    struct reaction_indicators_data
    {
        int64_t event_id = 0;
        std::unordered_map<std::string, std::unordered_set<int64_t>> indicators;

        void add(const std::string& chat, const std::vector<int64_t>& ids);
        void remove(const std::string& chat, const std::vector<int64_t>& ids);
        void remove_empty();

        bool operator==(const reaction_indicators_data& other) const = default;
    };

    // The account's indicators and their file "reaction_indicators.db", rewritten whole on change.
    class reaction_indicators_storage
    {
    public:
        explicit reaction_indicators_storage(std::wstring path);

        void load();
        void save() const;
        reaction_indicators_data get_data() const { return data_; }
        void set_data(const reaction_indicators_data& data);
        void clear();

    private:
        std::wstring path_;
        reaction_indicators_data data_;
    };
}
