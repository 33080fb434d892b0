// Reports on one message against the local messenger service: its view count, its readers once
// the other side's read mark reached it, the read report sent by the report bot, the service's
// refusals as the GUI sees them, and the stored mentions of the user.

#include <QJsonArray>
#include <QJsonObject>

#include "core/tests/im_service_fixture.h"

using namespace core::wim;
using core::coll_helper;
using core::testing::wait_until;
using im_testing::alice_id;
using im_testing::bob_id;
using im_testing::on_core;

namespace
{
    class im_message_reports_test : public im_testing::service_engines
    {
    protected:
        std::optional<coll_helper> result(std::string_view name, int64_t seq)
        {
            for (const auto& posted : gui_.find_all(name))
                if (posted.seq == seq)
                    return coll_helper(posted.collection, false);
            return std::nullopt;
        }

        coll_helper wait_result(std::string_view name, int64_t seq)
        {
            EXPECT_TRUE(wait_until([&] { return result(name, seq).has_value(); })) << name << " " << seq;
            return result(name, seq).value_or(coll_helper(nullptr, false));
        }

        static QStringList readers_of(const coll_helper& coll)
        {
            QStringList out;
            const auto* items = coll.get_value_as_array("items");
            for (int32_t i = 0; items && i < items->size(); ++i)
            {
                coll_helper item(items->get_at(i)->get_as_collection(), false);
                out << item.get_value_as_qstring("sn") + (item.get_value_as_int64("readAt") > 0 ? QStringLiteral("@time") : QStringLiteral("@0"));
            }
            return out;
        }
    };
}

TEST_F(im_message_reports_test, views_readers_and_read_report_of_a_sent_message)
{
    auto alice = signed_in(51, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    auto bob = signed_in(52, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    send(alice, bob_id, QStringLiteral("read me"));
    ASSERT_TRUE(wait_until([&] { return stored_on_service(alice_id, bob_id).endsWith(QStringLiteral("read me")); }, std::chrono::seconds(20)));
    const QString mid = QString::number(service_->messages(alice_id, bob_id).back().id);

    on_core([&] {
        alice->message_status(1, mid, bob_id);
        alice->message_readers(2, mid, bob_id);
    });
    EXPECT_EQ(wait_result("message/status/result", 1).get_value_as_int("viewsCount"), 0);
    EXPECT_EQ(wait_result("message/status/result", 1).get_value_as_int("error"), 0);
    EXPECT_TRUE(readers_of(wait_result("message/readers/result", 2)).isEmpty());

    // Bob reads it: he is its reader now, with the time of his mark.
    ASSERT_TRUE(wait_until([&] { return newest_id(bob, alice_id) == mid.toLongLong(); }, std::chrono::seconds(20)));
    on_core([&] { bob->set_last_read(alice_id.toStdString(), mid.toLongLong(), core::message_read_mode::read_all); });
    ASSERT_TRUE(wait_until([&] { return read_mark(bob_id, alice_id).value(QStringLiteral("lastRead")).toVariant().toLongLong() == mid.toLongLong(); }));
    on_core([&] {
        alice->message_status(3, mid, bob_id);
        alice->message_readers(4, mid, bob_id);
        alice->message_csv_read_report(5, mid, bob_id);
    });
    EXPECT_EQ(wait_result("message/status/result", 3).get_value_as_int("viewsCount"), 1);
    EXPECT_EQ(readers_of(wait_result("message/readers/result", 4)), QStringList{ bob_id + QStringLiteral("@time") });
    const auto report = wait_result("message/csvReadReport/result", 5);
    EXPECT_EQ(report.get_value_as_int("error"), 0);
    EXPECT_EQ(report.get_value_as_qstring("bot_friendly"), QStringLiteral("Read reports"));

    // A second report of the same message is still in progress.
    on_core([&] { alice->message_csv_read_report(6, mid, bob_id); });
    const auto again = wait_result("message/csvReadReport/result", 6);
    EXPECT_EQ(again.get_value_as_int("error"), 10415);
    EXPECT_FALSE(again.is_value_exist("bot_friendly"));
}

TEST_F(im_message_reports_test, refusals_reach_the_gui_as_errors_without_results)
{
    auto alice = signed_in(53, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    struct case_t
    {
        const char* mid;
        const char* chat;
        int32_t error;
    };
    const case_t cases[] = {
        { "99999999", "bob@tessary.test", 10412 },      // no such message
        { "not a number", "bob@tessary.test", 10410 },  // a request the service cannot read
        { "1", "nobody@chat.sendrik", 10411 },          // a chat the account is not in
    };
    int64_t seq = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mid);
        const QString mid = QString::fromUtf8(c.mid);
        const QString chat = QString::fromUtf8(c.chat);
        on_core([&] {
            alice->message_readers(seq, mid, chat);
            alice->message_status(seq + 1, mid, chat);
        });
        const auto readers = wait_result("message/readers/result", seq);
        EXPECT_EQ(readers.get_value_as_int("error"), c.error);
        EXPECT_FALSE(readers.is_value_exist("items"));
        EXPECT_EQ(wait_result("message/status/result", seq + 1).get_value_as_int("error"), c.error);
        EXPECT_EQ(wait_result("message/status/result", seq + 1).get_value_as_int("viewsCount"), 0);
        seq += 2;
    }
}

TEST_F(im_message_reports_test, stored_mentions_are_answered_from_the_archive)
{
    auto alice = signed_in(54, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    const QString chat = QStringLiteral("tessary-team@chat.sendrik");
    service_->push_event(alice_id, QStringLiteral("mentionMeMessage"),
                         QJsonObject{ { "sn", chat },
                                      { "message", QJsonObject{ { "msgId", 4242 }, { "time", 1700000000 }, { "text", "@alice look" },
                                                                { "mentions", QJsonArray{ alice_id } } } } });
    ASSERT_TRUE(gui_.wait_for("mentions/me/received"));

    on_core([&] { alice->get_mentions(20, chat); });
    const auto mentions = wait_result("archive/mentions/get/result", 20);
    EXPECT_EQ(mentions.get_value_as_qstring("contact"), chat);
    EXPECT_EQ(mentions.get_value_as_qstring("my_aimid"), alice_id);
    EXPECT_EQ(im_testing::texts_of(mentions, "messages"), QStringList{ QStringLiteral("@alice look") });

    on_core([&] { alice->get_mentions(21, QStringLiteral("quiet@chat.sendrik")); });
    EXPECT_TRUE(im_testing::texts_of(wait_result("archive/mentions/get/result", 21), "messages").isEmpty());
}
