// A named message from the GUI to "core main" and a reply back through the GUI connector,
// against a bare mutex and condition-variable queue between two threads.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <QtGlobal>

#include "bench_pair.h"
#include "core/collection_helper.h"
#include "core/core_dispatcher.h"
#include "core/core_gui_settings.h"
#include "core/wim/im.h"

namespace
{
    // Answers "unreads/get" at once, as the session engine answers from its caches.
    class answering_im : public core::wim::im
    {
    public:
        using im::im;
        // Opens no stored account: without one the real engine would end its session.
        void connect() override {}
        void get_unreads(const QString&) override
        {
            core::ibase_ptr<core::icollection> coll(core::g_core->create_collection());
            core::g_core->post_message_to_gui("unreads/get/result", 0, coll.get());
        }
    };

    class waiting_connector : public core::iconnector
    {
    public:
        int32_t add_ref() override { return 1; }
        int32_t release() override { return 1; }
        void link(core::iconnector*, const common::core_gui_settings&) override {}
        void unlink() override {}
        // Counts the answers to the measured request; the start-up messages are passed over.
        void receive_message(std::string_view name, int64_t, core::icollection* collection) override
        {
            if (name != "unreads/get/result")
                return;
            if (collection)
                collection->add_ref();
            {
                std::lock_guard lock(mutex_);
                ++received_;
            }
            condition_.notify_one();
            if (collection)
                collection->release();
        }
        void wait_for(int64_t count)
        {
            std::unique_lock lock(mutex_);
            condition_.wait(lock, [&] { return received_ >= count; });
        }
        int64_t received()
        {
            std::lock_guard lock(mutex_);
            return received_;
        }

    private:
        std::mutex mutex_;
        std::condition_variable condition_;
        int64_t received_ = 0;
    };

    struct bare_queue
    {
        std::mutex mutex;
        std::condition_variable condition;
        std::deque<int64_t> items;

        void push(int64_t v)
        {
            {
                std::lock_guard lock(mutex);
                items.push_back(v);
            }
            condition.notify_one();
        }
        int64_t pop()
        {
            std::unique_lock lock(mutex);
            condition.wait(lock, [&] { return !items.empty(); });
            const auto v = items.front();
            items.pop_front();
            return v;
        }
    };

    void BM_GuiCoreRoundTrip(benchmark::State& state)
    {
        // Log lines are built as in the program but not written anywhere.
        const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

        core::icore_interface* instance = nullptr;
        core::get_core_instance(&instance);
        core::g_core->set_im_factory([](const core::im_login_id& login) { return std::make_shared<answering_im>(login); });
        auto connector = instance->get_core_connector();
        waiting_connector gui;
        connector->link(&gui, common::core_gui_settings{});
        int64_t expected = 0;

        bare_queue requests, replies;
        std::thread echo([&] {
            for (;;)
            {
                const auto v = requests.pop();
                if (v < 0)
                    return;
                replies.push(v);
            }
        });

        int64_t seq = 0;
        core::bench::run_pair(
            state,
            [&] {
                core::coll_helper coll(core::g_core->create_collection(), true);
                coll.set_value_as_string("contact", std::string_view("buddy@example.org"));
                connector->receive_message("unreads/get", ++seq, coll.get());
                gui.wait_for(++expected);
            },
            [&] {
                requests.push(seq);
                benchmark::DoNotOptimize(replies.pop());
            });

        requests.push(-1);
        echo.join();
        connector->unlink();
        connector->release();
        instance->release();
        qInstallMessageHandler(previous);
    }
}

BENCHMARK(BM_GuiCoreRoundTrip)->UseManualTime();
