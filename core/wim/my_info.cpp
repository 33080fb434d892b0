#include "core/wim/my_info.h"

#include "core/archive/storage.h"
#include "core/collection_helper.h"
#include "core/configuration/features.h"
#include "core/tools/json_helper.h"
#include "core/archive/coll_util.h"

namespace core::wim
{
    namespace
    {
        // The server's several words for "do not disturb" become one; unknown states are online.
        QString normalised_state(const QString& state)
        {
            if (state == u"occupied" || state == u"na" || state == u"busy")
                return QStringLiteral("dnd");
            if (state == u"away" || state == u"offline" || state == u"invisible")
                return state;
            return QStringLiteral("online");
        }
    }

    my_info::my_info()
        : trusted_(default_trusted_flag())
    {
    }

    int32_t my_info::unserialize(const rapidjson::Value& node)
    {
        if (!tools::unserialize_value(node, "aimId", aimid_))
            return -1;

        tools::unserialize_value(node, "nick", nick_);
        tools::unserialize_value(node, "friendly", friendly_);
        tools::unserialize_value(node, "state", state_);
        tools::unserialize_value(node, "userType", user_type_);
        tools::unserialize_value(node, "attachedPhoneNumber", phone_number_);
        tools::unserialize_value(node, "globalFlags", global_flags_);
        tools::unserialize_flag(node, "hasVuzi", has_mail_);
        tools::unserialize_flag(node, "official", official_);
        tools::unserialize_flag(node, "cachedTrusted", trusted_);

        if (const auto* expressions = tools::find_member(node, "expressions"))
            tools::unserialize_value(*expressions, "largeBuddyIcon", large_icon_id_);

        if (const auto* agreement = tools::find_member(node, "userAgreement"); agreement && agreement->IsArray())
        {
            for (const auto& code : agreement->GetArray())
            {
                if (code.IsString() && tools::string_view_of(code) == "gdpr_pp")
                    user_agreement_.push_back(agreement_gdpr_pp);
            }
        }

        state_ = normalised_state(state_);
        return 0;
    }

    void my_info::serialize(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const
    {
        tools::add_member(node, "aimId", tools::make_string(aimid_, a), a);
        tools::add_member(node, "nick", tools::make_string(nick_, a), a);
        tools::add_member(node, "friendly", tools::make_string(friendly_, a), a);
        tools::add_member(node, "state", tools::make_string(state_, a), a);
        tools::add_member(node, "userType", tools::make_string(user_type_, a), a);
        tools::add_member(node, "attachedPhoneNumber", tools::make_string(phone_number_, a), a);
        tools::add_member(node, "globalFlags", global_flags_, a);
        tools::add_member(node, "hasVuzi", has_mail_, a);
        tools::add_member(node, "official", official_, a);
        tools::add_member(node, "cachedTrusted", trusted_, a);
    }

    void my_info::serialize(coll_helper& coll) const
    {
        coll.set_value_as_qstring("aimId", aimid_);
        coll.set_value_as_qstring("nick", nick_);
        coll.set_value_as_qstring("friendly", friendly_);
        coll.set_value_as_qstring("state", state_);
        coll.set_value_as_qstring("userType", user_type_);
        coll.set_value_as_qstring("attachedPhoneNumber", phone_number_);
        coll.set_value_as_uint("globalFlags", global_flags_);
        coll.set_value_as_qstring("largeIconId", large_icon_id_);

        ibase_ptr<iarray> agreement(coll->create_array());
        agreement->reserve(static_cast<int32_t>(user_agreement_.size()));
        for (const auto code : user_agreement_)
            archive::coll::push_int(coll.get(), agreement.get(), code);
        coll.set_value_as_array("userAgreement", agreement.get());

        coll.set_value_as_bool("hasVuzi", has_mail_);
        coll.set_value_as_bool("official", official_);
        coll.set_value_as_bool("trusted", trusted_);
    }

    my_info_cache::my_info_cache()
        : info_(std::make_shared<my_info>())
    {
    }

    void my_info_cache::set_info(const std::shared_ptr<my_info>& info)
    {
        changed_ = true;
        if (info)
            *info_ = *info;
    }

    void my_info_cache::set_status(user_status&& status)
    {
        changed_ = true;
        status_ = std::move(status);
    }

    void my_info_cache::save(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const
    {
        rapidjson::Value info(rapidjson::kObjectType);
        info_->serialize(info, a);
        tools::add_member(node, "info", info, a);

        if (!status_.get_status().isEmpty())
            status_.serialize(node, a);
    }

    int32_t my_info_cache::load(const QString& path)
    {
        tools::binary_stream data;
        if (!archive::storage::read_file(path.toStdWString(), data, archive::encryption::master_key_when_enabled))
            return -1;

        rapidjson::Document doc;
        doc.Parse(data.read_available(), static_cast<size_t>(data.available()));
        if (doc.HasParseError())
            return -1;

        if (const auto* status = tools::find_member(doc, "status"); status && status->IsObject())
            status_.unserialize(*status);

        if (const auto* info = tools::find_member(doc, "info"); info && info->IsObject())
            return info_->unserialize(*info);

        // The older layout: the file is the own profile alone.
        return info_->unserialize(doc);
    }
}
