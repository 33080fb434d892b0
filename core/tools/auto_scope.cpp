#include "core/tools/auto_scope.h"

#include "core/core_dispatcher.h"

namespace core::tools
{
    auto_scope_impl::auto_scope_impl(std::function<void()> function)
        : function_(std::move(function))
    {
    }

    auto_scope_impl::~auto_scope_impl()
    {
        if (!function_)
            return;
        if (g_core && !g_core->is_core_thread())
            g_core->execute_core_context(std::move(function_));
        else
            function_();
    }
}
