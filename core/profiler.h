#pragma once

#include <cstdint>
#include <string>

namespace core::profiler
{
    // Measures named operations by their start and end times and logs, per name, how often they
    // ran and their shortest, longest, average and overall duration. One process-wide switch
    // governs everything: while it is off nothing is recorded or reported.
    void set_enabled(bool enabled);
    bool is_enabled();

    // Records a start under the given id, unless that id is already recorded.
    void process_started(const std::string& name, int64_t id, int64_t time);
    // Records the end of a recorded id; an unknown id changes nothing.
    void process_finished(int64_t id, int64_t time);

    // The same with the next id and the current time of the steady clock; -1 while off.
    int64_t start_process(const std::string& name);
    void stop_process(int64_t id);

    // Logs one line per name, largest overall duration first, and forgets the measurements.
    void flush_process_stats();

    // Measures its own lifetime under a name.
    class auto_stop_watch
    {
    public:
        explicit auto_stop_watch(const char* name);
        virtual ~auto_stop_watch();

        auto_stop_watch(const auto_stop_watch&) = delete;
        auto_stop_watch& operator=(const auto_stop_watch&) = delete;

    private:
        int64_t id_ = -1;
    };
}
