#pragma once

// Test helpers of the dispatcher's services: a core linked as the GUI links it, with an optional
// maker of session engines, and a way to run code on "core main" and wait for it.

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include <QString>

#include <gtest/gtest.h>

#include "core/core_dispatcher.h"
#include "core/core_gui_settings.h"
#include "core/im_container.h"
#include "core/iface.h"
#include "core/wim/im.h"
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

    // A session engine that opens no stored account; the tests' engines write down their calls.
    class recording_engine : public wim::im
    {
    public:
        using calls = std::shared_ptr<std::vector<std::string>>;

        recording_engine(const im_login_id& login, calls log)
            : im(login)
            , calls_(std::move(log))
        {
        }

        void connect() override {}

    protected:
        void record(std::string call) const { calls_->push_back(std::move(call)); }

    private:
        calls calls_;
    };

    // A recording engine signed in as "user@example.org".
    class signed_in_engine : public recording_engine
    {
    public:
        using recording_engine::recording_engine;

        QString get_login() const override { return QStringLiteral("user@example.org"); }
        bool has_valid_login() const override { return true; }
    };

    template <typename Engine>
    im_container::im_factory engine_factory(recording_engine::calls log)
    {
        return [log](const im_login_id& login) { return std::make_shared<Engine>(login, log); };
    }

    // Empties the product data and settings folders before each test.
    class product_folders_test : public ::testing::Test
    {
    protected:
        void SetUp() override;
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
