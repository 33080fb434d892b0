#include "core/archive/gallery_item.h"

#include "core/collection_helper.h"
#include "core/tools/json_helper.h"
#include "core/tools/tlv.h"

namespace core::archive
{
    namespace
    {
        enum item_tlv : uint32_t
        {
            item_msg_id = 2,
            item_seq = 3,
            item_next_msg_id = 4,
            item_next_seq = 5,
            item_url = 6,
            item_type = 7,
            item_sender = 8,
            item_outgoing = 9,
            item_time = 10,
            item_caption = 11,
        };

        enum state_tlv : uint32_t
        {
            state_patch_version = 1,
            state_last_msg_id = 2,
            state_last_seq = 3,
            state_first_msg_id = 4,
            state_first_seq = 5,
            state_images = 6,
            state_videos = 7,
            state_files = 8,
            state_links = 9,
            state_ptt = 10,
            state_audio = 11,
            state_patch_version_changed = 12,
        };

        template <typename T>
        tools::tlv number_tlv(uint32_t type, T value)
        {
            tools::binary_stream bytes;
            bytes.write_bytes(&value, sizeof(value));
            return tools::tlv(type, bytes);
        }

        tools::tlv text_tlv(uint32_t type, const std::string& text)
        {
            tools::tlv record;
            record.set_type(type);
            record.set_value(text);
            return record;
        }

        // A number record shorter than its width reads as 0.
        template <typename T>
        T number_of(const tools::tlv& record)
        {
            auto bytes = record.get_value<tools::binary_stream>();
            return bytes.read<T>();
        }

        // "Boolean" members of a gallery reply: true or false, or a 32-bit integer.
        void read_flag(const rapidjson::Value& node, std::string_view name, bool& out)
        {
            tools::unserialize_flag(node, name, out);
        }
    }

    void gallery_entry_id::unserialize(const rapidjson::Value& node)
    {
        tools::unserialize_value(node, "mid", msg_id);
        tools::unserialize_value(node, "seq", seq);
    }

    void gallery_item::unserialize(const rapidjson::Value& node, std::string_view own_aimid)
    {
        if (const auto* entry_id = tools::find_member(node, "id"))
            id.unserialize(*entry_id);
        tools::unserialize_value(node, "caption", caption);
        tools::unserialize_value(node, "type", type);
        tools::unserialize_value(node, "url", url);
        tools::unserialize_value(node, "sender", sender);
        read_flag(node, "outgoing", outgoing);
        if (int32_t seconds = 0; tools::unserialize_value(node, "time", seconds))
            time = seconds;
        if (sender == own_aimid)
            outgoing = true;
    }

    void gallery_item::serialize(coll_helper& coll) const
    {
        coll.set_value_as_int64("msg_id", id.msg_id);
        coll.set_value_as_int64("seq", id.seq);
        if (!url.empty())
            coll.set_value_as_string("url", url);
        if (!caption.empty())
            coll.set_value_as_string("caption", caption);
        if (!type.empty())
            coll.set_value_as_string("type", type);
        if (!sender.empty())
            coll.set_value_as_string("sender", sender);
        coll.set_value_as_bool("outgoing", outgoing);
        coll.set_value_as_int("time", static_cast<int32_t>(time));
        // The GUI knows an edited entry as one to remove; the merge adds its new form apart.
        if (action == "edit")
            coll.set_value_as_string("action", "del");
        else if (!action.empty())
            coll.set_value_as_string("action", action);
    }

    void gallery_item::serialize(tools::binary_stream& out) const
    {
        tools::tlvpack pack;
        pack.push_child(number_tlv(item_msg_id, id.msg_id));
        pack.push_child(number_tlv(item_seq, id.seq));
        pack.push_child(number_tlv(item_next_msg_id, next_id.msg_id));
        pack.push_child(number_tlv(item_next_seq, next_id.seq));
        pack.push_child(text_tlv(item_url, url));
        pack.push_child(text_tlv(item_type, type));
        pack.push_child(text_tlv(item_sender, sender));
        pack.push_child(tools::tlv(item_outgoing, outgoing));
        pack.push_child(number_tlv(item_time, static_cast<int32_t>(time)));
        pack.push_child(text_tlv(item_caption, caption));
        pack.serialize(out);
    }

    bool gallery_item::unserialize(tools::binary_stream& in)
    {
        tools::tlvpack pack;
        if (!pack.unserialize(in))
            return false;

        for (auto record = pack.get_first(); record; record = pack.get_next())
        {
            switch (record->get_type())
            {
                case item_msg_id:
                    id.msg_id = number_of<int64_t>(*record);
                    break;
                case item_seq:
                    id.seq = number_of<int64_t>(*record);
                    break;
                case item_next_msg_id:
                    next_id.msg_id = number_of<int64_t>(*record);
                    break;
                case item_next_seq:
                    next_id.seq = number_of<int64_t>(*record);
                    break;
                case item_url:
                    url = record->get_value<std::string>();
                    break;
                case item_type:
                    type = record->get_value<std::string>();
                    break;
                case item_sender:
                    sender = record->get_value<std::string>();
                    break;
                case item_outgoing:
                    outgoing = number_of<uint8_t>(*record) != 0;
                    break;
                case item_time:
                    time = number_of<int32_t>(*record);
                    break;
                case item_caption:
                    caption = record->get_value<std::string>();
                    break;
                default:
                    break;
            }
        }
        return true;
    }

    bool gallery_state::operator==(const gallery_state& other) const
    {
        return patch_version == other.patch_version && last_entry_id == other.last_entry_id && images == other.images
               && videos == other.videos && files == other.files && links == other.links && ptt == other.ptt && audio == other.audio;
    }

    void gallery_state::unserialize(const rapidjson::Value& node)
    {
        tools::unserialize_value(node, "galleryPatchVersion", patch_version);
        if (const auto* last = tools::find_member(node, "lastEntryId"))
            last_entry_id.unserialize(*last);
        if (const auto* counts = tools::find_member(node, "itemsCount"))
        {
            tools::unserialize_value(*counts, "image", images);
            tools::unserialize_value(*counts, "video", videos);
            tools::unserialize_value(*counts, "file", files);
            tools::unserialize_value(*counts, "link", links);
            tools::unserialize_value(*counts, "ptt", ptt);
            tools::unserialize_value(*counts, "audio", audio);
        }
    }

    void gallery_state::serialize(coll_helper& coll, std::string_view aimid) const
    {
        if (!aimid.empty())
            coll.set_value_as_string("aimid", aimid);
        coll.set_value_as_int("images", images);
        coll.set_value_as_int("videos", videos);
        coll.set_value_as_int("files", files);
        coll.set_value_as_int("links", links);
        coll.set_value_as_int("ptt", ptt);
        coll.set_value_as_int("audio", audio);
    }

    void gallery_state::serialize(tools::tlvpack& pack) const
    {
        pack.push_child(text_tlv(state_patch_version, patch_version));
        pack.push_child(number_tlv(state_last_msg_id, last_entry_id.msg_id));
        pack.push_child(number_tlv(state_last_seq, last_entry_id.seq));
        pack.push_child(number_tlv(state_first_msg_id, first_entry_id.msg_id));
        pack.push_child(number_tlv(state_first_seq, first_entry_id.seq));
        pack.push_child(number_tlv(state_images, images));
        pack.push_child(number_tlv(state_videos, videos));
        pack.push_child(number_tlv(state_files, files));
        pack.push_child(number_tlv(state_links, links));
        pack.push_child(number_tlv(state_ptt, ptt));
        pack.push_child(number_tlv(state_audio, audio));
        pack.push_child(tools::tlv(state_patch_version_changed, patch_version_changed));
    }

    void gallery_state::unserialize(const tools::tlvpack& pack)
    {
        const auto take = [&pack](uint32_t type, auto& field) {
            if (const auto record = pack.get_item(type))
            {
                using field_type = std::remove_reference_t<decltype(field)>;
                if constexpr (std::is_same_v<field_type, std::string>)
                    field = record->get_value<std::string>();
                else if constexpr (std::is_same_v<field_type, bool>)
                    field = number_of<uint8_t>(*record) != 0;
                else
                    field = number_of<field_type>(*record);
            }
        };
        take(state_patch_version, patch_version);
        take(state_last_msg_id, last_entry_id.msg_id);
        take(state_last_seq, last_entry_id.seq);
        take(state_first_msg_id, first_entry_id.msg_id);
        take(state_first_seq, first_entry_id.seq);
        take(state_images, images);
        take(state_videos, videos);
        take(state_files, files);
        take(state_links, links);
        take(state_ptt, ptt);
        take(state_audio, audio);
        take(state_patch_version_changed, patch_version_changed);
    }
}
