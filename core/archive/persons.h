#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QString>

namespace core::archive
{
    // One person of a server "persons" list.
    struct person
    {
        QString friendly;
        QString nick;
        QString first_name;
        QString middle_name;
        QString last_name;
        std::optional<bool> official;
        bool is_federation = false;

        bool operator==(const person& other) const = default;
    };

    // Persons keyed by their id as UTF-8 text, ordered by that text.
    using persons_map = std::map<std::string, person>;
    using persons_map_ptr = std::shared_ptr<persons_map>;
}
