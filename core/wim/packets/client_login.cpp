#include "core/wim/packets/client_login.h"

#include "common/config/configuration.h"
#include "common/version/version_info.h"
#include "core/http/http_request.h"
#include "core/tools/guid.h"
#include "core/tools/json_helper.h"
#include "core/tools/time_seconds.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    client_login::client_login(wim_packet_params params, QString login, QString password, token_type type)
        : wim_packet(std::move(params))
        , login_(std::move(login))
        , password_(std::move(password))
        , token_type_(type)
    {
    }

    int32_t client_login::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        const bool otp = token_type_ == token_type::otp_via_email;
        if (login_.isEmpty() || (password_.isEmpty() && !otp))
            return wpie_invalid_request;
        if (otp)
            password_ = QStringLiteral("none");

        request->set_compression_auto();
        request->set_url(QString::fromStdString(tools::make_url(0, true)) + QStringLiteral("auth/clientLogin"));
        request->set_normalized_url(QString::fromLatin1(get_method()));

        const auto encoded = [](const QString& text) { return QString::fromStdString(url_encode(text)); };
        request->set_post_parameter(QStringLiteral("f"), QStringLiteral("json"));
        request->set_post_parameter(QStringLiteral("devId"), get_params().dev_id);
        request->set_post_parameter(QStringLiteral("s"), encoded(login_));
        request->set_post_parameter(QStringLiteral("pwd"), encoded(password_));
        request->set_post_parameter(QStringLiteral("service"), config::get().string(config::values::client_zendi));
        if (!installation_token_.isEmpty())
            request->set_post_parameter(QStringLiteral("installationToken"), encoded(installation_token_));
        request->set_post_parameter(QStringLiteral("clientName"), encoded(config::get().string(config::values::app_name_win)));
        request->set_post_parameter(QStringLiteral("clientVersion"), common::version_info().to_string());
        request->set_post_parameter(QStringLiteral("tokenType"), otp ? QStringLiteral("otp_via_email") : QStringLiteral("longterm"));
        request->set_post_parameter(QStringLiteral("r"), QString::fromStdString(tools::generate_guid()));
        request->set_keep_alive();

        log_replace_functor masking;
        masking.add_marker("pwd");
        masking.add_json_marker("a");
        masking.add_json_marker("sessionSecret");
        install_log_masking(*request, std::move(masking));
        return 0;
    }

    int32_t client_login::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        return send_expecting_ok(*request, true);
    }

    int32_t sign_in_token::read(const rapidjson::Value& data)
    {
        uint32_t time = 0;
        if (!tools::unserialize_value(data, "hostTime", time))
            return wpie_http_parse_response;
        const auto* token = tools::find_member(data, "token");
        if (!token || !token->IsObject())
            return wpie_http_parse_response;
        const auto* expires = tools::find_member(*token, "expiresIn");
        const auto* value = tools::find_member(*token, "a");
        if (!expires || !value || !expires->IsUint() || !value->IsString())
            return wpie_http_parse_response;
        host_time = time;
        expires_in = expires->GetUint();
        a = tools::qstring_of(*value);
        time_offset = tools::seconds_of(std::chrono::system_clock::now()) - static_cast<int64_t>(host_time);
        return 0;
    }

    int32_t client_login::parse_results(const rapidjson::Value& data)
    {
        if (token_type_ == token_type::otp_via_email)
            return 0;
        return token_.read(data);
    }

    int32_t client_login::on_empty_data()
    {
        return token_type_ == token_type::otp_via_email ? 0 : wim_packet::on_empty_data();
    }

    int32_t client_login::on_status_error()
    {
        switch (get_status_code())
        {
            case 330:
                return get_status_detail_code() == 3012 ? wpie_wrong_login_second_factor : wpie_wrong_login;
            case 408:
                return wpie_login_timeout;
            default:
                return wpie_login_unknown_error;
        }
    }
}
