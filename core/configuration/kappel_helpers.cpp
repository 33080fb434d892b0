#include "core/configuration/kappel_helpers.h"

#include "core/archive/storage.h"
#include "core/http/http_request.h"
#include "core/utils.h"

namespace core
{
    bool kappel_send_helper(const std::string& url, std::string& body, int32_t& status)
    {
        http_request_simple request(utils::get_user_agent(), 3);
        request.set_url(QString::fromStdString(url));
        request.set_normalized_url(QStringLiteral("kappel_dl"));
        request.set_gzip_only(true);
        request.set_skip_gost_proxy(true);
        if (request.get() != curl_easy::success)
            return false;
        status = int32_t(request.get_response_code());
        const auto response = request.get_response();
        body = response->available() > 0 ? std::string(response->read_available(), size_t(response->available())) : std::string();
        return true;
    }

    std::string kappel_load_helper(const std::wstring& file_name)
    {
        tools::binary_stream data;
        if (!archive::storage::read_file(file_name, data, archive::encryption::master_key))
            return {};
        return data.available() > 0 ? std::string(data.read_available(), size_t(data.available())) : std::string();
    }

    bool kappel_save_helper(const std::wstring& file_name, const std::string& text)
    {
        tools::binary_stream data;
        data.write(std::string_view(text));
        return archive::storage::write_file(file_name, data, archive::encryption::master_key);
    }
}
