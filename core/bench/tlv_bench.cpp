// Writing and reading back a tlv pack, against a plain memcpy of the same bytes.
#include <cstring>
#include <vector>

#include "bench_pair.h"
#include "core/tools/tlv.h"

namespace
{
    void BM_TlvPackWriteRead(benchmark::State& state)
    {
        const auto records = static_cast<int>(state.range(0));
        core::tools::tlvpack pack;
        for (int i = 0; i < records; ++i)
            pack.push_child(core::tools::tlv(static_cast<uint32_t>(i), QStringLiteral("value of record %1 with some text").arg(i)));
        core::tools::binary_stream sample;
        pack.serialize(sample);
        const auto size = static_cast<size_t>(sample.available());
        std::vector<char> source(sample.read_available(), sample.read_available() + size);
        std::vector<char> copy(size);

        int64_t sink = 0;
        core::bench::run_pair(
            state,
            [&] {
                core::tools::binary_stream stream;
                pack.serialize(stream);
                core::tools::tlvpack back;
                back.unserialize(stream);
                sink += static_cast<int64_t>(back.size());
            },
            [&] {
                std::memcpy(copy.data(), source.data(), size);
                benchmark::ClobberMemory();
                std::memcpy(source.data(), copy.data(), size);
                benchmark::ClobberMemory();
            });
        benchmark::DoNotOptimize(sink);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    }
}

BENCHMARK(BM_TlvPackWriteRead)->Arg(16)->Arg(1024)->UseManualTime();
