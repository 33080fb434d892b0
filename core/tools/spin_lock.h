#pragma once

#include <atomic>
#include <cstdint>

namespace core::tools
{
    // A lock for small state that many threads read for a moment (copying a shared pointer):
    // taken by exchanging 1 into the word until 0 comes back, released by storing 0.
    class spin_lock
    {
    public:
        void lock()
        {
            while (word_.exchange(1, std::memory_order_acquire) != 0) {
            }
        }
        void unlock() { word_.store(0, std::memory_order_release); }

    private:
        std::atomic<uint32_t> word_{0};
    };
}
