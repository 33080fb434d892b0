#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include <rapidjson/document.h>

#include "core/wim/user_status.h"

namespace core
{
    class coll_helper;
}

namespace core::wim
{
    // The signed-in user's own profile.
    class my_info
    {
    public:
        // Agreement codes of "userAgreement".
        static constexpr int32_t agreement_gdpr_pp = 0;

        my_info();

        // Needs "aimId": -1 when it is missing, and nothing changes; 0 otherwise.
        int32_t unserialize(const rapidjson::Value& node);
        void serialize(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const;
        void serialize(coll_helper& coll) const;

        bool is_valid() const { return !aimid_.isEmpty(); }

        bool operator==(const my_info& other) const = default;

        const QString& get_aimid() const { return aimid_; }
        const QString& get_nick() const { return nick_; }
        const QString& get_friendly() const { return friendly_; }
        const QString& get_state() const { return state_; }
        const QString& get_user_type() const { return user_type_; }
        const QString& get_phone_number() const { return phone_number_; }
        uint32_t get_global_flags() const { return global_flags_; }
        const QString& get_large_icon_id() const { return large_icon_id_; }
        const std::vector<int32_t>& get_user_agreement() const { return user_agreement_; }
        bool has_mail() const { return has_mail_; }
        bool is_official() const { return official_; }
        bool is_trusted() const { return trusted_; }
        void set_trusted(bool trusted) { trusted_ = trusted; }

    private:
        QString aimid_;
        QString nick_;
        QString friendly_;
        QString state_;
        QString user_type_;
        QString phone_number_;
        uint32_t global_flags_ = 0;
        QString large_icon_id_;
        std::vector<int32_t> user_agreement_;
        bool has_mail_ = false;
        bool official_ = false;
        bool trusted_;
    };

    // The own profile and own status of the session, saved to the account's "/info/cache".
    class my_info_cache
    {
    public:
        my_info_cache();

        bool is_valid() const { return info_ && info_->is_valid(); }
        bool is_changed() const { return changed_; }
        void set_changed(bool changed) { changed_ = changed; }

        std::shared_ptr<my_info> get_info() const { return info_; }
        // Copies every member of `info` into the cache's own record.
        void set_info(const std::shared_ptr<my_info>& info);

        const user_status& get_status() const { return status_; }
        void set_status(user_status&& status);

        // One object: "info", then "status" when the status text is not empty.
        void save(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const;
        // Reads the cache file; 0 when it held an own profile, -1 otherwise.
        int32_t load(const QString& path);

    private:
        bool changed_ = false;
        std::shared_ptr<my_info> info_;
        user_status status_;
    };
}
