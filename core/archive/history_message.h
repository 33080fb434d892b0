#pragma once

// One message of a dialog's history with its content records, and the index entry that
// describes a stored message. The same record carries history patches (deleted, edited,
// updated, cleared) that are merged into the stored message and its header.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>

#include "common/text/formatted_text.h"
#include "core/archive/chat_event_data.h"
#include "core/archive/json_values.h"
#include "core/archive/persons.h"
#include "core/archive/poll.h"
#include "core/archive/reactions.h"
#include "core/tasks/task_data.h"
#include "core/tools/binary_stream.h"
#include "core/tools/tlv.h"

namespace core
{
    class coll_helper;
}

namespace core::archive
{
    namespace tlv_form
    {
        class writer;
        class pack_view;
    }

    using format_data = core::data::format_list;
    using task_data = core::tasks::task_data;

    // Flag bits of a message and of its index entry; other bits are carried unchanged.
    namespace message_flags
    {
        constexpr uint32_t outgoing = 0x4;
        constexpr uint32_t patch = 0x10;
        constexpr uint32_t deleted = 0x20;
        constexpr uint32_t modified = 0x40;
        constexpr uint32_t updated = 0x80;
        constexpr uint32_t cleared = 0x100;
        constexpr uint32_t restored_patch = 0x200;
    }

    // The index's mark of a header whose message body is missing.
    constexpr int64_t no_data_offset = INT64_MAX;

    struct scheduled_meta
    {
        int64_t time = 0;
        int64_t id = -1;
        bool is_edited = false;
        bool is_failed = false;

        bool has_id() const { return id != -1; }
        bool operator==(const scheduled_meta& other) const = default;
    };

    // One file of a message.
    struct file_sharing_data
    {
        std::string uri;
        std::string local_path;
        std::optional<int64_t> duration;
        std::optional<int32_t> base_content_type;

        // Equal local paths (two empty ones included) make two files equal; otherwise the uris decide.
        bool operator==(const file_sharing_data& other) const;

        void serialize(tlv_form::writer& w) const;
        static file_sharing_data from_pack(const tlv_form::pack_view& pack);
        static file_sharing_data from_collection(const coll_helper& coll);
    };

    // Several files of one message by their key in the group, ordered by bytes; copy on write.
    using file_sharing_group = QMap<std::string, file_sharing_data>;

    struct shared_contact_data
    {
        std::string name;
        std::string phone;
        std::string sn;

        bool unserialize(const json::value& node);
        bool operator==(const shared_contact_data& other) const = default;
    };

    struct geo_data
    {
        std::string name;
        double lat = 0;
        double long_ = 0;

        bool unserialize(const json::value& node);
        bool operator==(const geo_data& other) const = default;
    };

    // One quoted or forwarded message.
    struct quote
    {
        std::string text;
        std::optional<format_data> format;
        std::string sender;
        std::string chat_id;
        std::string stamp;
        std::string chat_name;
        std::string sender_friendly;
        std::string url;
        std::string description;
        std::optional<format_data> description_format;
        int32_t time = -1;
        int32_t set_id = -1;
        int32_t sticker_id = -1;
        int64_t msg_id = -1;
        bool is_forward = false;
        std::optional<shared_contact_data> shared_contact;
        std::optional<geo_data> geo;
        std::optional<poll_data> poll;
        std::optional<task_data> task;

        // Empty when both ids are -1, else "ext:" set ":sticker:" sticker.
        std::string get_sticker_text() const;

        // The server's quote or forward part; false when it holds a member of the feature list.
        bool unserialize(const json::value& part, bool forward, const std::vector<std::string>& features);

        bool operator==(const quote& other) const = default;
    };

    // One link preview.
    struct url_snippet
    {
        std::string url;
        std::string content_type;
        std::string preview_url;
        uint32_t preview_width = 0;
        uint32_t preview_height = 0;
        std::string title;
        std::string description;

        void unserialize(const json::value& node);
        bool operator==(const url_snippet& other) const = default;
    };

    // One button of an inline keyboard.
    struct button_data
    {
        std::string text;
        std::string url;
        std::string callback_data;
        std::string style;

        void unserialize(const json::value& node);
        void serialize(coll_helper& coll) const;
        bool operator==(const button_data& other) const = default;
    };

    using buttons_rows = std::vector<std::vector<button_data>>;

    // Rows of an inline keyboard from its JSON value; no rows unless the value is an array.
    buttons_rows unserialize_buttons(const json::value& node);

    // The sender of a message in a group chat.
    struct chat_data
    {
        QString sender;
        person person_;
        QString name;

        const QString& friendly() const { return person_.friendly; }
        void apply_persons(const persons_map& persons);
        // 0, or -1 when "sender" is missing.
        int32_t unserialize(const json::value& node);
        void serialize(tlv_form::writer& w) const;
        static chat_data from_pack(const tlv_form::pack_view& pack);
        void serialize(coll_helper& coll) const;

        bool operator==(const chat_data& other) const = default;
    };

    // The call record of a call message.
    class voip_data : public tools::iserializable_tlv
    {
    public:
        int32_t type = 0;
        std::string sid;
        std::string sender_aimid;
        std::string sender_friendly;
        int32_t duration_sec = -1;
        int32_t is_incoming = -1;
        bool is_video = false;
        std::vector<std::string> conf_members;

        void serialize(tools::tlvpack& pack) const override;
        bool unserialize(const tools::tlvpack& pack) override;

        void serialize(tlv_form::writer& w) const;
        // False unless the pack holds a known type and both sender texts.
        bool unserialize(const tlv_form::pack_view& pack);

        void serialize(coll_helper& coll) const;
        bool unserialize(const coll_helper&) { return true; }

        // Reads the call length only.
        void unserialize_duration(const json::value& node);
        // The server's call event for the dialog's contact; false when it is no call record.
        bool unserialize(const json::value& node, const std::string& contact);

        void apply_persons(const persons_map& persons);

        bool operator==(const voip_data& other) const;
    };

    // Chat event kinds read from a server message.
    enum class chat_event_kind : int32_t
    {
        none = 1,
        added_to_buddy_list = 2,
        chat_modified = 3,
        member_event = 4,
        buddy_reg = 5,
        buddy_found = 6,
        birthday = 7,
        generic = 8,
        warn_about_stranger = 9,
        no_longer_stranger = 10,
        status_reply = 11,
        custom_status_reply = 12,
        task_changed = 13,
        communication_restricted = 14,
    };

    chat_event_kind get_chat_event_kind(const json::value& message);

    // The set and sticker ids of "ext:<set>:sticker:<id>"; (0, 0) for any other text.
    std::pair<int32_t, int32_t> parse_sticker_id(const QString& sticker);

    // Two base-62 digits ("0"-"9", "a"-"z", "A"-"Z"), the first the higher; -1 for another character.
    int32_t decode_base62_pair(char high, char low);

    class history_message;
    using history_message_sptr = std::shared_ptr<history_message>;
    using history_block = std::vector<history_message_sptr>;
    using history_block_sptr = std::shared_ptr<history_block>;

    // The index entry of one stored message.
    class message_header
    {
    public:
        message_header() = default;
        explicit message_header(const history_message& message);

        int64_t msgid = -1;
        uint8_t version = 6;
        uint32_t flags = 0;
        int64_t time = 0;
        int64_t prev_msgid = -1;
        int64_t data_offset = -1;
        uint32_t data_size = 0;
        QString update_patch_version;
        uint32_t offline_version = 0;
        bool has_shared_contact = false;
        bool has_poll = false;
        bool has_task = false;
        bool has_reactions = false;
        bool has_thread = false;
        std::vector<message_header> modifications;

        bool is_patch() const { return flags & message_flags::patch; }
        bool is_deleted() const { return flags & message_flags::deleted; }
        bool is_modified() const { return flags & message_flags::modified; }
        bool is_updated() const { return flags & message_flags::updated; }
        bool is_outgoing() const { return flags & message_flags::outgoing; }
        bool is_restored_patch() const { return flags & message_flags::restored_patch; }
        bool is_updated_message() const { return is_updated() && !is_patch(); }
        bool has_modifications() const { return (is_modified() || is_updated()) && !modifications.empty(); }
        bool has_data() const { return data_offset != no_data_offset; }

        // The entry in the layout of its own version.
        void serialize(tools::binary_stream& out) const;
        // One entry from the read position; false for a too short entry, a version above 6,
        // an id that is not positive or a patch version longer than the bytes left.
        bool unserialize(tools::binary_stream& in);
    };

    // Merges an incoming header into the stored one.
    void merge_header(message_header& stored, const message_header& incoming);

    // Patch version texts: the longer is newer; equally long ones compare by UTF-16 code units.
    bool is_version_less(const QString& a, const QString& b);

    class history_message
    {
    public:
        history_message() = default;
        history_message(const history_message& other);
        history_message& operator=(const history_message& other);
        history_message(history_message&&) = default;
        history_message& operator=(history_message&&) = default;
        ~history_message();

        // Fields; parts that may be absent are optionals or pointers.
        std::optional<scheduled_meta> scheduled_meta_;
        int64_t msgid = -1;
        int64_t prev_msgid = -1;
        uint32_t flags = 0;
        int64_t time = 0;
        bool is_sent_from_scheduled = false;
        QString text;
        QString deeplink;
        std::optional<format_data> format;
        int64_t data_offset = -1;
        uint32_t data_size = 0;
        QString internal_id;
        QString sender_friendly;
        QString update_patch_version;
        uint32_t offline_version = 0;
        std::optional<QString> sticker;
        std::unique_ptr<voip_data> voip;
        std::optional<chat_data> chat;
        std::optional<file_sharing_data> file_sharing;
        file_sharing_group file_sharing_group_;
        std::shared_ptr<chat_event_data> chat_event;
        std::vector<quote> quotes;
        std::map<std::string, std::string> mentions;
        std::vector<url_snippet> snippets;
        QString description;
        std::optional<format_data> description_format;
        QString url;
        std::optional<shared_contact_data> shared_contact;
        std::optional<geo_data> geo;
        std::optional<poll_data> poll;
        std::optional<task_data> task;
        std::string unsupported_json;
        QString unsupported_sender;
        bool unsupported = false;
        bool hide_edit = false;
        uint32_t send_error = 0;
        buttons_rows buttons;
        std::string buttons_json;
        std::optional<reactions_state> reactions;
        QString thread_id;

        // 6 sticker, 3 file, 7 chat event, 8 call, 2 text, tested in that order.
        int32_t get_type() const;
        bool is_outgoing() const;
        bool is_patch() const { return flags & message_flags::patch; }
        bool is_deleted() const { return flags & message_flags::deleted; }
        bool is_modified() const { return flags & message_flags::modified; }
        bool is_updated() const { return flags & message_flags::updated; }
        bool is_cleared() const { return flags & message_flags::cleared; }
        bool is_restored_patch() const { return flags & message_flags::restored_patch; }
        const QString& get_text() const { return sticker ? *sticker : text; }
        bool has_shared_contact() const { return shared_contact && !shared_contact->sn.empty(); }
        bool has_poll() const { return poll && !poll->id.empty(); }
        bool has_task() const { return task && !task->id_.empty(); }
        bool has_reactions() const { return reactions && reactions->exist; }
        bool has_thread() const { return !thread_id.isEmpty(); }
        bool has_modification_event() const;
        void increment_offline_version() { ++offline_version; }
        void apply_header_flags(const message_header& header);

        void set_outgoing(bool on) { set_flag(message_flags::outgoing, on); }
        void set_patch(bool on) { set_flag(message_flags::patch, on); }
        void set_deleted(bool on) { set_flag(message_flags::deleted, on); }
        void set_modified(bool on) { set_flag(message_flags::modified, on); }
        void set_updated(bool on) { set_flag(message_flags::updated, on); }
        void set_cleared(bool on) { set_flag(message_flags::cleared, on); }
        void set_restored_patch(bool on) { set_flag(message_flags::restored_patch, on); }

        void set_sticker(const QString& id) { sticker = id; }
        void set_chat(const chat_data& data);
        void set_poll_id(const std::string& id);
        void set_task_id(const std::string& id);

        // Files.
        void set_file_sharing(const file_sharing_data& data) { file_sharing = data; }
        void set_file_sharing_uri(const std::string& uri);
        bool init_file_sharing_from_local_path(const std::string& path, std::optional<int64_t> duration = {},
                                               std::optional<int32_t> base_content_type = {});
        bool init_file_sharing_group_from_local_paths(const QStringList& paths);
        void set_file_sharing_group(const file_sharing_group& group);
        bool get_file_sharing_from_group(const std::string& key, file_sharing_data& out) const;
        bool remove_file_sharing_from_group(const std::string& key);
        bool has_local_file_path() const;
        std::string get_file_sharing_group_text() const;

        // Takes the content of a newer version of the same message; the identity stays.
        void update_content(const history_message& other);
        void apply_modifications(const history_block& modifications);
        bool has_same_content(const history_message& other) const;
        void reset_parts();

        void apply_persons_to_mentions(const persons_map& persons);
        void apply_persons_to_quotes(const persons_map& persons);
        void apply_persons_to_voip(const persons_map& persons);

        static history_message_sptr make_deleted_patch(int64_t id, const QString& internal_id);
        static history_message_sptr make_modified_patch(int64_t id, const QString& internal_id,
                                                        std::shared_ptr<chat_event_data> event = nullptr);
        static history_message_sptr make_updated_patch(int64_t id, const QString& internal_id);
        static history_message_sptr make_updated_message(int64_t id, const QString& internal_id);
        static history_message_sptr make_cleared_patch(int64_t id, const QString& internal_id);

        // Stored form: a tlv pack; the extra text is kept in record 92.
        void serialize(tools::binary_stream& out, const QString& extra = {}) const;
        // 0 when read, -1 when the bytes are not a well-formed pack, or the server-JSON reader's
        // result when the message was rebuilt from its kept JSON.
        int32_t unserialize(tools::binary_stream& in, QString* extra = nullptr);
        int32_t unserialize(std::string_view bytes, QString* extra = nullptr);

        // The server's message object for the dialog's contact; always 0.
        int32_t unserialize(const json::value& node, const std::string& contact);

        // The GUI's collection.
        void serialize(coll_helper& coll, int64_t time_offset, bool with_text = true) const;

        // Peeks into a stored message from the stream's read position.
        static int64_t peek_msgid(const tools::binary_stream& in);
        static bool peek_has_sticker(const tools::binary_stream& in);
        static bool peek_has_chat_event(const tools::binary_stream& in);
        static uint32_t peek_text_length(tools::binary_stream& in);

    private:
        void set_flag(uint32_t mask, bool on) { flags = on ? (flags | mask) : (flags & ~mask); }
        void copy_parts(const history_message& other);
        void mark_unsupported(const json::value& node, const std::string& contact);
    };

    // Stored-form readers of the nested packs, callable alone.
    format_data read_format_pack(const tlv_form::pack_view& pack);
    void write_format_pack(tlv_form::writer& w, uint32_t type, const format_data& format);
    std::optional<shared_contact_data> read_shared_contact_pack(const tlv_form::pack_view& pack);
    geo_data read_geo_pack(const tlv_form::pack_view& pack);
    task_data read_task_pack(const tlv_form::pack_view& pack);
    quote read_quote_pack(const tlv_form::pack_view& pack);
    url_snippet read_snippet_pack(const tlv_form::pack_view& pack);
    scheduled_meta read_scheduled_pack(const tlv_form::pack_view& pack);
}
