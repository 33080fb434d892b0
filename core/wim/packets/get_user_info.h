#pragma once

// What the server knows about users and ids: one contact's profile ("getUserInfo"), one
// contact's telephone-exchange numbers ("getUserPbxInfo"), and what one id or many ids name, a
// user or a chat ("getIdInfo", "getIdInfoBatch"). The names these replies carry are handed on as
// persons, so that they reach the contact data.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

#include "core/archive/persons.h"
#include "core/wim/fortel/fortel_packet.h"
#include "core/wim/last_seen.h"
#include "core/wim/persons_packet.h"

namespace core
{
    class coll_helper;
}

namespace core::wim
{
    // One contact's profile. Texts are empty and flags false until read, except the counter.
    struct user_info
    {
        QString first_name;
        QString middle_name;
        QString last_name;
        QString friendly;
        QString nick;
        QString about;
        QString phone;
        QString avatar_id;
        last_seen seen;
        int32_t common_chats = 0;
        bool official = false;
        bool mute = false;
        bool counter_enabled = true;
        bool bot = false;
        bool federation = false;

        // Takes each member of "results" that has the right kind; always 0.
        int32_t unserialize(const rapidjson::Value& results);
        // The GUI form; the avatar id is not written.
        void serialize(coll_helper& coll) const;
    };

    // What an id names.
    struct id_info
    {
        enum class kind : int32_t
        {
            none = 0,
            chat = 1,
            user = 2,
        };

        kind type = kind::none;
        QString sn;
        QString name;
        QString first_name;
        QString middle_name;
        QString last_name;
        QString description;
        QString nick;
        bool bot = false;
        QString stamp;
        int64_t member_count = 0;
        bool is_public = false;

        // Reads "user" (when it is an object) or else "chat"; an entry without a non-empty "sn"
        // names nothing. Always 0.
        int32_t unserialize(const rapidjson::Value& results);
        // A child collection "user" or "chat"; nothing for an id that names nothing.
        void serialize(coll_helper& coll) const;
        // The person this record gives the contact data: its name and name parts.
        archive::person to_person() const;
    };

    class get_user_info : public fortel_packet, public persons_packet
    {
    public:
        get_user_info(wim_packet_params params, QString contact);

        std::string_view get_method() const override { return "getUserInfo"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 3; }
        bool is_resendable() const override { return true; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t read_results(const rapidjson::Value& results) override;
        int32_t on_status_error() override;

        user_info get_info() const { return info_; }
        const std::shared_ptr<archive::persons_map>& get_persons() const override { return persons_; }

    private:
        QString contact_;
        user_info info_;
        std::shared_ptr<archive::persons_map> persons_;
    };

    class get_user_pbx_info : public fortel_packet
    {
    public:
        get_user_pbx_info(wim_packet_params params, QString contact);

        std::string_view get_method() const override { return "getUserPbxInfo"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 3; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t read_results(const rapidjson::Value& results) override;

        const std::vector<QString>& get_numbers() const { return numbers_; }

    private:
        QString contact_;
        std::vector<QString> numbers_;
    };

    class get_id_info : public fortel_packet, public persons_packet
    {
    public:
        get_id_info(wim_packet_params params, QString id);

        std::string_view get_method() const override { return "getIdInfo"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t read_results(const rapidjson::Value& results) override;

        const id_info& get_info() const { return info_; }
        const std::shared_ptr<archive::persons_map>& get_persons() const override { return persons_; }

    private:
        QString id_;
        id_info info_;
        std::shared_ptr<archive::persons_map> persons_;
    };

    class get_id_info_batch : public fortel_packet, public persons_packet
    {
    public:
        get_id_info_batch(wim_packet_params params, std::shared_ptr<const std::vector<QString>> ids);

        std::string_view get_method() const override { return "getIdInfoBatch"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t read_results(const rapidjson::Value& results) override;

        // The records by id, and the ids in the order of the reply.
        const std::unordered_map<std::string, id_info>& get_infos() const { return infos_; }
        const std::vector<std::string>& get_reply_order() const { return order_; }
        const std::shared_ptr<archive::persons_map>& get_persons() const override { return persons_; }

    private:
        std::shared_ptr<const std::vector<QString>> ids_;
        std::unordered_map<std::string, id_info> infos_;
        std::vector<std::string> order_;
        std::shared_ptr<archive::persons_map> persons_;
    };
}
