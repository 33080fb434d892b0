#include "core/archive/gallery_item.h"

#include "core/collection_helper.h"
#include "core/tools/json_helper.h"
#include "core/archive/tlv_form.h"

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
        tlv_form::writer w(out);
        serialize(w);
    }

    void gallery_item::serialize(tlv_form::writer& w) const
    {
        w.i64(item_msg_id, id.msg_id);
        w.i64(item_seq, id.seq);
        w.i64(item_next_msg_id, next_id.msg_id);
        w.i64(item_next_seq, next_id.seq);
        w.text(item_url, url);
        w.text(item_type, type);
        w.text(item_sender, sender);
        w.flag(item_outgoing, outgoing);
        w.i32(item_time, static_cast<int32_t>(time));
        w.text(item_caption, caption);
    }

    bool gallery_item::unserialize(const tools::binary_stream& in)
    {
        return unserialize(tlv_form::pack_view(tlv_form::unread(in)));
    }

    bool gallery_item::unserialize(const tlv_form::pack_view& pack)
    {
        if (!pack.ok())
            return false;
        for (const auto& record : pack.items())
        {
            switch (record.type)
            {
                case item_msg_id:
                    id.msg_id = record.i64();
                    break;
                case item_seq:
                    id.seq = record.i64();
                    break;
                case item_next_msg_id:
                    next_id.msg_id = record.i64();
                    break;
                case item_next_seq:
                    next_id.seq = record.i64();
                    break;
                case item_url:
                    url = record.text();
                    break;
                case item_type:
                    type = record.text();
                    break;
                case item_sender:
                    sender = record.text();
                    break;
                case item_outgoing:
                    outgoing = record.flag();
                    break;
                case item_time:
                    time = record.i32();
                    break;
                case item_caption:
                    caption = record.text();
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

    void gallery_state::serialize(tools::binary_stream& out) const
    {
        tlv_form::writer w(out);
        w.text(state_patch_version, patch_version);
        w.i64(state_last_msg_id, last_entry_id.msg_id);
        w.i64(state_last_seq, last_entry_id.seq);
        w.i64(state_first_msg_id, first_entry_id.msg_id);
        w.i64(state_first_seq, first_entry_id.seq);
        w.i32(state_images, images);
        w.i32(state_videos, videos);
        w.i32(state_files, files);
        w.i32(state_links, links);
        w.i32(state_ptt, ptt);
        w.i32(state_audio, audio);
        w.flag(state_patch_version_changed, patch_version_changed);
    }

    void gallery_state::unserialize(const tlv_form::pack_view& pack)
    {
        for (const auto& record : pack.items())
        {
            switch (record.type)
            {
                case state_patch_version:
                    patch_version = record.text();
                    break;
                case state_last_msg_id:
                    last_entry_id.msg_id = record.i64();
                    break;
                case state_last_seq:
                    last_entry_id.seq = record.i64();
                    break;
                case state_first_msg_id:
                    first_entry_id.msg_id = record.i64();
                    break;
                case state_first_seq:
                    first_entry_id.seq = record.i64();
                    break;
                case state_images:
                    images = record.i32();
                    break;
                case state_videos:
                    videos = record.i32();
                    break;
                case state_files:
                    files = record.i32();
                    break;
                case state_links:
                    links = record.i32();
                    break;
                case state_ptt:
                    ptt = record.i32();
                    break;
                case state_audio:
                    audio = record.i32();
                    break;
                case state_patch_version_changed:
                    patch_version_changed = record.flag();
                    break;
                default:
                    break;
            }
        }
    }
}
