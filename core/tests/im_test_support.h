#pragma once

// Shared pieces of the session engine's tests: an engine whose inner steps the tests can reach,
// a request with scripted results that runs through the engine's real send queue, and a way
// to create engines and run code on "core main".

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

#include <QDir>

#include "common/files/product_folders.h"
#include "core/core_dispatcher.h"
#include "core/login_info.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/im.h"
#include "core/http/http_request.h"
#include "core/tools/binary_stream.h"
#include "core/wim/wim_packet.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"

namespace im_testing
{
    // Opens the engine's inner steps to the tests.
    class open_engine : public core::wim::im
    {
    public:
        using im::im;
        using im::cancel_requests;
        using im::get_stop_objects;
        using im::post_login_result;
        using im::post_packet;
        using im::store_auth_parameters;

        core::wim::auth_parameters& auth() { return const_cast<core::wim::auth_parameters&>(get_auth_parameters()); }
    };

    // A request that answers each run with the next scripted code (0 once the script is done)
    // and records the session id it ran with.
    class scripted_packet : public core::wim::wim_packet
    {
    public:
        scripted_packet(core::wim::wim_packet_params params, std::deque<int32_t> codes, bool resendable, int32_t max_attempts = 0)
            : wim_packet(std::move(params), policy(max_attempts))
            , codes_(std::move(codes))
            , resendable_(resendable)
        {
        }

        // The base's run counts the attempt and builds the transport request; the exchange
        // itself is scripted.
        int32_t execute_request(const std::shared_ptr<core::http_request_simple>&) override
        {
            std::lock_guard lock(mutex_);
            ++runs;
            aimsids.push_back(get_params().aimsid);
            if (codes_.empty())
                return 0;
            const int32_t code = codes_.front();
            codes_.pop_front();
            return code;
        }

        int32_t parse_reply(core::tools::binary_stream&) override { return 0; }
        std::string_view get_method() const override { return "scripted"; }
        int32_t get_min_api_version() const override { return 0; }
        bool is_resendable() const override { return resendable_; }
        bool is_valid() const override { return true; }

        std::vector<QString> ran_with()
        {
            std::lock_guard lock(mutex_);
            return aimsids;
        }

        std::atomic<int> runs = 0;

    private:
        static core::wim::retry_policy policy(int32_t max_attempts)
        {
            core::wim::retry_policy p;
            p.base_delay_msec = 20;
            p.max_delay_msec = 40;
            p.max_resend_count = max_attempts;
            return p;
        }

        std::mutex mutex_;
        std::deque<int32_t> codes_;
        std::vector<QString> aimsids;
        bool resendable_;
    };

    // A password sign-in from the login page, kept for the next start unless `save` is false.
    inline core::login_info password_login(const QString& login, const QString& password, bool save = true)
    {
        core::login_info info;
        info.login_ = login;
        info.password_ = password;
        info.kind_ = core::login_info::login_kind::password;
        info.save_auth_data_ = save;
        return info;
    }

    template <typename F>
    auto on_core(F f)
    {
        using result = decltype(f());
        std::promise<result> done;
        core::g_core->execute_core_context([&] {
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

    // The engine is made and released on "core main", as the account container does.
    template <typename Engine = open_engine>
    std::shared_ptr<Engine> make_engine(int32_t id = -1, const QString& login = {})
    {
        return on_core([&] { return std::make_shared<Engine>(core::im_login_id{ id, login }); });
    }

    template <typename Engine>
    void release_engine(std::shared_ptr<Engine>& engine)
    {
        on_core([&] { engine.reset(); });
    }

    // Engines against the local messenger service: the storage key is set, and every engine the
    // test made is released on "core main" before the service goes.
    template <typename Engine>
    class engines_fixture : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            core::tools::set_master_key("session engine test key");
        }

        void TearDown() override
        {
            for (auto& engine : engines_)
                release_engine(engine);
            service_fixture::TearDown();
        }

        std::vector<std::shared_ptr<Engine>> engines_;
    };

    // One engine without a service, for what the engine does with its archive and the GUI: the
    // storage key is set, the product data starts empty, the account is Alice's, and the engine
    // is released on "core main" at the end.
    class offline_engine_fixture : public wim_testing::core_fixture
    {
    protected:
        void SetUp() override
        {
            core_fixture::SetUp();
            core::tools::set_master_key("session engine test key");
            QDir(Utils::getProductDataPath()).removeRecursively();
        }

        // Makes the engine once the test has prepared what it needs before the engine exists.
        void start_engine(int32_t id)
        {
            engine_ = make_engine<open_engine>(id);
            on_core([&] { engine_->auth().aimid = QStringLiteral("alice@tessary.test"); });
        }

        void TearDown() override
        {
            release_engine(engine_);
            core_fixture::TearDown();
        }

        std::shared_ptr<open_engine> engine_;
    };
}
