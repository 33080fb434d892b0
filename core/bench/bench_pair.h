#pragma once

// Runs the project's code and its baseline back to back in every iteration; the reported time is
// the project's, and the counters give the baseline's time and the ratio of the two.

#include <benchmark/benchmark.h>

#include <chrono>

namespace core::bench
{
    template <typename Ours, typename Baseline>
    void run_pair(benchmark::State& state, Ours&& ours, Baseline&& baseline)
    {
        using clock = std::chrono::steady_clock;
        double ours_total = 0;
        double baseline_total = 0;
        for (auto _ : state)
        {
            const auto a = clock::now();
            ours();
            const auto b = clock::now();
            baseline();
            const auto c = clock::now();
            const double ours_s = std::chrono::duration<double>(b - a).count();
            ours_total += ours_s;
            baseline_total += std::chrono::duration<double>(c - b).count();
            state.SetIterationTime(ours_s);
        }
        const auto n = static_cast<double>(state.iterations());
        state.counters["baseline_us"] = n > 0 ? baseline_total / n * 1e6 : 0.0;
        state.counters["ratio"] = baseline_total > 0 ? ours_total / baseline_total : 0.0;
    }
}
