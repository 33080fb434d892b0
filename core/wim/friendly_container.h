#pragma once
// The account's display-name table: the name, nickname and official flag of every contact and chat
// the engine has heard of, merged from the contact list and from what other replies tell, so
// that only changes travel to the GUI as "friendly/update".

#include "core/archive/persons.h"

#include <QtCore/QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace core::wim
{
    struct friendly_entry
    {
        std::string sn;
        QString friendly;
        QString nick;
        std::optional<bool> official;
    };

    class friendly_container
    {
    public:
        // `authoritative`: the data is the contact list's own, and later data that is not leaves
        // it alone. `fill_only`: only entries without a name yet take the new data; otherwise an
        // entry changes when its name, nickname or official flag differs. An empty name never
        // wipes a known one. Answers the entries that changed.
        std::vector<friendly_entry> merge(const archive::persons_map& persons, bool authoritative, bool fill_only);
        std::optional<friendly_entry> merge(const std::string& sn, const QString& friendly, const QString& nick,
                                            std::optional<bool> official, bool authoritative, bool fill_only);

        QString get_friendly(const std::string& sn) const;
        QString get_nick(const std::string& sn) const;

    private:
        struct stored
        {
            QString friendly;
            QString nick;
            std::optional<bool> official;
            bool authoritative = false;
        };
        std::unordered_map<std::string, stored> entries_;
    };
}
