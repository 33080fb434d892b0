#include "core/archive/history_message.h"

#include <array>

#include <QDebug>
#include <QFileInfo>

namespace core::archive
{
    namespace
    {
        bool file_exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

        // A copy of the group without entries that have neither uri nor local path.
        file_sharing_group usable_entries(const file_sharing_group& group)
        {
            file_sharing_group out;
            for (auto it = group.cbegin(); it != group.cend(); ++it)
            {
                if (!it->uri.empty() || !it->local_path.empty())
                    out.insert(it.key(), it.value());
            }
            return out;
        }

        constexpr std::array<int8_t, 256> make_base62_table()
        {
            std::array<int8_t, 256> table{};
            for (auto& v : table)
                v = -1;
            for (int i = 0; i < 10; ++i)
                table['0' + i] = static_cast<int8_t>(i);
            for (int i = 0; i < 26; ++i)
            {
                table['a' + i] = static_cast<int8_t>(10 + i);
                table['A' + i] = static_cast<int8_t>(36 + i);
            }
            return table;
        }

        constexpr auto base62_table = make_base62_table();

        const char* yes_no(bool value) { return value ? "true" : "false"; }
    }

    // content records

    bool file_sharing_data::operator==(const file_sharing_data& other) const
    {
        if (local_path == other.local_path)
            return true;
        return uri == other.uri;
    }

    std::string quote::get_sticker_text() const
    {
        if (set_id == -1 && sticker_id == -1)
            return {};
        return "ext:" + std::to_string(set_id) + ":sticker:" + std::to_string(sticker_id);
    }

    std::pair<int32_t, int32_t> parse_sticker_id(const QString& sticker)
    {
        const auto pieces = sticker.split(QLatin1Char(':'));
        if (pieces.size() != 4)
            return { 0, 0 };
        return { pieces[1].toInt(), pieces[3].toInt() };
    }

    int32_t decode_base62_pair(char high, char low)
    {
        const int32_t h = base62_table[static_cast<unsigned char>(high)];
        const int32_t l = base62_table[static_cast<unsigned char>(low)];
        if (h < 0 || l < 0)
            return -1;
        return h * 62 + l;
    }

    chat_event_kind get_chat_event_kind(const json::value& message)
    {
        if (!message.IsObject())
            return chat_event_kind::none;
        if (message.HasMember("addedToBuddyList"))
            return chat_event_kind::added_to_buddy_list;
        if (message.HasMember("buddyReg"))
            return chat_event_kind::buddy_reg;
        if (message.HasMember("bday"))
            return chat_event_kind::birthday;
        if (message.HasMember("buddyFound"))
            return chat_event_kind::buddy_found;

        if (const auto* chat = json::member(message, "chat"); chat && chat->IsObject())
        {
            const auto* info = json::member(*chat, "modifiedInfo");
            if (info && info->IsObject())
            {
                for (const char* key : { "name", "rules", "avatarLastModified", "about", "stamp", "joinModeration", "public",
                                         "trustRequired", "threadsEnabled", "isFederation" })
                {
                    if (info->HasMember(key))
                        return chat_event_kind::chat_modified;
                }
            }
            else if (chat->HasMember("memberEvent"))
                return chat_event_kind::member_event;
        }

        if (const auto* event = json::member(message, "event"); event && event->IsObject())
        {
            std::string type;
            if (json::get(*event, "type", type))
            {
                if (type == "warnAboutStranger")
                    return chat_event_kind::warn_about_stranger;
                if (type == "noLongerStranger")
                    return chat_event_kind::no_longer_stranger;
                if (type == "statusReply")
                    return chat_event_kind::status_reply;
                if (type == "customStatusReply")
                    return chat_event_kind::custom_status_reply;
                for (const char* task : { "taskStatusChanged", "taskAssigneeChanged", "taskEndDateChanged", "taskTitleChanged",
                                          "taskTagsChanged", "taskPriorityChanged" })
                {
                    if (type == task)
                        return chat_event_kind::task_changed;
                }
                if (type == "communicationRestricted")
                    return chat_event_kind::communication_restricted;
            }
        }

        const auto* text = json::member(message, "text");
        std::string cls;
        if (text && text->IsString() && text->GetStringLength() > 0 && !message.HasMember("voip") && json::get(message, "class", cls)
            && cls == "event")
            return chat_event_kind::generic;
        return chat_event_kind::none;
    }

    void chat_data::apply_persons(const persons_map& persons)
    {
        const auto it = persons.find(sender.toStdString());
        if (it != persons.end())
            person_ = it->second;
    }

    void voip_data::apply_persons(const persons_map& persons)
    {
        if (sender_aimid.empty())
            qCritical("empty aimid");
        const auto it = persons.find(sender_aimid);
        sender_friendly = it != persons.end() ? it->second.friendly.toStdString() : sender_aimid;
    }

    bool voip_data::operator==(const voip_data& other) const
    {
        return type == other.type && sid == other.sid && sender_aimid == other.sender_aimid && sender_friendly == other.sender_friendly
               && duration_sec == other.duration_sec && is_incoming == other.is_incoming && is_video == other.is_video
               && conf_members == other.conf_members;
    }

    // message_header

    message_header::message_header(const history_message& message)
        : msgid(message.msgid)
        , flags(message.flags)
        , time(message.time)
        , prev_msgid(message.prev_msgid)
        , data_offset(message.data_offset)
        , data_size(message.data_size)
        , update_patch_version(message.update_patch_version)
        , offline_version(message.offline_version)
        , has_shared_contact(message.has_shared_contact())
        , has_poll(message.has_poll())
        , has_task(message.has_task())
        , has_reactions(message.has_reactions())
        , has_thread(message.has_thread())
    {
    }

    bool is_version_less(const QString& a, const QString& b)
    {
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    }

    void merge_header(message_header& stored, const message_header& incoming)
    {
        const uint32_t stored_flags = stored.flags;
        const bool stored_patch = stored_flags & message_flags::patch;
        const bool stored_deleted = stored_flags & message_flags::deleted;
        const bool stored_modified = stored_flags & message_flags::modified;
        const bool stored_updated = stored_flags & message_flags::updated;
        const bool stored_restored = stored_flags & message_flags::restored_patch;

        if (incoming.is_patch() && (incoming.is_updated() || incoming.is_modified()))
        {
            qDebug("merging modification id=<%lld>", static_cast<long long>(stored.msgid));
            stored.modifications.push_back(incoming);
        }

        stored.version = incoming.version;
        stored.time = incoming.time;
        stored.has_shared_contact = incoming.has_shared_contact;
        stored.has_poll = incoming.has_poll;
        stored.has_task = incoming.has_task;
        stored.has_reactions = incoming.has_reactions;
        stored.has_thread = incoming.has_thread;

        if (incoming.data_offset != -1 && !incoming.is_patch())
        {
            stored.data_offset = incoming.data_offset;
            stored.data_size = incoming.data_size;
        }

        qDebug("header merge header-id=<%lld> is-patch=<%s> is-deleted=<%s> is-modified=<%s> is-updated=<%s> rhs-is-patch=<%s> "
               "rhs-is-deleted=<%s> rhs-is-modified=<%s> rhs-is-updated=<%s>",
               static_cast<long long>(stored.msgid), yes_no(stored_patch), yes_no(stored_deleted), yes_no(stored_modified),
               yes_no(stored_updated), yes_no(incoming.is_patch()), yes_no(incoming.is_deleted()), yes_no(incoming.is_modified()),
               yes_no(incoming.is_updated()));

        if (incoming.prev_msgid != -1 || !incoming.is_patch())
            stored.prev_msgid = incoming.prev_msgid;

        const bool keep_patch = stored_patch && incoming.is_patch() && (!stored_deleted || incoming.is_deleted());
        const bool both_deleted = stored_deleted && incoming.is_deleted();
        const bool stored_updated_patch = stored_patch && stored_updated;
        const bool restored = (stored_deleted && !incoming.is_deleted()) || stored_restored;

        stored.flags = incoming.flags;

        if (is_version_less(stored.update_patch_version, incoming.update_patch_version))
        {
            stored.update_patch_version = incoming.update_patch_version;
            stored.offline_version = incoming.offline_version;
        }

        if (!keep_patch)
            stored.flags &= ~message_flags::patch;
        if (both_deleted)
            stored.flags |= message_flags::deleted;
        if (stored_modified)
            stored.flags |= message_flags::modified;
        if (stored_updated && (incoming.is_patch() || stored_updated_patch))
            stored.flags |= message_flags::updated;
        if (restored)
            stored.flags |= message_flags::restored_patch;
    }

    // history_message

    history_message::~history_message() = default;

    history_message::history_message(const history_message& other)
    {
        *this = other;
    }

    history_message& history_message::operator=(const history_message& other)
    {
        if (this == &other)
            return *this;
        scheduled_meta_ = other.scheduled_meta_;
        msgid = other.msgid;
        prev_msgid = other.prev_msgid;
        internal_id = other.internal_id;
        update_patch_version = other.update_patch_version;
        offline_version = other.offline_version;
        time = other.time;
        is_sent_from_scheduled = other.is_sent_from_scheduled;
        text = other.text;
        format = other.format;
        data_offset = other.data_offset;
        data_size = other.data_size;
        flags = other.flags;
        sender_friendly = other.sender_friendly;
        quotes = other.quotes;
        mentions = other.mentions;
        snippets = other.snippets;
        url = other.url;
        description = other.description;
        description_format = other.description_format;
        unsupported = other.unsupported;
        hide_edit = other.hide_edit;
        thread_id = other.thread_id;
        deeplink = other.deeplink;
        send_error = other.send_error;
        copy_parts(other);
        return *this;
    }

    void history_message::copy_parts(const history_message& other)
    {
        sticker.reset();
        voip.reset();
        chat.reset();
        file_sharing.reset();
        file_sharing_group_.clear();
        chat_event.reset();
        shared_contact.reset();
        geo.reset();
        poll.reset();
        task.reset();

        sticker = other.sticker;
        if (other.voip)
            voip = std::make_unique<voip_data>(*other.voip);
        chat = other.chat;
        file_sharing = other.file_sharing;
        if (!other.file_sharing_group_.isEmpty())
            file_sharing_group_ = usable_entries(other.file_sharing_group_);
        if (other.chat_event)
            chat_event = std::make_shared<chat_event_data>(*other.chat_event);
        shared_contact = other.shared_contact;
        geo = other.geo;
        poll = other.poll;
        task = other.task;
    }

    int32_t history_message::get_type() const
    {
        if (sticker)
            return 6;
        if (file_sharing)
            return 3;
        if (chat_event)
            return 7;
        if (voip)
            return 8;
        return 2;
    }

    bool history_message::is_outgoing() const
    {
        if (voip)
            return voip->is_incoming <= 0;
        return flags & message_flags::outgoing;
    }

    bool history_message::has_modification_event() const
    {
        return chat_event && chat_event->is_message_deleted();
    }

    void history_message::apply_header_flags(const message_header& header)
    {
        set_deleted(header.is_deleted());
        set_restored_patch(header.is_restored_patch());
    }

    void history_message::set_chat(const chat_data& data)
    {
        if (chat)
        {
            chat->sender = data.sender;
            chat->person_ = data.person_;
            chat->name = data.name;
        }
        else
        {
            chat = data;
        }
    }

    void history_message::set_poll_id(const std::string& id)
    {
        if (id.empty())
            return;
        poll = poll_data();
        poll->id = id;
    }

    void history_message::set_task_id(const std::string& id)
    {
        if (id.empty())
            return;
        if (!task)
            task.emplace();
        task->id_ = id;
    }

    void history_message::set_file_sharing_uri(const std::string& uri)
    {
        file_sharing = file_sharing_data();
        file_sharing->uri = uri;
    }

    bool history_message::init_file_sharing_from_local_path(const std::string& path, std::optional<int64_t> duration,
                                                            std::optional<int32_t> base_content_type)
    {
        if (!file_exists(path))
            return false;
        file_sharing = file_sharing_data{ {}, path, duration, base_content_type };
        return true;
    }

    bool history_message::init_file_sharing_group_from_local_paths(const QStringList& paths)
    {
        int counter = 0;
        for (const auto& path : paths)
        {
            if (path.isEmpty())
            {
                qWarning("sharing file local path empty");
                continue;
            }
            if (!QFileInfo::exists(path))
            {
                qWarning("sharing file local path unavailable");
                continue;
            }
            ++counter;
            const auto key = QStringLiteral("%1").arg(counter, 5, 10, QLatin1Char('0')).toStdString();
            file_sharing_group_.insert(key, file_sharing_data{ {}, path.toStdString(), {}, {} });
        }
        return !file_sharing_group_.isEmpty();
    }

    void history_message::set_file_sharing_group(const file_sharing_group& group)
    {
        file_sharing_group_ = usable_entries(group);
    }

    bool history_message::get_file_sharing_from_group(const std::string& key, file_sharing_data& out) const
    {
        const auto it = file_sharing_group_.constFind(key);
        if (it == file_sharing_group_.cend())
        {
            qWarning("file sharing not found in group, key %s", key.c_str());
            return false;
        }
        out = it.value();
        return true;
    }

    bool history_message::remove_file_sharing_from_group(const std::string& key)
    {
        if (!file_sharing_group_.contains(key))
        {
            qWarning("file sharing not found in group, key %s", key.c_str());
            return false;
        }
        file_sharing_group_.remove(key);
        return true;
    }

    bool history_message::has_local_file_path() const
    {
        if (!file_sharing_group_.isEmpty())
        {
            for (const auto& entry : file_sharing_group_)
                if (!entry.local_path.empty())
                    return true;
            return false;
        }
        return file_sharing && !file_sharing->local_path.empty();
    }

    std::string history_message::get_file_sharing_group_text() const
    {
        std::string out;
        for (const auto& entry : file_sharing_group_)
        {
            out += entry.uri;
            out += ' ';
        }
        if (!out.empty())
            out.pop_back();
        return out;
    }

    void history_message::update_content(const history_message& other)
    {
        text = other.text;
        quotes = other.quotes;
        mentions = other.mentions;
        snippets = other.snippets;
        update_patch_version = other.update_patch_version;
        offline_version = other.offline_version;
        url = other.url;
        description = other.description;
        if (other.description_format)
            description_format = other.description_format;
        hide_edit = other.hide_edit;
        thread_id = other.thread_id;
        deeplink = other.deeplink;
        format.reset();
        copy_parts(other);
        if (other.format)
            format = other.format;
    }

    void history_message::apply_modifications(const history_block& modifications)
    {
        for (const auto& modification : modifications)
        {
            if (!modification)
                continue;
            if (modification->text.isEmpty())
            {
                if (!modification->chat_event)
                    continue;
                qDebug().noquote() << QStringLiteral("applying modification\n    id=<%1>\n    new-type=<chat-event>").arg(msgid);
                reset_parts();
                chat_event = std::make_shared<chat_event_data>(*modification->chat_event);
                continue;
            }
            qDebug().noquote() << QStringLiteral("applying modification\n    id=<%1>\n    old-text=<%2>\n    new-text=<%3>")
                                      .arg(QString::number(msgid), get_text(), modification->get_text());
            reset_parts();
            text = modification->get_text();
        }
    }

    bool history_message::has_same_content(const history_message& other) const
    {
        const auto type = get_type();
        if (type != other.get_type())
            return false;
        switch (type)
        {
        case 6:
            return true;
        case 3:
            return *file_sharing == *other.file_sharing;
        case 7:
            return *chat_event == *other.chat_event;
        case 8:
            return true;
        default:
            return text == other.text;
        }
    }

    void history_message::reset_parts()
    {
        sticker.reset();
        voip.reset();
        file_sharing.reset();
        file_sharing_group_.clear();
        chat_event.reset();
    }

    void history_message::apply_persons_to_mentions(const persons_map& persons)
    {
        for (auto& [id, friendly] : mentions)
        {
            const auto it = persons.find(id);
            if (it != persons.end())
                friendly = it->second.friendly.toStdString();
        }
    }

    void history_message::apply_persons_to_quotes(const persons_map& persons)
    {
        for (auto& q : quotes)
        {
            const auto it = persons.find(q.sender);
            if (it != persons.end())
                q.sender_friendly = it->second.friendly.toStdString();
        }
    }

    void history_message::apply_persons_to_voip(const persons_map& persons)
    {
        if (voip)
            voip->apply_persons(persons);
    }

    namespace
    {
        history_message_sptr make_patch(int64_t id, const QString& internal_id, uint32_t set, uint32_t clear)
        {
            if (id <= 0 && internal_id.isEmpty())
                qCritical("conditions not met");
            auto patch = std::make_shared<history_message>();
            patch->msgid = id;
            patch->internal_id = internal_id;
            patch->flags = (patch->flags | set) & ~clear;
            return patch;
        }
    }

    history_message_sptr history_message::make_deleted_patch(int64_t id, const QString& internal_id)
    {
        return make_patch(id, internal_id, message_flags::deleted | message_flags::patch, 0);
    }

    history_message_sptr history_message::make_cleared_patch(int64_t id, const QString& internal_id)
    {
        return make_patch(id, internal_id, message_flags::cleared | message_flags::patch, 0);
    }

    history_message_sptr history_message::make_updated_patch(int64_t id, const QString& internal_id)
    {
        return make_patch(id, internal_id, message_flags::updated | message_flags::patch, 0);
    }

    history_message_sptr history_message::make_updated_message(int64_t id, const QString& internal_id)
    {
        return make_patch(id, internal_id, message_flags::updated, message_flags::patch);
    }

    history_message_sptr history_message::make_modified_patch(int64_t id, const QString& internal_id, std::shared_ptr<chat_event_data> event)
    {
        auto patch = make_patch(id, internal_id, message_flags::updated | message_flags::patch | message_flags::modified, 0);
        patch->chat_event = event ? std::move(event) : std::make_shared<chat_event_data>(chat_event_type::message_deleted);
        return patch;
    }

    // peeks

    namespace
    {
        // Walks records from the read position to the first of `type` (its value length, or -1
        // when there is none before the data ends); `at` receives the value's position.
        int64_t find_record(const tools::binary_stream& in, uint32_t type, int64_t& at)
        {
            const char* p = in.read_available();
            int64_t left = in.available();
            int64_t pos = in.get_input_pos();
            while (left >= 8)
            {
                uint32_t header[2];
                std::memcpy(header, p, 8);
                p += 8;
                left -= 8;
                pos += 8;
                if (header[1] > left)
                    return -1;
                if (header[0] == type)
                {
                    at = pos;
                    return header[1];
                }
                p += header[1];
                left -= header[1];
                pos += header[1];
            }
            return -1;
        }
    }

    int64_t history_message::peek_msgid(const tools::binary_stream& in)
    {
        int64_t at = 0;
        const auto length = find_record(in, 1, at);
        if (length < 0)
            return -1;
        int64_t id = 0;
        if (length >= 8)
            std::memcpy(&id, in.get_data() + at, 8);
        return id;
    }

    bool history_message::peek_has_sticker(const tools::binary_stream& in)
    {
        int64_t at = 0;
        return find_record(in, 7, at) > 0;
    }

    bool history_message::peek_has_chat_event(const tools::binary_stream& in)
    {
        int64_t at = 0;
        return find_record(in, 22, at) > 0;
    }

    uint32_t history_message::peek_text_length(tools::binary_stream& in)
    {
        int64_t at = 0;
        const auto length = find_record(in, 5, at);
        if (length < 0)
            return 0;
        in.set_input_pos(at);
        return static_cast<uint32_t>(length);
    }
}
