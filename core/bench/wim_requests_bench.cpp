// The JSON-API requests' two costs beside the network: reading a history page of 100 messages
// through the reply envelope into message records, against RapidJSON parsing the same text
// alone; and building a request body with its members sorted for the compression dictionary,
// against writing the same document unsorted.
#include <memory>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "bench_pair.h"
#include "core/http/http_request.h"
#include "core/tools/binary_stream.h"
#include "core/tools/json_helper.h"
#include "core/wim/fortel/get_history.h"

namespace
{
    using namespace core::wim;

    std::string history_reply(int count)
    {
        std::string messages;
        for (int i = count; i > 0; --i)
        {
            const std::string id = std::to_string(7000000000000 + i);
            messages += (messages.empty() ? "" : ",");
            messages += R"({"msgId":)" + id + R"(,"time":)" + std::to_string(1700000000 + i) + R"(,"outgoing":)" + (i % 2 ? "true" : "false")
                        + R"(,"text":"message number )" + std::to_string(i) + R"( with a few words of text"})";
        }
        return R"({"status":{"code":20000,"reason":"Ok"},"results":{"unreadCnt":2,"olderMsgId":-1,"lastMsgId":)"
               + std::to_string(7000000000000 + count)
               + R"(,"yours":{"lastRead":7000000000001},"theirs":{"lastRead":7000000000001,"lastDelivered":7000000000002},)"
                 R"("patchVersion":"3","persons":[{"sn":"bob@uin","friendly":"Bob"}],"messages":[)"
               + messages + "]}}";
    }

    get_history_params page()
    {
        get_history_params params;
        params.aimid = "bob@uin";
        params.count = -100;
        params.patch_version = "3";
        return params;
    }

    void history_page_reading(benchmark::State& state)
    {
        const std::string reply = history_reply(100);
        core::bench::run_pair(
            state,
            [&] {
                get_history request(wim_packet_params(), page(), QStringLiteral("en"));
                core::tools::binary_stream stream;
                stream.write(std::string_view(reply));
                benchmark::DoNotOptimize(request.parse_reply(stream));
            },
            [&] {
                rapidjson::Document doc;
                doc.Parse(reply.data(), reply.size());
                benchmark::DoNotOptimize(doc.IsObject());
            });
    }
    BENCHMARK(history_page_reading)->UseManualTime();

    // A get_history body as the request builds it, members in insertion order.
    rapidjson::Document body_document()
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("sn", "bob@uin", a);
        params.AddMember("fromMsgId", int64_t(7000000000100), a);
        params.AddMember("count", -100, a);
        params.AddMember("patchVersion", "3", a);
        params.AddMember("lang", "en", a);
        rapidjson::Value mentions(rapidjson::kObjectType);
        mentions.AddMember("resolve", false, a);
        params.AddMember("mentions", mentions, a);
        doc.AddMember("params", params, a);
        doc.AddMember("aimsid", "001.1234567890.0987654321:me@uin", a);
        doc.AddMember("reqId", "12-1700000000", a);
        return doc;
    }

    void sorted_body_writing(benchmark::State& state)
    {
        core::bench::run_pair(
            state,
            [&] {
                auto doc = body_document();
                sort_json_members(doc, doc.GetAllocator());
                benchmark::DoNotOptimize(core::tools::make_json_text(doc));
            },
            [&] {
                auto doc = body_document();
                benchmark::DoNotOptimize(core::tools::make_json_text(doc));
            });
    }
    BENCHMARK(sorted_body_writing)->UseManualTime();
}
