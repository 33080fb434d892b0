#pragma once

#include <functional>
#include <memory>

namespace core::tools
{
    // A function that runs once, when the last holder of this object lets it go: at once on
    // "core main", otherwise posted there. Steps chained one after another share one, so that
    // whoever waits hears of the end only after the last step.
    class auto_scope_impl
    {
    public:
        explicit auto_scope_impl(std::function<void()> function);
        ~auto_scope_impl();

        auto_scope_impl(const auto_scope_impl&) = delete;
        auto_scope_impl& operator=(const auto_scope_impl&) = delete;

    private:
        std::function<void()> function_;
    };

    using auto_scope_sptr = std::shared_ptr<auto_scope_impl>;
}
