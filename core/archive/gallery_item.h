#pragma once

// The records of a chat's gallery: one entry per attachment of a message, the gallery's summary
// and the changes that the server reports, with their JSON, collection and tlv forms.

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "core/tools/binary_stream.h"

namespace core
{
    class coll_helper;
}

namespace core::archive::tlv_form
{
    class writer;
    class pack_view;
}

namespace core::archive
{
    // One entry: the message that holds the attachment and the attachment's number in it.
    struct gallery_entry_id
    {
        int64_t msg_id = 0;
        int64_t seq = 0;

        gallery_entry_id() = default;
        gallery_entry_id(int64_t msg, int64_t sequence)
            : msg_id(msg)
            , seq(sequence)
        {
        }

        // No id at all.
        bool empty() const { return msg_id == 0 && seq == 0; }
        // (-1, -1) means not known yet; any -1 field makes an id invalid.
        bool valid() const { return msg_id != -1 && seq != -1; }

        bool operator==(const gallery_entry_id& other) const = default;
        auto operator<=>(const gallery_entry_id& other) const = default;

        // Reads "mid" and "seq" of an object; missing or mistyped members stay as they are.
        void unserialize(const rapidjson::Value& node);
    };

    struct gallery_item
    {
        gallery_entry_id id;
        gallery_entry_id next_id;
        std::string url;
        std::string caption;
        std::string type;
        std::string sender;
        bool outgoing = false;
        int64_t time = 0;
        std::string action;

        // An element of an "entries" array; `own_aimid` marks the own account's entries outgoing.
        void unserialize(const rapidjson::Value& node, std::string_view own_aimid);
        void serialize(coll_helper& coll) const;
        void serialize(tools::binary_stream& out) const;
        void serialize(tlv_form::writer& w) const;
        // False when the bytes are no well-formed tlv pack.
        bool unserialize(const tools::binary_stream& in);
        bool unserialize(const tlv_form::pack_view& pack);
    };

    struct gallery_state
    {
        std::string patch_version;
        gallery_entry_id last_entry_id;
        gallery_entry_id first_entry_id{ -1, -1 };
        int32_t images = 0;
        int32_t videos = 0;
        int32_t files = 0;
        int32_t links = 0;
        int32_t ptt = 0;
        int32_t audio = 0;
        bool patch_version_changed = false;

        // The first entry id and the flag take no part.
        bool operator==(const gallery_state& other) const;

        // The object "galleryState" of a reply.
        void unserialize(const rapidjson::Value& node);
        // The state with the chat's id, for the GUI.
        void serialize(coll_helper& coll, std::string_view aimid) const;
        void serialize(tools::binary_stream& out) const;
        // Records of unknown types are skipped; a missing record leaves its field.
        void unserialize(const tlv_form::pack_view& pack);
    };

    struct gallery_patch_action
    {
        int64_t msg_id = 0;
        std::string type;
    };
}
