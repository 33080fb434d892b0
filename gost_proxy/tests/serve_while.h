#pragma once
// Runs blocking client code on another thread while this thread's event loop serves.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <future>

template <typename F>
auto ServeWhile(F&& client, int timeoutMs = 30000) {
    auto result = std::async(std::launch::async, std::forward<F>(client));
    QElapsedTimer timer;
    timer.start();
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

// Serves for a while, so queued work can finish.
inline void ServeFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
