#pragma once

// The base of the JSON-API requests: one POST of {"params": {...}, "aimsid", "reqId"} to the
// method's address, and a reply {"status": {"code", "reason"}, "results": {...}} whose status
// code becomes the engine's result code.

#include <cstdint>
#include <string>

#include "core/wim/wim_packet.h"

namespace core::wim
{
    // Sorts the members of an object by name (bytes, the shorter first on a common prefix), and
    // so on in every object that is a member value or a direct element of an array member value.
    void sort_json_members(rapidjson::Value& object, rapidjson::Document::AllocatorType& a);

    // The address with its "v<effective version>" raised to `required_version` when the client
    // speaks an older one.
    QString url_with_api_version(const QString& url, int32_t required_version);

    class fortel_packet : public wim_packet
    {
    public:
        // Address kinds of `setup_request`.
        static constexpr int32_t zendi_url = 1;
        static constexpr int32_t tasks_url = 20;

        explicit fortel_packet(wim_packet_params params);
        fortel_packet(wim_packet_params params, retry_policy policy);

        int32_t execute_request(const std::shared_ptr<http_request_simple>& request) override;
        void execute_request_async(const std::shared_ptr<http_request_simple>& request, std::function<void(int32_t)> completion) override;
        int32_t parse_reply(tools::binary_stream& reply) override;
        bool is_status_success() const override;
        int32_t on_status_error() override;
        bool is_post() const override { return true; }

        // The "results" object of an accepted reply.
        virtual int32_t read_results(const rapidjson::Value& results);
        // An accepted reply without a "results" object.
        virtual int32_t on_empty_results();
        // A status other than 20000 whose "results" are read like a success's.
        virtual bool is_status_accepted() const;

        int32_t get_request_number() const { return request_number_; }
        // "<request number>-<server time in seconds>".
        std::string make_request_id() const;

    protected:
        // Completes the body whose root already holds "params" ("aimsid", "reqId", member order),
        // and sets the address, headers, body, log masking and compression of the request.
        void setup_request(rapidjson::Value& root, rapidjson::Document::AllocatorType& a, http_request_simple& request,
                           std::string_view method, bool leave_out_session_id = false, int32_t url_kind = zendi_url);

    private:
        int32_t request_number_;
    };
}
