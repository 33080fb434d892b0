#pragma once

// Server events about the own profile, contacts' presence and the contact list.

#include <map>
#include <memory>
#include <string>

#include <QString>

#include "core/wim/contactlist.h"
#include "core/wim/events/fetch_event.h"
#include "core/wim/last_seen.h"
#include "core/wim/my_info.h"
#include "core/wim/persons_packet.h"
#include "core/wim/user_status.h"

namespace core::wim
{
    // "myInfo": the own profile; -1 without "aimId".
    class fetch_event_my_info : public fetch_event
    {
    public:
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        const std::shared_ptr<my_info>& get_info() const { return info_; }

    private:
        std::shared_ptr<my_info> info_ = std::make_shared<my_info>();
    };

    // "presence": one contact's presence and profile fields; 15 without "aimId".
    class fetch_event_presence : public fetch_event
    {
    public:
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        const std::string& get_aimid() const { return aimid_; }
        const std::shared_ptr<cl_presence>& get_presence() const { return presence_; }

    private:
        std::string aimid_;
        std::shared_ptr<cl_presence> presence_ = std::make_shared<cl_presence>();
    };

    // "status": a user's custom status; 15 without a non-empty "sn" or a readable status.
    class fetch_event_status : public fetch_event
    {
    public:
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        const QString& get_aimid() const { return aimid_; }
        const user_status& get_status() const { return status_; }

    private:
        QString aimid_;
        user_status status_;
    };

    // "userState": a user's state and last-seen time; 15 without a non-empty "sn".
    class fetch_event_user_state : public fetch_event
    {
    public:
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        const QString& get_aimid() const { return aimid_; }
        const last_seen& get_state() const { return state_; }

    private:
        QString aimid_;
        last_seen state_;
    };

    // "trustStatus": whether the own account is trusted; 15 unless "trusted" is a boolean or an
    // integer.
    class fetch_event_trust_status : public fetch_event
    {
    public:
        fetch_event_trust_status();
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        bool is_trusted() const { return trusted_; }

    private:
        bool trusted_;
    };

    // "buddylist": the whole contact list.
    class fetch_event_buddy_list : public fetch_event
    {
    public:
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        std::shared_ptr<contactlist> get_contactlist() const { return list_; }

    private:
        std::shared_ptr<contactlist> list_;
    };

    // "diff": changes of the contact list, one fragment per operation type ("created",
    // "deleted", "updated" in that order); the first fragment of a type wins.
    class fetch_event_diff : public fetch_event, public persons_packet
    {
    public:
        using diff_map = std::map<std::string, std::shared_ptr<contactlist>>;

        fetch_event_diff();
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        const std::shared_ptr<diff_map>& get_diff() const { return diff_; }
        const std::shared_ptr<archive::persons_map>& get_persons() const override { return persons_; }

    private:
        std::shared_ptr<diff_map> diff_;
        std::shared_ptr<archive::persons_map> persons_;
    };

    // "userAddedToBuddyList": somebody added the user; -1 without both ids.
    class fetch_event_user_added_to_buddy_list : public fetch_event
    {
    public:
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        const std::string& get_requester() const { return requester_; }
        const std::string& get_display_aimid() const { return display_aimid_; }

    private:
        std::string requester_;
        std::string display_aimid_;
    };

    // "archive": the set of archived chats has a new version; 15 without a 32-bit
    // "contentVersion".
    class fetch_event_archived_chats : public fetch_event
    {
    public:
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        int32_t get_content_version() const { return content_version_; }

    private:
        int32_t content_version_ = 0;
    };
}
