#pragma once

#include <memory>

#include <rapidjson/document.h>

#include "core/archive/persons.h"

namespace core::wim
{
    // Something that carries the names of the people it mentions, which the session engine
    // merges into its contact data.
    class persons_packet
    {
    public:
        virtual ~persons_packet() = default;
        virtual const std::shared_ptr<archive::persons_map>& get_persons() const = 0;
    };

    // Reads the "persons" array of a reply object into a new map: "sn" and "friendly" are
    // needed, "nick", the official flag and the object's own "isFederation" are optional; an
    // id already read keeps its first record.
    std::shared_ptr<archive::persons_map> parse_persons(const rapidjson::Value& node);
    // The same into a map whose content it replaces.
    void parse_persons(const rapidjson::Value& node, archive::persons_map& persons);
}
