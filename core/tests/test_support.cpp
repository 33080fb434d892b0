#include "test_support.h"

#include <future>
#include <memory>

#include <QtGlobal>

#include <gtest/gtest.h>

#include "core/core_dispatcher.h"
#include "core/core_gui_settings.h"

namespace core::testing
{
    namespace
    {
        std::mutex log_mutex;
        QStringList captured;
        QtMessageHandler previous = nullptr;

        void handler(QtMsgType, const QMessageLogContext&, const QString& message)
        {
            std::lock_guard lock(log_mutex);
            captured.push_back(message);
        }
    }

    linked_core::linked_core()
    {
        get_core_instance(&instance);
        connector = instance->get_core_connector();
        connector->link(&gui, common::core_gui_settings{});
        EXPECT_TRUE(gui.wait_for("core/logins"));
        // The start leaves work queued on core main (without a stored account, the sign-out
        // that tells the GUI "need_login" and "session_finished"); a test starts once it has
        // run, so none of it reaches the test late.
        auto settled = std::make_shared<std::promise<void>>();
        g_core->execute_core_context([settled] { settled->set_value(); });
        EXPECT_EQ(settled->get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }

    linked_core::~linked_core()
    {
        connector->unlink();
        connector->release();
        instance->release();
    }

    log_capture::log_capture()
    {
        std::lock_guard lock(log_mutex);
        captured.clear();
        previous = qInstallMessageHandler(handler);
    }

    log_capture::~log_capture()
    {
        qInstallMessageHandler(previous);
    }

    QStringList log_capture::lines() const
    {
        // A list of its own: a shared one would be appended to in place by the logging thread
        // once the reader's copy is gone, and Qt's check for sharing does not order the two.
        std::lock_guard lock(log_mutex);
        QStringList copy;
        copy.reserve(captured.size());
        for (const auto& line : captured)
            copy.append(line);
        return copy;
    }

    bool log_capture::contains(const QString& text) const { return count(text) > 0; }

    int log_capture::count(const QString& text) const
    {
        std::lock_guard lock(log_mutex);
        int n = 0;
        for (const auto& line : captured)
            if (line.contains(text))
                ++n;
        return n;
    }

    bool log_capture::wait_for(const QString& text) const
    {
        return wait_until([&] { return contains(text); });
    }
}
