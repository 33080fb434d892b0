// Costs on hot paths of the shared library, each run back to back with the bare operation it
// wraps; the counters give the baseline's time and the ratio.
#include "common/config/configuration.h"
#include "common/log/rolling_file_appender.h"
#include "core/bench/bench_pair.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <array>
#include <memory>

namespace
{
// Feature look-ups happen while lists and menus are drawn. With downloaded overrides installed,
// against reading a plain array of switches; 1000 look-ups per iteration.
void BM_FeatureLookupWithOverrides(benchmark::State& state)
{
    config::configuration c(config::builtin_text(), false);
    auto overrides = std::make_shared<config::external_configuration>();
    for (int i = 0; i < state.range(0); ++i)
        overrides->features.emplace_back(config::features(i * 7), i % 2 == 0);
    c.set_external_configuration(overrides, false);

    std::array<bool, config::features_count> switches{};
    for (std::size_t k = 0; k < switches.size(); k += 3)
        switches[k] = true;
    benchmark::DoNotOptimize(switches.data());

    std::size_t on = 0;
    core::bench::run_pair(
        state,
        [&] {
            for (std::size_t i = 0; i < 1000; ++i)
                on += c.is_on(config::features(i % config::features_count)) ? 1 : 0;
        },
        [&] {
            for (std::size_t i = 0; i < 1000; ++i)
                on += switches[i % config::features_count] ? 1 : 0;
            benchmark::ClobberMemory();
        });
    benchmark::DoNotOptimize(on);
}
BENCHMARK(BM_FeatureLookupWithOverrides)->Arg(0)->Arg(20)->UseManualTime();

// One log line in the main client's format through the hourly rolling file appender, against
// writing an already formatted line of the same length to a file through a text stream.
void BM_RollingFileLogLine(benchmark::State& state)
{
    QTemporaryDir dir;
    RollingFileAppender appender(dir.filePath(QStringLiteral("tessary")));
    appender.setFormat(QStringLiteral(
        "[%{time}] %{TypeOne} %{function:-62} %{line:-4} %{threadid:-10} %{CategorySpace}%{message}\n"));
    appender.setDatePattern(QStringLiteral("'_26.4.0.141205'_yyyy-MM-dd-hh.log"));
    appender.setLogFilesLifetimeLimit(10);
    const QString message = QStringLiteral("GUI->CORE: Req=42 message=archive/messages/get");

    QFile file(dir.filePath(QStringLiteral("plain.log")));
    file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    QTextStream stream(&file);
    const QString line = QStringLiteral("[12:00:00.000] I core::core_dispatcher::post_message_to_core"
                                        "                                    120  0x55d0c0a1b2c3 HISTORY "
                                        "GUI->CORE: Req=42 message=archive/messages/get\n");

    core::bench::run_pair(
        state,
        [&] {
            appender.write(QDateTime::currentDateTime(), Logger::Info, "core/core_dispatcher.cpp", 120,
                           "void core::core_dispatcher::post_message_to_core(std::string_view, int64_t)", "history",
                           message);
        },
        [&] {
            stream << line;
            stream.flush();
        });
}
BENCHMARK(BM_RollingFileLogLine)->UseManualTime();
} // namespace
