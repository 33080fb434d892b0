#pragma once
// Lightweight tasks: each runs on a thread of its own and ends by itself.

#include <functional>
#include <thread>
#include <utility>

namespace tunnix {

inline void Go(std::function<void()> task) {
    std::thread(std::move(task)).detach();
}

}  // namespace tunnix
