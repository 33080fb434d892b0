#include "core/wim/packets/end_session.h"

#include "core/http/http_request.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    end_session::end_session(wim_packet_params params)
        : wim_packet(std::move(params))
    {
    }

    int32_t end_session::map_status(int32_t http_code)
    {
        if (http_code == 200)
            return 0;
        if (http_code >= 401 && http_code <= 499)
            return wpie_client_http_error;
        if (http_code == 500)
            return wpie_server_error;
        return wpie_http_error;
    }

    int32_t end_session::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        std::string url = tools::make_url(0, true);
        url += "aim/endSession?f=json&aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&invalidateToken=1";
        request->set_url(QString::fromStdString(url));
        request->set_normalized_url(QStringLiteral("endSession"));
        request->set_keep_alive();
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t end_session::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        if (const int32_t error = send(*request, false); error != 0)
            return error;
        return map_status(get_http_code());
    }

    void end_session::execute_request_async(const std::shared_ptr<http_request_simple>& request, std::function<void(int32_t)> completion)
    {
        send_async(request, 1, &end_session::map_status, std::move(completion));
    }

    int32_t end_session::parse_results(const rapidjson::Value&)
    {
        return 0;
    }
}
