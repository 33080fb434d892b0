#include "test_support.h"

#include <QtGlobal>

#include <gtest/gtest.h>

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
        std::lock_guard lock(log_mutex);
        return captured;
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
