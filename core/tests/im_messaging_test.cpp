// Two accounts' session engines against the local messenger service: messages sent by one reach
// the other through its long poll and both archives; the dialog state and the history reach
// the GUI; a restarted client shows its stored history before the service answers and resumes
// its session; messages sent while the service is down are kept and arrive exactly once.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>

#include "common/files/product_folders.h"

#include "core/archive/face.h"
#include "core/archive/not_sent_message.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"

using namespace core::wim;
using core::coll_helper;
using core::testing::wait_until;
using im_testing::make_engine;
using im_testing::on_core;

namespace
{
    const QString alice_id = QStringLiteral("alice@tessary.test");
    const QString bob_id = QStringLiteral("bob@tessary.test");

    class messaging_engine : public im_testing::open_engine
    {
    public:
        using open_engine::open_engine;
    };

    core::login_info password_login(const QString& login, const QString& password)
    {
        core::login_info info;
        info.login_ = login;
        info.password_ = password;
        info.kind_ = core::login_info::login_kind::password;
        info.save_auth_data_ = true;
        return info;
    }

    // The last `n` entries (the demo dialog starts with messages of its own).
    QStringList newest(const QStringList& list, qsizetype n)
    {
        return list.mid(std::max<qsizetype>(0, list.size() - n));
    }

    // The texts of a collection's array of messages, in order.
    QStringList texts_of(const coll_helper& coll, std::string_view key)
    {
        QStringList texts;
        if (!coll.is_value_exist(key))
            return texts;
        const auto* list = coll.get_value_as_array(key);
        for (int32_t i = 0; i < list->size(); ++i)
            texts.push_back(coll_helper(list->get_at(i)->get_as_collection(), false).get_value_as_qstring("text"));
        return texts;
    }

    class im_messaging_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            core::tools::set_master_key("session engine test key");
            // Each test starts with a fresh service: the account folders of earlier tests
            // would hold messages with ids that the new service hands out again.
            const QDir data(Utils::getProductDataPath());
            for (const auto& folder : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (folder.size() == 4 && folder.toInt() > 0)
                    QDir(data.filePath(folder)).removeRecursively();
        }

        void TearDown() override
        {
            for (auto& engine : engines_)
                im_testing::release_engine(engine);
            service_fixture::TearDown();
        }

        std::shared_ptr<messaging_engine> engine(int32_t id)
        {
            engines_.push_back(make_engine<messaging_engine>(id));
            im::timings t;
            t.poll_retry = std::chrono::milliseconds(200);
            on_core([&] { engines_.back()->set_timings(t); });
            return engines_.back();
        }

        // Signs in and waits until the account's first poll is held by the service.
        std::shared_ptr<messaging_engine> signed_in(int32_t id, const QString& login, const QString& password, const QString& aimid)
        {
            auto e = engine(id);
            on_core([&] { e->login(1, password_login(login, password)); });
            EXPECT_TRUE(wait_until([&] { return !service_->sessions(aimid).isEmpty(); }));
            EXPECT_TRUE(wait_until([&] { return on_core([&] { return e->is_session_started(); }); }));
            return e;
        }

        void send(const std::shared_ptr<messaging_engine>& from, const QString& to, const QString& text, int64_t seq = 0)
        {
            on_core([&] {
                coll_helper coll(core::g_core->create_collection(), true);
                coll.set_value_as_qstring("contact", to);
                coll.set_value_as_qstring("message", text);
                from->on_send_message(seq, coll);
            });
        }

        // What the service stored in the dialog, as `viewer` sees it.
        QStringList stored_on_service(const QString& viewer, const QString& sn)
        {
            QStringList texts;
            for (const auto& m : service_->messages(viewer, sn))
                texts.push_back(m.text);
            return texts;
        }

        // The newest messages of the account's local archive of the dialog, oldest first.
        QStringList archived(const std::shared_ptr<messaging_engine>& e, const QString& contact)
        {
            auto done = std::make_shared<std::promise<QStringList>>();
            on_core([&] {
                e->get_archive()->get_messages(contact, -1, 100, 0)->on_result_ =
                    [done](core::archive::history_block_sptr messages, core::archive::first_load, core::archive::errors_list_sptr) {
                        QStringList texts;
                        for (const auto& m : messages ? *messages : core::archive::history_block{})
                            texts.push_back(m->text);
                        done->set_value(texts);
                    };
            });
            auto future = done->get_future();
            if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
                return { QStringLiteral("<no answer>") };
            return future.get();
        }

        // The id of the newest message of the account's archive of the dialog.
        int64_t newest_id(const std::shared_ptr<messaging_engine>& e, const QString& contact)
        {
            auto done = std::make_shared<std::promise<int64_t>>();
            on_core([&] {
                e->get_archive()->get_messages(contact, -1, 1, 0)->on_result_ =
                    [done](core::archive::history_block_sptr messages, core::archive::first_load, core::archive::errors_list_sptr) {
                        done->set_value(messages && !messages->empty() ? messages->back()->msgid : -1);
                    };
            });
            auto future = done->get_future();
            return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? future.get() : -1;
        }

        // The read-mark params the service last heard from the account for the dialog.
        QJsonObject read_mark(const QString& account, const QString& dialog)
        {
            return service_->account_values(account).value(QStringLiteral("setDlgState")).toObject().value(dialog).toObject();
        }

        int pending_count(const std::shared_ptr<messaging_engine>& e, const QString& contact)
        {
            auto done = std::make_shared<std::promise<int>>();
            on_core([&] {
                e->get_archive()->get_not_sent_messages(contact, core::archive::PendingMessageType::ordinary)->on_result_ =
                    [done](core::archive::history_block_sptr messages, core::archive::first_load, core::archive::errors_list_sptr) {
                        done->set_value(messages ? static_cast<int>(messages->size()) : 0);
                    };
            });
            auto future = done->get_future();
            return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? future.get() : -1;
        }

        // Whether some "dlg_states" told the GUI that the dialog's last message is `text`.
        bool gui_saw_dlg_state(const QString& contact, const QString& text)
        {
            for (const auto& posted : gui_.find_all("dlg_states"))
            {
                coll_helper coll(posted.collection, false);
                const auto* states = coll.get_value_as_array("dlg_states");
                for (int32_t i = 0; states && i < states->size(); ++i)
                {
                    coll_helper state(states->get_at(i)->get_as_collection(), false);
                    if (state.get_value_as_qstring("contact") != contact || !state.is_value_exist("message"))
                        continue;
                    if (coll_helper(state.get_value_as_collection("message"), false).get_value_as_qstring("text") == text)
                        return true;
                }
            }
            return false;
        }

        // The messages of the last "archive/messages/get/result" under `seq`.
        std::optional<coll_helper> history_result(int64_t seq)
        {
            for (const auto& posted : gui_.find_all("archive/messages/get/result"))
                if (posted.seq == seq)
                    return coll_helper(posted.collection, false);
            return std::nullopt;
        }

        std::vector<std::shared_ptr<messaging_engine>> engines_;
    };
}

TEST_F(im_messaging_test, messages_reach_the_other_account_and_both_archives)
{
    auto alice = signed_in(11, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    auto bob = signed_in(12, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);

    // Alice has the dialog open: her pending messages show at once, under the GUI's number.
    on_core([&] { alice->add_opened_dialog(bob_id.toStdString()); });
    const QStringList sent = { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") };
    for (const auto& text : sent)
        send(alice, bob_id, text, 70);

    const QStringList expected_service = sent;
    ASSERT_TRUE(wait_until([&] { return newest(stored_on_service(bob_id, alice_id), 3) == expected_service; }, std::chrono::seconds(20)))
        << stored_on_service(bob_id, alice_id).join(u',').toStdString();
    const auto pending_posts = gui_.find_all("archive/messages/pending");
    ASSERT_EQ(pending_posts.size(), 3u);
    for (const auto& posted : pending_posts)
        EXPECT_EQ(posted.seq, 70);

    // Bob hears them through his long poll; they are in his archive, in order, once each.
    ASSERT_TRUE(wait_until([&] { return newest(archived(bob, alice_id), 3) == sent; }, std::chrono::seconds(20)))
        << archived(bob, alice_id).join(u',').toStdString();
    ASSERT_TRUE(wait_until([&] { return gui_saw_dlg_state(alice_id, QStringLiteral("three")); }));

    // Alice's archive holds what she sent, with the service's ids, and nothing is pending.
    ASSERT_TRUE(wait_until([&] { return newest(archived(alice, bob_id), 3) == sent; })) << archived(alice, bob_id).join(u',').toStdString();
    ASSERT_TRUE(wait_until([&] { return pending_count(alice, bob_id) == 0; }));
    EXPECT_FALSE(gui_.find_all("messages/received/message_status").empty());

    // Bob answers; Alice sees the dialog state and the whole history.
    send(bob, alice_id, QStringLiteral("got them"));
    ASSERT_TRUE(wait_until([&] { return gui_saw_dlg_state(bob_id, QStringLiteral("got them")); }, std::chrono::seconds(20)));
    const QStringList all = sent + QStringList{ QStringLiteral("got them") };
    ASSERT_TRUE(wait_until([&] { return newest(archived(alice, bob_id), 4) == all; })) << archived(alice, bob_id).join(u',').toStdString();

    on_core([&] { alice->get_archive_messages(81, bob_id, -1, 50, 0, false, true, false); });
    ASSERT_TRUE(wait_until([&] { return history_result(81).has_value(); }));
    const auto result = *history_result(81);
    EXPECT_TRUE(result.get_value_as_bool("result"));
    EXPECT_EQ(newest(texts_of(result, "messages"), 4), all);
    EXPECT_EQ(result.get_value_as_qstring("my_aimid"), alice_id);
    // The first read of the chat also asks the service for its newest page.
    ASSERT_TRUE(gui_.wait_for("messages/received/init"));
    EXPECT_EQ(gui_.find("messages/received/init").seq, 81);
}

TEST_F(im_messaging_test, a_restarted_client_shows_its_history_first_and_resumes_its_session)
{
    auto alice = signed_in(21, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    const QStringList sent = { QStringLiteral("before"), QStringLiteral("restart") };
    for (const auto& text : sent)
        send(alice, bob_id, text);
    ASSERT_TRUE(wait_until([&] { return newest(archived(alice, bob_id), 2) == sent; }, std::chrono::seconds(20)));
    const QString aimsid = on_core([&] { return alice->get_aimsid(); });
    // The account got its number at sign-in; the restarted client opens it by that number.
    const int32_t account = on_core([&] { return alice->get_login_id().id; });
    im_testing::release_engine(engines_.back());
    engines_.clear();
    gui_.clear();

    // The service holds every answer: the history can only come from the archive.
    service_->pause();
    auto resumed = engine(account);
    on_core([&] {
        resumed->connect();
        resumed->get_archive_messages(5, bob_id, -1, 50, 0, false, false, false);
    });
    ASSERT_TRUE(wait_until([&] { return history_result(5).has_value(); }));
    EXPECT_EQ(newest(texts_of(*history_result(5), "messages"), 2), sent);
    service_->resume();

    // The stored session goes on: same session id, no sign-in.
    ASSERT_TRUE(gui_.wait_for("im/created"));
    EXPECT_EQ(on_core([&] { return resumed->get_aimsid(); }), aimsid);
    EXPECT_TRUE(gui_.find("login_result").name.empty());
    EXPECT_TRUE(gui_.find("session_started").name.empty());
    send(resumed, bob_id, QStringLiteral("after"));
    ASSERT_TRUE(wait_until([&] { return stored_on_service(bob_id, alice_id).endsWith(QStringLiteral("after")); }, std::chrono::seconds(20)));
}

TEST_F(im_messaging_test, messages_sent_while_the_service_is_down_arrive_exactly_once)
{
    auto alice = signed_in(31, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    auto bob = signed_in(32, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    send(alice, bob_id, QStringLiteral("m1"));
    ASSERT_TRUE(wait_until([&] { return stored_on_service(bob_id, alice_id).endsWith(QStringLiteral("m1")); }, std::chrono::seconds(20)));

    const quint16 port = service_->port();
    service_->stop();
    send(alice, bob_id, QStringLiteral("m2"));
    send(alice, bob_id, QStringLiteral("m3"));
    // They stay pending while nothing answers.
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("send message error: 2")));
    EXPECT_EQ(pending_count(alice, bob_id), 2);

    ASSERT_EQ(service_->start(port), port);
    const QStringList all = { QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3") };
    const auto before = service_->messages(bob_id, alice_id).size() - 1;
    ASSERT_TRUE(wait_until([&] { return stored_on_service(bob_id, alice_id).mid(before) == all; }, std::chrono::seconds(30)))
        << stored_on_service(bob_id, alice_id).join(u',').toStdString();
    ASSERT_TRUE(wait_until([&] { return newest(archived(bob, alice_id), 3) == all; }, std::chrono::seconds(20)))
        << archived(bob, alice_id).join(u',').toStdString();
    ASSERT_TRUE(wait_until([&] { return pending_count(alice, bob_id) == 0; }));

    // Nothing more arrives later: each message was stored once.
    send(alice, bob_id, QStringLiteral("m4"));
    const QStringList four = all + QStringList{ QStringLiteral("m4") };
    ASSERT_TRUE(wait_until([&] { return archived(bob, alice_id).endsWith(QStringLiteral("m4")); }, std::chrono::seconds(20)));
    EXPECT_EQ(stored_on_service(bob_id, alice_id).mid(before), four);
    const QStringList in_archive = archived(bob, alice_id);
    EXPECT_EQ(in_archive.mid(in_archive.indexOf(QStringLiteral("m1"))), four);
}

TEST_F(im_messaging_test, logs_never_show_secrets)
{
    auto alice = signed_in(41, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    send(alice, bob_id, QStringLiteral("secretless"));
    ASSERT_TRUE(wait_until([&] { return stored_on_service(bob_id, alice_id).contains(QStringLiteral("secretless")); }, std::chrono::seconds(20)));
    const auto [aimsid, token] = on_core([&] { return std::pair(alice->get_aimsid(), alice->get_auth_parameters().a_token); });
    for (const auto& line : logs_.lines())
    {
        EXPECT_FALSE(line.contains(QStringLiteral("alice-demo"))) << line.toStdString();
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        EXPECT_FALSE(line.contains(aimsid)) << line.toStdString();
    }
}

TEST_F(im_messaging_test, read_marks_reach_the_service_and_a_failed_one_is_sent_again)
{
    auto alice = signed_in(51, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    auto bob = signed_in(52, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    send(bob, alice_id, QStringLiteral("read me"));
    ASSERT_TRUE(wait_until([&] { return archived(alice, bob_id).endsWith(QStringLiteral("read me")); }, std::chrono::seconds(20)));
    const int64_t id = newest_id(alice, bob_id);
    ASSERT_GT(id, 0);

    // Messages read, mentions left unread: the mark leaves mentions out.
    on_core([&] { alice->set_last_read(bob_id.toStdString(), id, core::message_read_mode::read_text); });
    ASSERT_TRUE(wait_until([&] { return read_mark(alice_id, bob_id).value(QStringLiteral("lastRead")).toInteger() == id; }));
    EXPECT_EQ(read_mark(alice_id, bob_id).value(QStringLiteral("exclude")).toArray(), QJsonArray{ QStringLiteral("mention") });

    send(bob, alice_id, QStringLiteral("and me"));
    ASSERT_TRUE(wait_until([&] { return archived(alice, bob_id).endsWith(QStringLiteral("and me")); }, std::chrono::seconds(20)));
    const int64_t next = newest_id(alice, bob_id);

    // A mark made while the service is down is sent again, from the stored state, when it is back.
    const quint16 port = service_->port();
    service_->stop();
    on_core([&] { alice->set_last_read_partial(bob_id.toStdString(), next); });
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("send to server dlgState. Chat bob@tessary.test, last read %1").arg(next)));
    ASSERT_EQ(service_->start(port), port);
    ASSERT_TRUE(wait_until([&] { return read_mark(alice_id, bob_id).value(QStringLiteral("lastRead")).toInteger() == next; },
                           std::chrono::seconds(30)));
    // Both marks stand at the same message: one mark without exclusions.
    EXPECT_FALSE(read_mark(alice_id, bob_id).contains(QStringLiteral("exclude")));
}

TEST_F(im_messaging_test, signing_out_ends_the_server_session)
{
    auto alice = signed_in(61, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    const QString aimsid = on_core([&] { return alice->get_aimsid(); });
    ASSERT_TRUE(service_->sessions(alice_id).contains(aimsid));
    auto done = std::make_shared<std::promise<void>>();
    on_core([&] { alice->end_session([done]() { done->set_value(); }); });
    ASSERT_EQ(done->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(service_->sessions(alice_id).contains(aimsid));
    EXPECT_TRUE(logs_.wait_for(QStringLiteral("stop end_session")));
}

TEST_F(im_messaging_test, messages_sent_while_the_service_fails_arrive_exactly_once)
{
    auto alice = signed_in(71, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    auto bob = signed_in(72, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    const auto before = service_->messages(bob_id, alice_id).size();

    // The next requests fail with server errors: the send among them, maybe a poll too.
    service_->fail_requests(3, 500);
    send(alice, bob_id, QStringLiteral("through errors"));
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("send message error: ")));

    // Each poll reply resumes what failed; an event for Alice makes the waiting poll answer.
    QElapsedTimer kick;
    kick.start();
    ASSERT_TRUE(wait_until(
        [&] {
            if (kick.elapsed() > 500)
            {
                service_->push_event(alice_id, QStringLiteral("typing"), QJsonObject{ { QStringLiteral("aimId"), bob_id } });
                kick.restart();
            }
            return service_->messages(bob_id, alice_id).size() > before;
        },
        std::chrono::seconds(30)));
    ASSERT_TRUE(wait_until([&] { return archived(bob, alice_id).endsWith(QStringLiteral("through errors")); }, std::chrono::seconds(20)));
    ASSERT_TRUE(wait_until([&] { return pending_count(alice, bob_id) == 0; }));
    EXPECT_EQ(stored_on_service(bob_id, alice_id).count(QStringLiteral("through errors")), 1);
    EXPECT_EQ(archived(bob, alice_id).count(QStringLiteral("through errors")), 1);
}
