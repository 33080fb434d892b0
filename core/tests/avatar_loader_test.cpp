// The avatar loader against the local messenger service: a request that meets a network error
// is held back and pauses the queue until the session resumes it, and disk-only requests never
// reach the server.

#include <mutex>

#include <QTemporaryDir>

#include "core/tests/configuration_support.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"
#include "core/wim/loader/avatar_loader.h"
#include "testing/messenger_service/avatars.h"

using core::testing::wait_until;
using core::wim::avatar_context;
using core::wim::avatar_loader;
using im_testing::on_core;

namespace
{
    const QString carol = QStringLiteral("carol@tessary.test");
    const QString dmitri = QStringLiteral("dmitri@tessary.test");
    const QString erin = QStringLiteral("erin@tessary.test");

    struct delivery
    {
        std::string kind; // "completed", "updated" or "failed"
        int64_t seq = 0;
        int32_t code = 0;
        QByteArray bytes;
    };

    class avatar_loader_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            core_fixture::SetUp();
            service_ = std::make_unique<messenger_service::service>(messenger_service::fixture::lively_demo(), tls_settings());
            port_ = service_->start();
            ASSERT_NE(port_, 0) << service_->error().toStdString();
            wim_testing::set_service_host("localhost:" + std::to_string(port_));
            core::tools::set_master_key("avatar loader test key");
            params_ = wim_testing::sign_in(QStringLiteral("alice"), QStringLiteral("alice-demo")).params;
            loader_ = on_core([] { return std::make_shared<avatar_loader>(); });
        }

        void TearDown() override
        {
            on_core([this] { loader_.reset(); });
            service_fixture::TearDown();
        }

        void ask(int64_t seq, const QString& contact, bool force = false)
        {
            on_core([&] {
                auto context = std::make_shared<avatar_context>(128, contact.toStdString(), folder_.path() + QLatin1Char('/'), force);
                auto handlers = loader_->get_contact_avatar_async(seq, params_, context);
                const auto record = [this, seq](std::string kind, const std::shared_ptr<avatar_context>& c, int32_t code) {
                    std::lock_guard lock(mutex_);
                    delivered_[QString::fromStdString(c->contact)].push_back(
                        { std::move(kind), seq, code, QByteArray(c->avatar_data.read_available(), c->avatar_data.available()) });
                    // As the session engine does: a delivered picture is taken out of the context.
                    c->avatar_data.reset();
                };
                handlers->completed = [record](std::shared_ptr<avatar_context> c) { record("completed", c, 0); };
                handlers->updated = [record](std::shared_ptr<avatar_context> c) { record("updated", c, 0); };
                handlers->failed = [record](std::shared_ptr<avatar_context> c, int32_t code) { record("failed", c, code); };
            });
        }

        std::vector<delivery> delivered(const QString& contact)
        {
            std::lock_guard lock(mutex_);
            return delivered_[contact];
        }

        size_t requests_for(const QString& contact) const
        {
            size_t n = 0;
            for (const auto& r : service_->avatar_requests())
                n += r.target == contact ? 1 : 0;
            return n;
        }

        quint16 port_ = 0;
        QTemporaryDir folder_;
        core::wim::wim_packet_params params_;
        std::shared_ptr<avatar_loader> loader_;
        std::mutex mutex_;
        std::map<QString, std::vector<delivery>> delivered_;
    };
}

TEST_F(avatar_loader_test, a_network_error_holds_the_request_back_and_pauses_the_queue_until_resume)
{
    ask(1, dmitri);
    ASSERT_TRUE(wait_until([&] { return delivered(dmitri).size() == 1; }));
    EXPECT_EQ(delivered(dmitri).front().kind, "completed");

    service_->stop();
    ask(2, carol);
    ASSERT_TRUE(wait_until([&] { return delivered(carol).size() == 1; }));
    EXPECT_EQ(delivered(carol).front().kind, "failed");
    EXPECT_TRUE(core::wim::is_network_error(delivered(carol).front().code)) << delivered(carol).front().code;
    EXPECT_TRUE(logs_.contains(QStringLiteral("delay the avatar request for carol@tessary.test for a minute due to network error")));

    // Paused: the new request is answered from the disk and waits in the queue.
    const QByteArray changed = messenger_service::draw_portrait(QStringLiteral("a new picture"), 128);
    service_->replace_avatar(dmitri, changed);
    ASSERT_EQ(service_->start(port_), port_);
    ask(3, dmitri, true);
    ASSERT_TRUE(wait_until([&] { return delivered(dmitri).size() == 2; }));
    EXPECT_EQ(delivered(dmitri).back().kind, "completed");
    on_core([] {});
    EXPECT_EQ(requests_for(dmitri), 1u) << "nothing goes out before the session resumes the queue";

    // Resumed: the new request runs; the failed one waits for its minute to pass.
    on_core([&] { loader_->resume(params_); });
    ASSERT_TRUE(wait_until([&] { return delivered(dmitri).size() == 3; }));
    EXPECT_EQ(delivered(dmitri).back().kind, "updated");
    EXPECT_EQ(delivered(dmitri).back().bytes, changed);
    on_core([] {});
    EXPECT_EQ(requests_for(carol), 0u);
    EXPECT_EQ(delivered(carol).size(), 1u);
}

TEST_F(avatar_loader_test, disk_only_requests_never_reach_the_server)
{
    // Nothing on disk: no callback at all.
    ask(-1, carol);
    ask(5, erin);
    ASSERT_TRUE(wait_until([&] { return delivered(erin).size() == 1; }));
    EXPECT_TRUE(delivered(carol).empty());

    // On disk: the picture, and still no request.
    ask(-1, erin);
    ASSERT_TRUE(wait_until([&] { return delivered(erin).size() == 2; }));
    EXPECT_EQ(delivered(erin).back().kind, "completed");
    EXPECT_EQ(delivered(erin).back().bytes, delivered(erin).front().bytes);
    EXPECT_FALSE(delivered(erin).back().bytes.isEmpty());
    ask(6, dmitri);
    ASSERT_TRUE(wait_until([&] { return delivered(dmitri).size() == 1; }));
    EXPECT_EQ(requests_for(carol), 0u);
    EXPECT_EQ(requests_for(erin), 1u);
}

TEST_F(avatar_loader_test, requests_over_the_per_minute_cap_wait)
{
    transport_testing::set_remote_config(R"({"max_avatar_requests_per_minute":1})");
    ask(1, dmitri);
    ASSERT_TRUE(wait_until([&] { return delivered(dmitri).size() == 1; }));
    ask(2, erin);
    // The first letter is the Cyrillic small a.
    ASSERT_TRUE(wait_until([&] { return logs_.contains(QString::fromUtf8("\xD0\xB0vatar requests per minute exceeded the limit: 1")); }));
    EXPECT_EQ(requests_for(erin), 0u);
    EXPECT_TRUE(delivered(erin).empty());
}

TEST(avatar_files, contact_ids_with_bars_are_kept_under_underscores)
{
    EXPECT_EQ(core::wim::avatar_file_path(QStringLiteral("/data/avatars/"), "chat|123|x", QStringLiteral("256")),
              QStringLiteral("/data/avatars/chat_123_x/256.jpg"));
}
