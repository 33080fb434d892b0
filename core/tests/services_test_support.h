#pragma once

// Test helpers of the dispatcher's services: a core linked as the GUI links it, with an optional
// maker of session engines, and a way to run code on "core main" and wait for it.

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include <QString>

#include "core/core_dispatcher.h"
#include "core/core_gui_settings.h"
#include "core/im_container.h"
#include "core/iface.h"
#include "test_support.h"

namespace core::testing
{
    // Runs a function on "core main" after everything queued before it and returns its result.
    template <typename F>
    auto on_core(F&& f) -> std::invoke_result_t<F>
    {
        using result = std::invoke_result_t<F>;
        std::promise<result> done;
        g_core->execute_core_context([&]() {
            if constexpr (std::is_void_v<result>)
            {
                f();
                done.set_value();
            }
            else
            {
                done.set_value(f());
            }
        });
        return done.get_future().get();
    }

    class service_core
    {
    public:
        explicit service_core(im_container::im_factory factory = {},
                              common::core_gui_settings settings = { 24, QStringLiteral("os"), QStringLiteral("en-us") });
        ~service_core();

        // Unlinks the GUI (the core shuts down); later calls do nothing.
        void unlink();

        icore_interface* instance = nullptr;
        iconnector* connector = nullptr;
        recording_connector gui;

    private:
        bool linked_ = false;
    };

    // A collection owned by the caller's helper.
    coll_helper new_collection();

    // The bytes of a stream value, or empty.
    std::string stream_bytes(const coll_helper& coll, std::string_view name);
    // A GUI setting as the "values" array of a settings message carries it; empty when absent.
    std::string settings_value(const coll_helper& message, const std::string& name);

    QString data_path();
    QString settings_path();
    // Writes a file with the given bytes, creating its folder.
    void write_file(const QString& path, const QByteArray& bytes = "x");
}
