// The log files of a whole run of two accounts against the local messenger service (password
// sign-in, session start, polls, messages both ways, a session the service forgot and its
// restart, sign-out), written the way the product writes them, are searched for every secret
// the run used: the passwords, the authorisation tokens and the secret part of every session id.

#include <QDir>
#include <QDirIterator>
#include <QUrl>

#include "common/files/product_folders.h"
#include "common/log/logger.h"
#include "common/log/rolling_file_appender.h"
#include "core/tests/im_service_fixture.h"
#include "core/wim/auth_parameters.h"

using namespace core::wim;
using core::testing::wait_until;
using im_testing::alice_id;
using im_testing::bob_id;
using im_testing::on_core;

namespace
{
    // The part of a session id "a.b.secret:user" that only the session's owner may know.
    QString secret_of(const QString& aimsid)
    {
        const auto colon = aimsid.indexOf(QLatin1Char(':'));
        const auto dot = aimsid.lastIndexOf(QLatin1Char('.'), colon);
        return dot < 0 || colon < dot ? aimsid : aimsid.mid(dot + 1, colon - dot - 1);
    }

    class im_logs_test : public im_testing::service_engines
    {
    protected:
        void SetUp() override
        {
            service_engines::SetUp();
            // Every Qt message goes to the global logger and from there into rolling files in
            // the logs folder, as in the product.
            folder_ = Utils::getLogsPath();
            QDir(folder_).removeRecursively();
            QDir().mkpath(folder_);
            appender_ = new RollingFileAppender(QDir(folder_).absoluteFilePath(QStringLiteral("tessary")));
            appender_->setDatePattern(QStringLiteral("'_test'_yyyy-MM-dd-hh.log"));
            appender_->setFormat(QStringLiteral("[%{time}] %{type} %{function} %{message}\n"));
            Logger::globalInstance()->registerAppender(appender_);
        }

        void TearDown() override
        {
            service_engines::TearDown();
            close_log();
        }

        // Ends the file log; returns the text of every file in the logs folder.
        QString close_log()
        {
            if (appender_)
            {
                Logger::globalInstance()->removeAppender(appender_);
                delete appender_;
                appender_ = nullptr;
            }
            QString text;
            QDirIterator files(folder_, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext())
            {
                QFile file(files.next());
                if (file.open(QIODevice::ReadOnly))
                    text += QString::fromUtf8(file.readAll());
            }
            return text;
        }

        QString folder_;
        RollingFileAppender* appender_ = nullptr;
    };
}

TEST_F(im_logs_test, the_log_files_of_a_whole_run_hold_no_secret)
{
    auto alice = signed_in(11, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    auto bob = signed_in(12, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    QStringList aimsids = { on_core([&] { return alice->get_aimsid(); }), on_core([&] { return bob->get_aimsid(); }) };
    const QStringList tokens = { on_core([&] { return alice->get_auth_parameters().a_token; }),
                                 on_core([&] { return bob->get_auth_parameters().a_token; }) };

    send(alice, bob_id, QStringLiteral("first words"));
    ASSERT_TRUE(wait_until([&] { return archived(bob, alice_id).contains(QStringLiteral("first words")); }, std::chrono::seconds(20)));
    send(bob, alice_id, QStringLiteral("an answer"));
    ASSERT_TRUE(wait_until([&] { return archived(alice, bob_id).contains(QStringLiteral("an answer")); }, std::chrono::seconds(20)));

    // The service forgets Alice's session; the engine starts a new one and sends on.
    service_->expire_sessions(alice_id);
    ASSERT_TRUE(wait_until([&] { return on_core([&] { return alice->get_aimsid(); }) != aimsids.front(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(wait_until([&] { return on_core([&] { return alice->is_session_started(); }); }));
    aimsids.push_back(on_core([&] { return alice->get_aimsid(); }));
    send(alice, bob_id, QStringLiteral("after the restart"));
    ASSERT_TRUE(wait_until([&] { return archived(bob, alice_id).contains(QStringLiteral("after the restart")); }, std::chrono::seconds(30)));

    // Alice signs out.
    auto ended = std::make_shared<std::promise<void>>();
    on_core([&] { alice->end_session([ended]() { ended->set_value(); }); });
    ASSERT_EQ(ended->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    const QString log = close_log();
    // The files hold the run: the session starts and the polls with masked session ids.
    EXPECT_GE(log.count(QStringLiteral("session started with aimsid")), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("001.") + aimsids.front().section(QLatin1Char('.'), 1, 1) + QStringLiteral(".****:alice@tessary.test")));
    EXPECT_TRUE(log.contains(QStringLiteral("execute request \"sendIM\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("authClientLogin")) || log.contains(QStringLiteral("clientLogin")));

    QStringList secrets = { QStringLiteral("alice-demo"), QStringLiteral("bob-demo") };
    for (const auto& token : tokens)
    {
        ASSERT_GE(token.size(), 16);
        secrets << token << QString::fromLatin1(QUrl::toPercentEncoding(token));
    }
    for (const auto& aimsid : aimsids)
    {
        const QString secret = secret_of(aimsid);
        ASSERT_GE(secret.size(), 16) << aimsid.toStdString();
        secrets << secret;
    }
    for (const auto& secret : secrets)
    {
        const auto at = log.indexOf(secret);
        EXPECT_LT(at, 0) << "in the log: ..." << log.mid(std::max<qsizetype>(0, at - 200), 400).toStdString();
    }
}
