#include "core/wim/packets/phone_login.h"

#include "core/http/http_request.h"
#include "core/tools/guid.h"
#include "core/tools/json_helper.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    namespace
    {
        constexpr int32_t sms_registration_url = 5;

        // "&k=<device id>&r=<fresh id>".
        QString client_and_request_ids(const wim_packet_params& params)
        {
            return QStringLiteral("&k=") + params.dev_id + QStringLiteral("&r=") + QString::fromStdString(tools::generate_guid());
        }
    }

    void phone_packet::set_address(http_request_simple& request, const QString& script_and_query) const
    {
        request.set_url(QString::fromStdString(tools::make_url(sms_registration_url, true)) + script_and_query);
        request.set_normalized_url(QString::fromLatin1(get_method()));
        request.set_keep_alive();
    }

    normalize_phone::normalize_phone(wim_packet_params params, QString country, QString phone)
        : phone_packet(std::move(params))
        , country_(std::move(country))
        , phone_(std::move(phone))
    {
    }

    int32_t normalize_phone::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        set_address(*request, QStringLiteral("/normalizePhoneNumber.php?countryCode=") + QString::fromStdString(url_encode(country_))
                                  + QStringLiteral("&phoneNumber=") + phone_ + client_and_request_ids(get_params()));
        return 0;
    }

    int32_t normalize_phone::parse_results(const rapidjson::Value& data)
    {
        const auto* msisdn = data.IsObject() ? tools::find_member(data, "msisdn") : nullptr;
        if (!msisdn || !msisdn->IsString())
            return wpie_http_parse_response;
        normalized_ = tools::qstring_of(*msisdn);
        return 0;
    }

    int32_t normalize_phone::on_http_client_error()
    {
        switch (get_http_code())
        {
            case 462:
            case 464:
            case 465:
                return wpie_phone_number_rejected;
            default:
                return wpie_client_http_error;
        }
    }

    validate_phone::validate_phone(wim_packet_params params, QString phone, QString locale)
        : phone_packet(std::move(params))
        , phone_(std::move(phone))
        , locale_(std::move(locale))
    {
    }

    int32_t validate_phone::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        set_address(*request, QStringLiteral("/requestPhoneValidation.php?locale=") + locale_ + QStringLiteral("&msisdn=") + phone_
                                  + QStringLiteral("&smsFormatType=human") + client_and_request_ids(get_params()));
        return 0;
    }

    int32_t validate_phone::parse_results(const rapidjson::Value& data)
    {
        const auto* trans_id = data.IsObject() ? tools::find_member(data, "trans_id") : nullptr;
        if (!trans_id || !trans_id->IsString())
            return wpie_http_parse_response;
        trans_id_ = tools::qstring_of(*trans_id);
        if (const auto* existing = tools::find_member(data, "existing"))
        {
            if (existing->IsBool())
                existing_ = existing->GetBool();
            else if (existing->IsInt64())
                existing_ = existing->GetInt64() != 0;
        }
        if (const auto* length = tools::find_member(data, "code_length"); length && length->IsInt())
            code_length_ = length->GetInt();
        if (const auto* ivr = tools::find_member(data, "ivr_url"); ivr && ivr->IsString())
            ivr_url_ = tools::qstring_of(*ivr).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (const auto* checks = tools::find_member(data, "checks"); checks && checks->IsString())
            checks_ = tools::qstring_of(*checks);
        return 0;
    }

    int32_t validate_phone::on_status_error()
    {
        switch (get_status_code())
        {
            case 465:
                return wpie_error_too_fast_sending;
            case 471:
                return wpie_phone_validation_status_471;
            default:
                return wpie_phone_validation_refused;
        }
    }

    get_code_by_phone_call::get_code_by_phone_call(wim_packet_params params, QString ivr_url)
        : phone_packet(std::move(params))
        , ivr_url_(std::move(ivr_url))
    {
    }

    int32_t get_code_by_phone_call::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        request->set_url(ivr_url_);
        request->set_keep_alive();
        return 0;
    }

    phone_login::phone_login(wim_packet_params params, const phone_info& info)
        : phone_packet(std::move(params))
        , info_(std::make_shared<phone_info>(info))
    {
    }

    int32_t phone_login::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        set_address(*request, QStringLiteral("/loginWithPhoneNumber.php?&msisdn=") + info_->phone_ + QStringLiteral("&trans_id=")
                                  + info_->trans_id_ + client_and_request_ids(get_params()) + QStringLiteral("&f=json&sms_code=")
                                  + info_->sms_code_ + QStringLiteral("&create_account=1"));
        log_replace_functor masking;
        masking.add_json_marker("a");
        masking.add_json_marker("sessionKey");
        // The code is a secret of its own until it is used.
        masking.add_marker("sms_code");
        install_log_masking(*request, std::move(masking));
        return 0;
    }

    int32_t phone_login::parse_results(const rapidjson::Value& data)
    {
        if (!data.IsObject())
            return wpie_http_parse_response;
        const auto* verified = tools::find_member(data, "phone_verified");
        if (!verified || !verified->IsBool())
            return wpie_http_parse_response;
        if (!verified->GetBool())
            return wpie_phone_not_verified;
        return token_.read(data);
    }

    int32_t phone_login::on_http_client_error()
    {
        switch (get_http_code())
        {
            case 401:
            case 463:
            case 466:
            case 468:
            case 469:
                return wpie_wrong_login;
            default:
                return wpie_client_http_error;
        }
    }
}
