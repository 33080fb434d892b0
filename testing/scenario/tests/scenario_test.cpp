// Two client cores in two processes, each with its own data folder, driven only through the
// GUI-to-core channel against one local messenger service: sign-in, messages both ways through
// the long poll and the archive, a restart that shows the archive before the service answers
// and resumes without signing in, and sends across restarts of the service.

#include "testing/messenger_service/fixture.h"
#include "testing/messenger_service/service.h"
#include "testing/scenario/core_client.h"
#include "testing/tls/test_ca.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

using scenario::core_client;
using scenario::core_message;

namespace
{
    const QString alice_id = QStringLiteral("alice@tessary.test");
    const QString bob_id = QStringLiteral("bob@tessary.test");

    // Where the clients' logs go: TESSARY_SCENARIO_LOGS when set (to read them afterwards),
    // else the test's own temporary folder.
    QString log_folder(const QString& fallback)
    {
        const QString chosen = qEnvironmentVariable("TESSARY_SCENARIO_LOGS");
        const QString folder = chosen.isEmpty() ? fallback : chosen;
        QDir().mkpath(folder);
        return folder;
    }

    class messenger_scenario : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root_ = QString::fromStdString(test_support::make_temp_folder("scenario"));
            test_support::test_ca ca("Tessary Scenario CA");
            const auto server = ca.issue_server({ "localhost" }, { "127.0.0.1" });

            // The clients trust the system's roots and this CA, as a deployment's bundle would.
            trust_ = root_ + QStringLiteral("/trust.pem");
            QFile bundle(trust_);
            ASSERT_TRUE(bundle.open(QIODevice::WriteOnly));
            QFile system(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
            if (system.open(QIODevice::ReadOnly))
                bundle.write(system.readAll());
            bundle.write(QByteArray::fromStdString(ca.cert_pem()));
            bundle.close();

            messenger_service::service_settings settings;
            settings.certificate = QSslCertificate(QByteArray::fromStdString(server.cert_pem));
            settings.private_key = QSslKey(QByteArray::fromStdString(server.key_pem), QSsl::Ec);
            settings.fetch_timeout_s = 5;
            service_ = std::make_unique<messenger_service::service>(messenger_service::fixture::demo(), settings);
            port_ = service_->start();
            ASSERT_NE(port_, 0) << service_->error().toStdString();

            const QString logs = log_folder(root_ + QStringLiteral("/logs"));
            const QString test = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
            alice_ = std::make_unique<core_client>(QStringLiteral("alice"), root_ + QStringLiteral("/alice"), trust_,
                                                   logs + QStringLiteral("/%1-alice.log").arg(test));
            bob_ = std::make_unique<core_client>(QStringLiteral("bob"), root_ + QStringLiteral("/bob"), trust_,
                                                 logs + QStringLiteral("/%1-bob.log").arg(test));
        }

        void TearDown() override
        {
            if (service_)
                service_->resume();
            for (auto* client : { alice_.get(), bob_.get() })
            {
                if (client && client->running())
                {
                    EXPECT_TRUE(client->stop()) << client->name().toStdString();
                }
            }
            alice_.reset();
            bob_.reset();
            service_.reset();
            QDir(root_).removeRecursively();
        }

        // The login as a user types it to reach this organisation's configuration host.
        QString typed_login(const QString& login) const { return login + QStringLiteral("#127.0.0.1:%1").arg(port_); }

        // The login page's two steps (see core_client::sign_in).
        void sign_in(core_client& client, const QString& login, const QString& password)
        {
            QString why;
            ASSERT_TRUE(client.sign_in(typed_login(login), password, &why)) << why.toStdString();
        }

        static void send(core_client& client, const QString& contact, const QString& message)
        {
            client.post("send_message", { { "contact", scenario::text(contact) }, { "message", scenario::text(message) } });
        }

        // Waits for a dialog state of `contact` whose last message is `message`.
        static std::optional<core_message> dialog_state(core_client& client, const QString& contact, const QString& message,
                                                        size_t from = 0)
        {
            return client.wait_for(
                [&](const core_message& m) {
                    if (m.name != QLatin1String("dlg_states"))
                        return false;
                    for (const auto& s : m.values.value("dlg_states").toArray())
                    {
                        const auto state = s.toObject();
                        if (state.value("contact").toString() == contact
                            && state.value("message").toObject().value("text").toString() == message)
                            return true;
                    }
                    return false;
                },
                from, 60000);
        }

        // The latest state of `contact` in a "dlg_states" message (one message may carry several).
        static QJsonObject state_of(const core_message& m, const QString& contact)
        {
            QJsonObject latest;
            for (const auto& s : m.values.value("dlg_states").toArray())
            {
                if (s.toObject().value("contact").toString() == contact)
                    latest = s.toObject();
            }
            return latest;
        }

        // The chat's history as the chat page asks for it when it opens; nothing without a reply.
        static std::optional<QJsonArray> history_entries(core_client& client, const QString& contact)
        {
            const qint64 seq = client.post("archive/messages/get", { { "contact", scenario::text(contact) },
                                                                    { "from", scenario::int64(-1) },
                                                                    { "count_early", scenario::int64(50) },
                                                                    { "count_later", scenario::int64(0) },
                                                                    { "is_first_request", scenario::flag(true) } });
            const auto reply = client.wait_for(QStringLiteral("archive/messages/get/result"), seq);
            if (!reply)
                return std::nullopt;
            return reply->values.value("messages").toArray();
        }

        // The texts of the chat's history.
        static QStringList history(core_client& client, const QString& contact)
        {
            const auto entries = history_entries(client, contact);
            return entries ? scenario::texts_of(*entries) : QStringList{ QStringLiteral("<no reply>") };
        }

        // How many entries of the chat's history hold `text` with an id the service gave (a
        // message still pending has none).
        static int server_ids(core_client& client, const QString& contact, const QString& text)
        {
            int count = 0;
            for (const auto& m : history_entries(client, contact).value_or(QJsonArray()))
            {
                const auto message = m.toObject();
                count += message.value("text").toString() == text && message.value("id").toInteger() > 0 ? 1 : 0;
            }
            return count;
        }

        static bool seen(const core_client& client, const char* name, size_t from = 0)
        {
            const auto& all = client.messages();
            return std::any_of(all.begin() + qsizetype(from), all.end(), [&](const core_message& m) { return m.name == QLatin1String(name); });
        }

        // Waits until `condition` holds, keeping the client's channel drained meanwhile.
        static bool eventually(core_client& client, const std::function<bool()>& condition, int timeout_ms = 30000)
        {
            const QDeadlineTimer deadline(timeout_ms);
            while (!condition())
            {
                if (deadline.hasExpired())
                    return false;
                client.wait_for([](const core_message&) { return false; }, client.mark(), 100);
            }
            return true;
        }

        int stored_count(const QString& text) const
        {
            int count = 0;
            for (const auto& m : service_->messages(bob_id, alice_id))
                count += m.text == text ? 1 : 0;
            return count;
        }

        QString root_;
        QString trust_;
        quint16 port_ = 0;
        std::unique_ptr<messenger_service::service> service_;
        std::unique_ptr<core_client> alice_;
        std::unique_ptr<core_client> bob_;
    };
}

TEST_F(messenger_scenario, two_clients_talk_and_a_restarted_client_resumes_from_its_archive)
{
    auto& a = *alice_;
    auto& b = *bob_;
    a.start();
    b.start();
    const auto first_logins = a.wait_for(QStringLiteral("core/logins"));
    ASSERT_TRUE(first_logins);
    EXPECT_FALSE(first_logins->values.value("has_valid_login").toBool()) << "a first start has no login";
    ASSERT_NO_FATAL_FAILURE(sign_in(a, alice_id, QStringLiteral("alice-demo")));
    ASSERT_NO_FATAL_FAILURE(sign_in(b, bob_id, QStringLiteral("bob-demo")));

    // Alice writes three messages; Bob's long poll brings them, and they land in his archive.
    const QStringList sent = { QStringLiteral("Scenario one"), QStringLiteral("Scenario two"), QStringLiteral("Scenario three") };
    for (const auto& text : sent)
        send(a, bob_id, text);
    const auto bob_state = dialog_state(b, alice_id, sent.last());
    ASSERT_TRUE(bob_state) << "Bob's dialog state shows the last message";
    EXPECT_GE(state_of(*bob_state, alice_id).value("unreads").toInteger(), 3) << QJsonDocument(bob_state->values).toJson().toStdString();
    for (const auto& text : sent)
        EXPECT_EQ(stored_count(text), 1) << text.toStdString();

    // Bob reads them: his dialog state has no unread messages left, the read mark reaches the
    // service, and Alice's dialog state shows that Bob has read them.
    const qint64 last_id = state_of(*bob_state, alice_id).value("last_msg_id").toInteger();
    ASSERT_GT(last_id, 0);
    const auto before_read = b.mark();
    const auto alice_before_read = a.mark();
    b.post("dlg_state/set_last_read", { { "contact", scenario::text(alice_id) }, { "message", scenario::int64(last_id) } });
    const auto read_state = b.wait_for(
        [&](const core_message& m) {
            const QJsonObject state = m.name == QLatin1String("dlg_states") ? state_of(m, alice_id) : QJsonObject();
            return !state.isEmpty() && state.value("unreads").toInteger() == 0 && state.value("yours_last_read").toInteger() == last_id;
        },
        before_read);
    EXPECT_TRUE(read_state) << "Bob's dialog state shows everything read";
    EXPECT_TRUE(eventually(b, [&] {
        return service_->account_values(bob_id)["setDlgState"].toObject()[alice_id].toObject()["lastRead"].toInteger() == last_id;
    })) << QJsonDocument(service_->account_values(bob_id)).toJson().toStdString();
    EXPECT_TRUE(a.wait_for(
        [&](const core_message& m) {
            return m.name == QLatin1String("dlg_states") && state_of(m, bob_id).value("theirs_last_read").toInteger() == last_id;
        },
        alice_before_read))
        << "Alice sees the read mark";

    // Bob opens the chat: the messages are in his archive, once each and in order. It is opened
    // after the read: opening asks the service for the newest page, and a page asked for before
    // the read mark carries the older dialog state.
    const QStringList bob_history = history(b, alice_id);
    for (const auto& text : sent)
        EXPECT_EQ(bob_history.count(text), 1) << text.toStdString() << " in " << bob_history.join(" | ").toStdString();
    EXPECT_LT(bob_history.indexOf(sent[0]), bob_history.indexOf(sent[2]));

    // Bob answers; Alice sees the dialog state and the whole exchange in her history.
    const auto before_answer = a.mark();
    send(b, alice_id, QStringLiteral("Got all three"));
    const auto alice_state = dialog_state(a, bob_id, QStringLiteral("Got all three"), before_answer);
    ASSERT_TRUE(alice_state);
    EXPECT_EQ(state_of(*alice_state, bob_id).value("unreads").toInteger(), 1);
    const QStringList alice_history = history(a, bob_id);
    for (const auto& text : sent + QStringList{ QStringLiteral("Got all three") })
        EXPECT_EQ(alice_history.count(text), 1) << text.toStdString() << " in " << alice_history.join(" | ").toStdString();
    EXPECT_LT(alice_history.indexOf(sent[2]), alice_history.indexOf(QStringLiteral("Got all three")));

    // Alice's client stops and starts again while the service holds every answer: the history
    // comes from her archive, and no sign-in is asked for.
    ASSERT_TRUE(a.stop());
    service_->pause();
    a.start();
    const auto logins = a.wait_for(QStringLiteral("core/logins"));
    ASSERT_TRUE(logins);
    EXPECT_TRUE(logins->values.value("has_valid_login").toBool());
    const QStringList offline_history = history(a, bob_id);
    for (const auto& text : sent + QStringList{ QStringLiteral("Got all three") })
        EXPECT_EQ(offline_history.count(text), 1) << text.toStdString() << " before any answer";
    EXPECT_FALSE(seen(a, "login/complete")) << "the service answered nothing yet";

    // The service answers again: the stored session resumes without signing in.
    service_->resume();
    ASSERT_TRUE(a.wait_for(QStringLiteral("login/complete"), -1, 0, 60000));
    EXPECT_FALSE(seen(a, "need_login"));
    EXPECT_FALSE(seen(a, "login_result"));
    const auto after_resume = a.mark();
    send(b, alice_id, QStringLiteral("Welcome back"));
    EXPECT_TRUE(dialog_state(a, bob_id, QStringLiteral("Welcome back"), after_resume)) << "the resumed session polls";
}

TEST_F(messenger_scenario, sends_across_service_restarts_arrive_exactly_once)
{
    auto& a = *alice_;
    auto& b = *bob_;
    a.start();
    b.start();
    ASSERT_NO_FATAL_FAILURE(sign_in(a, alice_id, QStringLiteral("alice-demo")));
    ASSERT_NO_FATAL_FAILURE(sign_in(b, bob_id, QStringLiteral("bob-demo")));

    const QStringList sent = { QStringLiteral("Before the outage"), QStringLiteral("During the outage"),
                               QStringLiteral("After the second restart"), QStringLiteral("Answer lost on the way") };
    send(a, bob_id, sent[0]);
    ASSERT_TRUE(dialog_state(b, alice_id, sent[0]));

    // Killed with the message on its way: every connection drops, the send fails, stays
    // pending and goes again once the service listens on the same port.
    service_->stop();
    const qint64 log_mark = a.log_size();
    send(a, bob_id, sent[1]);
    ASSERT_TRUE(a.wait_for_log({ QStringLiteral("execute request \"sendIM\""), QStringLiteral("Couldn't connect") }, log_mark))
        << "the send was tried while the service was down";
    ASSERT_EQ(service_->start(port_), port_) << service_->error().toStdString();
    ASSERT_TRUE(dialog_state(b, alice_id, sent[1]));

    service_->stop();
    ASSERT_EQ(service_->start(port_), port_) << service_->error().toStdString();
    send(a, bob_id, sent[2]);
    ASSERT_TRUE(dialog_state(b, alice_id, sent[2]));

    // Stored by the service, but its answer never reaches the client: the send goes again and
    // must not make a second message.
    service_->lose_answers(QStringLiteral("im/sendIM"), 1);
    send(a, bob_id, sent[3]);
    ASSERT_TRUE(dialog_state(b, alice_id, sent[3]));
    EXPECT_TRUE(eventually(a, [&] { return server_ids(a, bob_id, sent[3]) > 0; }))
        << "Alice's client learns that the message went: it is in her history with the service's id";

    const QStringList bob_history = history(b, alice_id);
    const QStringList alice_history = history(a, bob_id);
    for (const auto& text : sent)
    {
        EXPECT_EQ(stored_count(text), 1) << text.toStdString() << " stored by the service";
        EXPECT_EQ(bob_history.count(text), 1) << text.toStdString() << " in " << bob_history.join(" | ").toStdString();
        EXPECT_EQ(alice_history.count(text), 1) << text.toStdString() << " in " << alice_history.join(" | ").toStdString();
    }
}

// Under the usual umask, everything a client writes in its data folders is for its user alone:
// folders 0700, files 0600 (settings, sign-in records, archives and the rest).
TEST_F(messenger_scenario, a_fresh_data_folder_is_private)
{
    const mode_t saved = ::umask(022);
    auto& a = *alice_;
    auto& b = *bob_;
    a.start();
    b.start();
    ASSERT_NO_FATAL_FAILURE(sign_in(a, alice_id, QStringLiteral("alice-demo")));
    ASSERT_NO_FATAL_FAILURE(sign_in(b, bob_id, QStringLiteral("bob-demo")));
    const auto before = b.mark();
    send(a, bob_id, QStringLiteral("Private files"));
    ASSERT_TRUE(dialog_state(b, alice_id, QStringLiteral("Private files"), before));
    EXPECT_EQ(history(a, bob_id).count(QStringLiteral("Private files")), 1);
    ASSERT_TRUE(a.stop());
    ::umask(saved);

    const QString home = root_ + QStringLiteral("/alice");
    QStringList open;
    int files = 0;
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        struct stat status{};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        const mode_t mode = status.st_mode & 07777;
        if (S_ISDIR(status.st_mode) && mode != 0700)
            open << QStringLiteral("%1 %2").arg(mode, 4, 8, QLatin1Char('0')).arg(path.mid(home.size()));
        if (S_ISREG(status.st_mode))
        {
            ++files;
            if (mode != 0600)
                open << QStringLiteral("%1 %2").arg(mode, 4, 8, QLatin1Char('0')).arg(path.mid(home.size()));
        }
    }
    EXPECT_GT(files, 3) << "the client wrote its settings, sign-in and archive";
    EXPECT_TRUE(open.isEmpty()) << open.join(QLatin1Char('\n')).toStdString();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
