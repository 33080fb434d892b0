#pragma once

// Test helpers of the core: a GUI connector that records what the core posts, and a capture
// of the log lines written meanwhile.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/collection.h"
#include "core/iface.h"

namespace core::testing
{
    template <typename Predicate>
    bool wait_until(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!predicate())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    struct received_message
    {
        std::string name;
        int64_t seq = 0;
        icollection* collection = nullptr; // one reference held while recorded
        QVariantMap values; // of a message posted as a map
    };

    class recording_connector : public iconnector
    {
    public:
        ~recording_connector() override { clear(); }

        int32_t add_ref() override { return ++refs; }
        int32_t release() override { return --refs; }

        void link(iconnector*, const common::core_gui_settings&) override {}
        void unlink() override {}
        void receive_message(std::string_view message, int64_t seq, icollection* collection) override
        {
            if (collection)
                collection->add_ref();
            std::lock_guard lock(mutex_);
            messages_.push_back({ std::string(message), seq, collection });
        }

        void receive_qt_message(std::string_view message, int64_t seq, const QVariantMap& values) override
        {
            std::lock_guard lock(mutex_);
            messages_.push_back({ std::string(message), seq, nullptr, values });
        }

        std::vector<std::string> names()
        {
            std::lock_guard lock(mutex_);
            std::vector<std::string> out;
            for (const auto& m : messages_)
                out.push_back(m.name);
            return out;
        }

        // The first recorded message with this name, or a null collection.
        received_message find(std::string_view name)
        {
            std::lock_guard lock(mutex_);
            for (const auto& m : messages_)
                if (m.name == name)
                    return m;
            return {};
        }

        // Every recorded message with this name, in order; the collections stay held by the
        // recorder until `clear`.
        std::vector<received_message> find_all(std::string_view name)
        {
            std::lock_guard lock(mutex_);
            std::vector<received_message> out;
            for (const auto& m : messages_)
                if (m.name == name)
                    out.push_back(m);
            return out;
        }

        bool wait_for(std::string_view name)
        {
            return wait_until([&] { return !find(name).name.empty(); });
        }

        void clear()
        {
            std::lock_guard lock(mutex_);
            for (auto& m : messages_)
                if (m.collection)
                    m.collection->release();
            messages_.clear();
        }

        std::atomic<int32_t> refs = 1;

    private:
        std::mutex mutex_;
        std::vector<received_message> messages_;
    };

    // A collection whose destruction can be observed.
    struct watched_collection : collection
    {
        explicit watched_collection(bool& destroyed) : destroyed_(destroyed) {}
        ~watched_collection() override { destroyed_ = true; }
        bool& destroyed_;
    };

    // A core created and linked as the GUI does it; unlinked and released at the end.
    class linked_core
    {
    public:
        linked_core();
        ~linked_core();

        icore_interface* instance = nullptr;
        iconnector* connector = nullptr;
        recording_connector gui;
    };

    // Collects every Qt log line while it exists.
    class log_capture
    {
    public:
        log_capture();
        ~log_capture();

        QStringList lines() const;
        bool contains(const QString& text) const;
        int count(const QString& text) const;
        bool wait_for(const QString& text) const;
    };
}
