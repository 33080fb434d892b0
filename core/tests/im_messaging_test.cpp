// Two accounts' session engines against the local messenger service: messages sent by one reach
// the other through its long poll and both archives; the dialog state and the history reach
// the GUI; a restarted client shows its stored history before the service answers and resumes
// its session; messages sent while the service is down are kept and arrive exactly once.

#include "core/tests/im_service_fixture.h"

using namespace core::wim;
using core::coll_helper;
using core::testing::wait_until;
using im_testing::alice_id;
using im_testing::bob_id;
using im_testing::newest;
using im_testing::on_core;
using im_testing::texts_of;

namespace
{
    class im_messaging_test : public im_testing::service_engines
    {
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
    // A new process opens the files only after the old one closed them: the old archive goes
    // first (completions still queued on core main may hold it a little longer than the engine).
    const std::weak_ptr<core::archive::face> old_archive = on_core([&] { return alice->get_archive(); });
    alice.reset();
    im_testing::release_engine(engines_.back());
    ASSERT_TRUE(wait_until([&] { return old_archive.expired(); }));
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
    // The chat opened meanwhile shows them from the archive as pending, after what was sent.
    on_core([&] { alice->get_archive_messages(91, bob_id, -1, 50, 0, false, true, false); });
    ASSERT_TRUE(wait_until([&] { return history_result(91).has_value(); }));
    EXPECT_EQ(texts_of(*history_result(91), "pending_messages"), (QStringList{ QStringLiteral("m2"), QStringLiteral("m3") }));
    EXPECT_TRUE(texts_of(*history_result(91), "messages").endsWith(QStringLiteral("m1")));

    ASSERT_EQ(service_->start(port), port);
    const QStringList all = { QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3") };
    const auto before = service_->messages(bob_id, alice_id).size() - 1;
    ASSERT_TRUE(wait_kicking(alice_id, [&] { return stored_on_service(bob_id, alice_id).mid(before) == all; }))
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
    ASSERT_TRUE(wait_kicking(alice_id, [&] { return read_mark(alice_id, bob_id).value(QStringLiteral("lastRead")).toInteger() == next; }));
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

    ASSERT_TRUE(wait_kicking(alice_id, [&] { return service_->messages(bob_id, alice_id).size() > before; }));
    ASSERT_TRUE(wait_until([&] { return archived(bob, alice_id).endsWith(QStringLiteral("through errors")); }, std::chrono::seconds(20)));
    ASSERT_TRUE(wait_until([&] { return pending_count(alice, bob_id) == 0; }));
    EXPECT_EQ(stored_on_service(bob_id, alice_id).count(QStringLiteral("through errors")), 1);
    EXPECT_EQ(archived(bob, alice_id).count(QStringLiteral("through errors")), 1);
}

TEST_F(im_messaging_test, attention_marks_unreads_and_hidden_chats)
{
    auto alice = signed_in(81, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    const auto mark = [&](const char* kind) {
        return service_->account_values(alice_id).value(QLatin1String(kind)).toObject().value(bob_id).toString();
    };

    // The dialog as the service first told it is stored.
    ASSERT_TRUE(wait_until([&] { return newest_id(alice, bob_id) > 0; }, std::chrono::seconds(20)));
    const int64_t last = newest_id(alice, bob_id);

    // An attention mark made while the service is down is stored at once and sent when it is back.
    const quint16 port = service_->port();
    service_->stop();
    on_core([&] { alice->set_attention_attribute(0, bob_id, true, false); });
    on_core([&] { alice->get_unreads(bob_id); });
    ASSERT_TRUE(gui_.wait_for("unreads"));
    EXPECT_EQ(coll_helper(gui_.find("unreads").collection, false).get_value_as_int("attention"), 1);
    ASSERT_EQ(service_->start(port), port);
    ASSERT_TRUE(wait_kicking(alice_id, [&] { return mark("attention") == QStringLiteral("true"); }));

    // Hiding the chat tells the service up to which message, then the GUI.
    on_core([&] { alice->hide_chat(bob_id); });
    ASSERT_TRUE(gui_.wait_for("active_dialogs_hide"));
    EXPECT_EQ(coll_helper(gui_.find("active_dialogs_hide").collection, false).get_value_as_qstring("contact"), bob_id);
    EXPECT_EQ(mark("hideChat"), QString::number(last));
}

TEST_F(im_messaging_test, each_chat_sends_one_message_at_a_time)
{
    auto alice = signed_in(91, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    const QString team = QStringLiteral("tessary-team@chat.sendrik");
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    const QString request_made = QStringLiteral("for contact: ");
    const int before = logs_.count(request_made);

    // The service holds its answers: each chat's first message goes out, the rest wait for it.
    service_->pause();
    for (const char* text : { "a1", "a2", "a3" })
        send(alice, bob_id, QLatin1String(text));
    for (const char* text : { "t1", "t2" })
        send(alice, team, QLatin1String(text));
    ASSERT_TRUE(wait_until([&] { return pending_count(alice, bob_id) == 3 && pending_count(alice, team) == 2; }));
    ASSERT_TRUE(wait_until([&] { return logs_.count(request_made) - before == 2; }));
    // A few more rounds through the archive, where a chain would find its next message.
    for (int i = 0; i < 3; ++i)
        pending_count(alice, bob_id);
    EXPECT_EQ(logs_.count(request_made) - before, 2);
    EXPECT_TRUE(logs_.contains(request_made + bob_id));
    EXPECT_TRUE(logs_.contains(request_made + team));

    // Once answered, the rest follow in order.
    service_->resume();
    ASSERT_TRUE(wait_until([&] { return newest(stored_on_service(alice_id, team), 2) == QStringList({ QStringLiteral("t1"), QStringLiteral("t2") }); },
                           std::chrono::seconds(20)));
    ASSERT_TRUE(wait_until([&] {
        return newest(stored_on_service(bob_id, alice_id), 3) == QStringList({ QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3") });
    }, std::chrono::seconds(20)));
    EXPECT_EQ(logs_.count(request_made) - before, 5);
}
