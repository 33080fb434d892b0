#pragma once

// The base of the authentication-service requests: the subclass chooses the HTTP method, the
// content type and the address; the body carries neither session id nor request id; a reply
// may come without the {"status"} envelope; HTTP 401 means the refresh token is no longer good.

#include <cstdint>

#include "core/wim/wim_packet.h"

namespace core::wim::plexa
{
    enum http_method : int32_t
    {
        post = 0,
        get = 1,
        del = 2,
    };

    class plexa_packet : public wim_packet
    {
    public:
        // Address kinds: the service's "/idm/" prefix and its root.
        static constexpr int32_t idm_url = 22;
        static constexpr int32_t root_url = 23;

        explicit plexa_packet(wim_packet_params params);

        int32_t execute_request(const std::shared_ptr<http_request_simple>& request) override;
        void execute_request_async(const std::shared_ptr<http_request_simple>& request, std::function<void(int32_t)> completion) override;
        int32_t parse_reply(tools::binary_stream& reply) override;
        int32_t on_status_error() override;
        auth_token_t get_auth_token_type() const override { return auth_token_t::superapp; }
        // Never refused for its API version.
        int32_t get_min_api_version() const override { return 1; }

        // The "results" object, or the whole reply when it has no envelope.
        virtual int32_t read_results(const rapidjson::Value& results);
        virtual bool is_success_code() const;
        virtual bool accepts_empty_reply() const;
        virtual int32_t get_http_method() const = 0;
        virtual QString get_content_type() const;

    protected:
        // The JSON body: sorted like the JSON-API's under the request dictionary, written
        // compactly as the whole body.
        void set_json_body(http_request_simple& request, rapidjson::Value& root, rapidjson::Document::AllocatorType& a);
        // Keep-alive, the name in logs, the content type of a POST and the body compression.
        void setup_request(http_request_simple& request, std::string_view method);
    };
}
