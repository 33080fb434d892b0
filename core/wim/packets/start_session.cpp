#include "core/wim/packets/start_session.h"

#include <QStringList>

#include "common/config/configuration.h"
#include "common/version/version_info.h"
#include "core/configuration/features.h"
#include "core/http/http_request.h"
#include "core/tools/guid.h"
#include "core/tools/json_helper.h"
#include "core/tools/time_seconds.h"
#include "core/urls/service_urls.h"
#include "core/wim/subscriptions/subscription_type.h"

namespace core::wim
{
    start_session::start_session(wim_packet_params params, QString device_id, QString language, QString trigger)
        : wim_packet(std::move(params))
        , device_id_(std::move(device_id))
        , language_(std::move(language))
        , trigger_(std::move(trigger))
    {
    }

    QString start_session::events_list()
    {
        return QStringLiteral("myInfo,presence,buddylist,typing,dataIM,userAddedToBuddyList,webrtcMsg,mchat,hist,hiddenChat,diff,"
                              "permitDeny,notification,apps");
    }

    QString start_session::presence_fields_list()
    {
        QString fields = QStringLiteral(
            "aimId,iconId,bigIconId,largeIconId,displayId,friendly,offlineMsg,state,statusMsg,userType,phoneNumber,cellNumber,"
            "smsNumber,workNumber,otherNumber,capabilities,ssl,abPhoneNumber,moodIcon,lastName,abPhones,abContactName,mute,"
            "livechat,official,public,autoAddition,readonly,nick,bot,counterEnabled");
        // With the user-state subscription the last-seen times come through it instead.
        if (!is_user_state_subscribe_enabled())
            fields += QStringLiteral(",lastseen");
        return fields;
    }

    QString start_session::assert_caps_list()
    {
        return QStringLiteral(
            "094613504c7f11d18222444553540000,094613514c7f11d18222444553540000,094613564c7f11d18222444553540000,"
            "094613503c7f11d18222444553540000,094613534c7f11d18222444553540000,094613544c7f11d18222444553540000,"
            "094613594c7f11d18222444553540000,0946135b4c7f11d18222444553540000,0946135a4c7f11d18222444553540000,"
            "0946135c4c7f11d18222444553540000,0946135e4c7f11d18222444553540000,1f99494e76cbc880215d6aeab8e42268,"
            "0946135d4c7f11d18222444553540000,a20c362cd4944b6ea3d1e77642201fd8,2381B328-7AA4-4979-A9A2-573EA646B5DE");
    }

    QString start_session::interest_caps_list()
    {
        return QStringLiteral(
            "8eec67ce70d041009409a7c1602a5c84,094613504c7f11d18222444553540000,094613514c7f11d18222444553540000,"
            "094613564c7f11d18222444553540000,094613503c7f11d18222444553540000");
    }

    QString start_session::subscriptions_list()
    {
        const auto kinds = subscriptions::default_subscriptions();
        if (kinds.empty())
            return {};
        QStringList items;
        for (const auto kind : kinds)
            items.push_back(QStringLiteral(R"({"type":"%1"})").arg(QString::fromLatin1(subscriptions::subscription_type_name(kind))));
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }

    int32_t start_session::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        auto masking = make_log_masking();
        masking.add_json_marker("aimsid");
        masking.add_marker("a");
        install_log_masking(*request, std::move(masking));

        request->set_compression_auto();
        request->set_url(QString::fromStdString(tools::make_url(0, true)) + QStringLiteral("aim/startSession"));
        request->set_normalized_url(QString::fromLatin1(get_method()));
        request->set_keep_alive();
        request->set_fresh_connect(true);

        const auto encoded = [](const QString& text) { return QString::fromStdString(url_encode(text)); };
        const auto field = [&request](const char* name, const QString& value) {
            request->set_post_parameter(QString::fromLatin1(name), value);
        };
        const common::version_info version;
        const auto& params = get_params();

        field("f", QStringLiteral("json"));
        field("k", encoded(params.dev_id));
        if (!params.a_token.isEmpty())
            field("a", encoded(params.a_token));
        field("clientName", encoded(config::get().string(config::values::app_name_win)));
        field("imf", QStringLiteral("plain"));
        field("buildNumber", version.get_build_string());
        field("majorVersion", version.get_major_version());
        field("minorVersion", version.get_minor_version());
        field("pointVersion", version.get_patch_version());
        field("clientVersion", QStringLiteral("5000"));
        field("events", encoded(events_list()));
        field("includePresenceFields", encoded(presence_fields_list()));
        field("assertCaps", encoded(assert_caps_list()));
        field("interestCaps", encoded(interest_caps_list()));
        field("invisible", QStringLiteral("false"));
        field("language", encoded(language_.isEmpty() ? QStringLiteral("en-us") : language_));
        field("mobile", QStringLiteral("0"));
        field("rawMsg", QStringLiteral("0"));
        field("deviceId", encoded(device_id_));
        field("sessionTimeout", QStringLiteral("7776000"));
        field("inactiveView", QStringLiteral("offline"));
        field("activeTimeout", QStringLiteral("180"));
        field("ts", QString::number(tools::seconds_of(std::chrono::system_clock::now()) - params.time_offset));
        field("view", QStringLiteral("online"));
        field("nonce", QString::fromStdString(tools::generate_guid()));
        field("trigger", trigger_);
        if (const QString subscriptions = subscriptions_list(); !subscriptions.isEmpty())
            field("subscriptions", encoded(subscriptions));
        return 0;
    }

    int32_t start_session::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        return send_expecting_ok(*request, true);
    }

    int32_t start_session::parse_results(const rapidjson::Value& data)
    {
        const auto* ts = tools::find_member(data, "ts");
        if (!ts || !ts->IsUint64())
            return wpie_reply_not_json;
        ts_ = ts->GetUint64();
        if (!tools::unserialize_value(data, "aimsid", aimsid_))
            return wpie_reply_not_json;
        if (!tools::unserialize_value(data, "fetchBaseURL", fetch_url_))
            return wpie_reply_not_json;

        const auto* my_info = tools::find_member(data, "myInfo");
        if (!my_info || !my_info->IsObject())
            return 0;
        tools::unserialize_value(*my_info, "aimId", aimid_);
        tools::unserialize_value(*my_info, "tenantId", tenant_id_);
        return 0;
    }

    void start_session::parse_error_data(const rapidjson::Value& data)
    {
        if (const auto* ts = tools::find_member(data, "ts"); ts && ts->IsUint64())
            ts_ = ts->GetUint64();
    }

    int32_t start_session::on_status_error()
    {
        need_relogin_ = true;
        switch (get_status_code())
        {
            case 400:
                if (get_status_detail_code() == 1015)
                {
                    need_relogin_ = false;
                    need_correct_ts_ = true;
                }
                return wpie_start_session_invalid_request;
            case 401:
                return wpie_start_session_wrong_credentials;
            case 408:
                need_relogin_ = false;
                return wpie_start_session_request_timeout;
            case 430:
            case 607:
                need_relogin_ = false;
                return wpie_error_too_fast_sending;
            case 440:
                return wpie_start_session_rate_limit;
            default:
                return wpie_start_session_unknown_error;
        }
    }
}
