#include "core/tools/thread_name.h"

#include <pthread.h>

#include <string>

namespace core::tools
{
    void set_current_thread_name(std::string_view name)
    {
        constexpr size_t max_length = 15;
        const std::string cut(name.substr(0, max_length));
        pthread_setname_np(pthread_self(), cut.c_str());
    }
}
