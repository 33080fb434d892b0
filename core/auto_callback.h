#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace core
{
    // One completion function, shared by reference count. Calling it runs the function once;
    // when the last holder lets it go without a call, the function runs with -1, so a step that
    // forgets its completion never stalls whoever waits for it.
    class auto_callback
    {
    public:
        using callback_function = std::function<void(int32_t)>;

        explicit auto_callback(callback_function function)
            : function_(std::move(function))
        {
        }

        ~auto_callback()
        {
            if (function_)
                function_(-1);
        }

        auto_callback(const auto_callback&) = delete;
        auto_callback& operator=(const auto_callback&) = delete;

        void callback(int32_t code)
        {
            // Emptied before the call: a function that drops the last reference to this object
            // from inside must not see itself run again with -1.
            if (auto function = std::exchange(function_, nullptr))
                function(code);
        }

    private:
        callback_function function_;
    };

    using auto_callback_sptr = std::shared_ptr<auto_callback>;
}
