// Building and reading a 20-key collection, against a std::map of std::variant.
#include <map>
#include <string>
#include <variant>

#include "bench_pair.h"
#include "core/collection.h"
#include "core/collection_helper.h"

namespace
{
    const std::string keys[20] = {
        "contact", "from", "count_early", "count_later", "need_prefetch", "is_first_request", "after_search", "message", "id",
        "internal_id", "timestamp", "sync", "status", "chatSn", "messageId", "unpin", "msgId", "reason", "text", "locale",
    };

    using variant_value = std::variant<int32_t, int64_t, bool, std::string>;

    void BM_Collection20Keys(benchmark::State& state)
    {
        int64_t sink = 0;
        core::bench::run_pair(
            state,
            [&] {
                core::coll_helper coll(new core::collection(), true);
                for (int i = 0; i < 20; ++i)
                {
                    switch (i % 4)
                    {
                    case 0: coll.set_value_as_int(keys[i], i); break;
                    case 1: coll.set_value_as_int64(keys[i], i); break;
                    case 2: coll.set_value_as_bool(keys[i], true); break;
                    default: coll.set_value_as_string(keys[i], std::string_view("some text value")); break;
                    }
                }
                for (int i = 0; i < 20; ++i)
                {
                    switch (i % 4)
                    {
                    case 0: sink += coll.get_value_as_int(keys[i]); break;
                    case 1: sink += coll.get_value_as_int64(keys[i]); break;
                    case 2: sink += coll.get_value_as_bool(keys[i]); break;
                    default: sink += static_cast<int64_t>(coll.get_value_as_string(keys[i]).size()); break;
                    }
                }
            },
            [&] {
                std::map<std::string, variant_value, std::less<>> map;
                for (int i = 0; i < 20; ++i)
                {
                    switch (i % 4)
                    {
                    case 0: map[keys[i]] = int32_t(i); break;
                    case 1: map[keys[i]] = int64_t(i); break;
                    case 2: map[keys[i]] = true; break;
                    default: map[keys[i]] = std::string("some text value"); break;
                    }
                }
                for (int i = 0; i < 20; ++i)
                {
                    const auto& v = map.find(keys[i])->second;
                    switch (i % 4)
                    {
                    case 0: sink += std::get<int32_t>(v); break;
                    case 1: sink += std::get<int64_t>(v); break;
                    case 2: sink += std::get<bool>(v); break;
                    default: sink += static_cast<int64_t>(std::get<std::string>(v).size()); break;
                    }
                }
            });
        benchmark::DoNotOptimize(sink);
    }
}

BENCHMARK(BM_Collection20Keys)->UseManualTime();
