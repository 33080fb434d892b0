#pragma once

// The chat event of a history message: a notice about the chat (members added, a new name,
// a deleted message, a changed task, a status reply) instead of a user's text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QList>
#include <QString>

#include "core/archive/json_values.h"
#include "core/archive/persons.h"
#include "core/tasks/task_data.h"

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

    enum chat_event_type : int32_t
    {
        added_to_buddy_list = 2,
        mchat_add_members = 3,
        mchat_invite = 4,
        mchat_leave = 5,
        mchat_del_members = 6,
        mchat_kicked = 7,
        chat_name_modified = 8,
        buddy_reg = 9,
        buddy_found = 10,
        birthday = 11,
        avatar_modified = 12,
        generic = 13,
        chat_description_modified = 14,
        message_deleted = 15,
        chat_rules_modified = 16,
        chat_stamp_modified = 17,
        chat_join_moderation_modified = 18,
        chat_public_modified = 19,
        chat_trust_required_modified = 20,
        chat_threads_enabled_modified = 21,
        mchat_adm_granted = 22,
        mchat_adm_revoked = 23,
        mchat_allowed_to_write = 24,
        mchat_disallowed_to_write = 25,
        mchat_waiting_for_approve = 26,
        mchat_joining_approved = 27,
        mchat_joining_rejected = 28,
        mchat_waiting_canceled = 29,
        mchat_own_reassigned = 30,
        mchat_absent_owner = 31,
        mchat_own_auto_reassign = 32,
        warn_about_stranger = 33,
        no_longer_stranger = 34,
        status_reply = 35,
        custom_status_reply = 36,
        task_changed = 37,
        communication_restricted = 38,
    };

    class chat_event_data
    {
    public:
        explicit chat_event_data(int32_t type);

        static std::shared_ptr<chat_event_data> make_simple(int32_t type);
        static std::shared_ptr<chat_event_data> make_added_to_buddy_list(const QString& sender);
        static std::shared_ptr<chat_event_data> make_communication_restricted();
        static std::shared_ptr<chat_event_data> make_generic(const json::value& text_node);
        static std::shared_ptr<chat_event_data> make_generic(std::string_view text);
        static std::shared_ptr<chat_event_data> make_member_event(const json::value& message);
        static std::shared_ptr<chat_event_data> make_modified_info(const json::value& chat);
        static std::shared_ptr<chat_event_data> make_status_reply(const json::value& event);
        static std::shared_ptr<chat_event_data> make_custom_status_reply(const json::value& event);
        static std::shared_ptr<chat_event_data> make_task_event(const json::value& event);
        static std::shared_ptr<chat_event_data> make_from_tlv(const tlv_form::pack_view& pack);

        int32_t get_type() const;
        bool is_member_event() const;
        bool is_chat_info_event() const;
        bool has_sender() const;
        bool is_generic() const { return type_ == generic; }
        bool is_message_deleted() const { return type_ == message_deleted; }
        bool has_task_changes() const { return task_.has_changes(); }
        bool is_same_type(const chat_event_data& other) const { return type_ == other.type_; }

        void set_type(int32_t type) { type_ = type; }
        void set_captcha_present(bool present) { is_captcha_present_ = present; }
        bool is_captcha_present() const { return is_captcha_present_; }

        void apply_persons(const persons_map& persons);
        persons_map get_persons() const;

        void serialize(tlv_form::writer& w) const;
        void serialize(coll_helper& coll) const;

        bool operator==(const chat_event_data& other) const = default;

        const QString& sender() const { return sender_; }
        const QList<QString>& members() const { return members_; }
        const std::string& generic_text() const { return generic_text_; }
        const std::string& new_name() const { return new_name_; }
        bool is_channel() const { return is_channel_; }
        bool new_public() const { return new_public_; }
        bool new_threads_enabled() const { return new_threads_enabled_; }
        const tasks::task_change& task() const { return task_; }

    private:
        int32_t type_ = 0;
        bool is_captcha_present_ = false;
        bool is_channel_ = false;
        QString sender_;
        QString sender_friendly_;
        QList<QString> members_;
        QList<QString> members_friendly_;
        QString requested_by_;
        QString requested_by_friendly_;
        std::string new_name_;
        std::string new_description_;
        std::string new_rules_;
        std::string new_stamp_;
        bool new_join_moderation_ = false;
        bool new_public_ = false;
        bool new_trust_required_ = false;
        bool new_threads_enabled_ = false;
        std::string sender_status_;
        std::string sender_status_description_;
        std::string owner_status_;
        std::string owner_status_description_;
        std::string task_editor_;
        tasks::task_change task_;
        std::string generic_text_;
    };
}
