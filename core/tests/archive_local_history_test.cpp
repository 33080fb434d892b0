// The account's archive: contact archives by folder, history reads and drops, allowed
// reactions of every folder, and the delivery timings of sent messages.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "archive_test_support.h"
#include "core/archive/local_history.h"
#include "core/core_dispatcher.h"
#include "test_support.h"

using namespace core::archive;
using namespace core::testing::archive;
using namespace std::chrono_literals;

namespace
{
    history_message_sptr message(int64_t id, int64_t prev) { return chained_message(id, prev); }

    class ArchiveLocalHistory : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            core::g_core = std::make_unique<core::core_dispatcher>();
            local_history::set_statistics_sink([this](int32_t event, const QVariantMap& properties) {
                events_.emplace_back(event, properties.value("time").toString());
            });
            history_ = std::make_shared<local_history>(root());
        }
        void TearDown() override
        {
            local_history::set_statistics_sink({});
            core::g_core.reset();
        }
        std::wstring root() const { return dir_.filePath("archive").toStdWString(); }

        void store(const QString& contact, history_block messages)
        {
            headers_list headers;
            dlg_state state;
            dlg_state_changes changes;
            storage::result_type result;
            history_->update_history(contact, std::make_shared<history_block>(std::move(messages)), headers, state, changes, result, -1,
                                     local_history::has_older_message_id::no);
        }

        void delivered(const QString& contact, int64_t id, local_history::time_point now)
        {
            dlg_state s;
            s.set_last_msgid(id);
            s.theirs_last_delivered_ = id;
            dlg_state out;
            dlg_state_changes changes;
            history_->set_dlg_state(contact, s, now, out, changes);
        }

        // A pending message of the contact, accepted by the server with `id`, `sent_after` after it was made.
        void accept(const QString& contact, const QString& internal_id, int64_t id, std::chrono::milliseconds sent_after)
        {
            auto m = not_sent_message::make_not_sent_message(std::nullopt, contact, "x", std::nullopt, 2, 1, internal_id);
            m->set_report_timings(true);
            history_->pending().insert_or_update_not_sent_message(contact.toStdString(), m);
            auto sent = std::make_shared<history_message>();
            sent->internal_id = internal_id;
            sent->msgid = id;
            history_->remove_messages_from_not_sent(contact, false, std::make_shared<history_block>(1, sent), m->get_create_time() + sent_after);
        }

        QTemporaryDir dir_;
        std::shared_ptr<local_history> history_;
        std::vector<std::pair<int32_t, QString>> events_;
    };
}

TEST_F(ArchiveLocalHistory, ContactArchivesByFolder)
{
    EXPECT_EQ(history_->get_contact_archive("a|b"), history_->get_contact_archive("a|b"));
    store("a|b", { message(1, -1) });
    EXPECT_TRUE(QFile::exists(dir_.filePath("archive/a_b/_db6")));
    // Another id for the same folder is another archive over the same files.
    EXPECT_NE(history_->get_contact_archive("a_b"), history_->get_contact_archive("a|b"));
    history_block out;
    bool first = false;
    read_errors errors;
    history_->get_messages("a_b", -1, 10, 0, out, first, errors);
    EXPECT_TRUE(first);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->text, "m1");

    EXPECT_TRUE(history_->get_dlg_states({}).empty());
    EXPECT_EQ(history_->get_dlg_states({ "x", "x" }).size(), 2u);
}

TEST_F(ArchiveLocalHistory, ContactIdsFromTheServiceStayInsideTheArchive)
{
    struct id_case
    {
        QString contact;
        QString folder;
    };
    const id_case cases[] = {
        { QStringLiteral("../../escaped"), QStringLiteral(".._.._escaped") },
        { QStringLiteral("a/b\\c"), QStringLiteral("a_b_c") },
        { QStringLiteral(".."), QStringLiteral("_..") },
        { QStringLiteral("tab\there"), QStringLiteral("tab_here") },
        { QString(QChar(0xD800)) + QStringLiteral("x"), QStringLiteral("_x") }, // a lone surrogate
        { QStringLiteral("bob@uin"), QStringLiteral("bob@uin") },
    };
    for (const auto& c : cases)
    {
        store(c.contact, { message(1, -1) });
        EXPECT_TRUE(QFile::exists(dir_.filePath("archive/" + c.folder + "/_db6"))) << c.folder.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("escaped")));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("archive/escaped")));
}

TEST_F(ArchiveLocalHistory, HolesDropsAndAllowedReactions)
{
    store("c", { message(5, 3), message(6, 5) });
    auto [hole, error] = history_->get_next_hole("c", -1, -1);
    ASSERT_TRUE(hole);
    EXPECT_EQ(error, archive_hole_error::ok);
    EXPECT_EQ(hole->from, 5);
    auto [newest, fine] = history_->get_next_hole("c", 77, -1);
    ASSERT_TRUE(newest) << "an id above every stored one asks for the newest range";
    EXPECT_EQ(newest->from, -1);
    EXPECT_EQ(newest->to, 6);
    auto [none, not_found] = history_->get_next_hole("c", 4, -1);
    EXPECT_FALSE(none);
    EXPECT_EQ(not_found, archive_hole_error::not_found);

    // Dropping a contact never seen makes its archive and still drops its pending records.
    history_->pending().insert_or_update_not_sent_message("new", not_sent_message::make_not_sent_message(std::nullopt, "new", "x", std::nullopt, 2, 1, "n1"));
    history_->drop_history("new");
    EXPECT_FALSE(history_->pending().has_not_sent_messages("new", PendingMessageType::ordinary));
    history_->drop_history("c");
    history_block out;
    bool first = false;
    read_errors errors;
    history_->get_messages("c", -1, 10, 0, out, first, errors);
    EXPECT_TRUE(out.empty());

    allowed_reactions_data r;
    r.chat_id = "c";
    r.version = 1;
    r.emojis = { "x" };
    history_->get_contact_archive("c")->set_allowed_reactions(r);
    r.chat_id.clear();
    history_->allowed_reactions().set(r);
    history_->clear_allowed_reactions_cache();
    EXPECT_TRUE(history_->allowed_reactions().get().emojis.isEmpty());
    EXPECT_TRUE(history_->get_contact_archive("c")->get_allowed_reactions().emojis.isEmpty());
    EXPECT_FALSE(QFile::exists(dir_.filePath("archive/c/_allowed_reactions1")));
}

TEST_F(ArchiveLocalHistory, TimingValuesAreRoundedUpToFifty)
{
    struct value_case
    {
        int64_t ms;
        const char* text;
    };
    const value_case cases[] = { { 0, "0" }, { 1, "50" }, { 50, "50" }, { 51, "100" }, { 999, "1000" }, { 1000, "1000" }, { 1001, "1000+" } };
    for (const auto& c : cases)
        local_history::report_message_timing(6, c.ms);
    local_history::report_message_timing(6, -1);
    ASSERT_EQ(events_.size(), std::size(cases));
    for (size_t i = 0; i < events_.size(); ++i)
        EXPECT_EQ(events_[i].second, cases[i].text);

    core::g_core.reset();
    local_history::report_message_timing(6, 10);
    EXPECT_EQ(events_.size(), std::size(cases)) << "no dispatcher, no report";
}

TEST_F(ArchiveLocalHistory, DeliveryTimings)
{
    // Already delivered when accepted: sent and delivered at once, nothing tracked.
    delivered("peer", 100, std::chrono::steady_clock::now());
    accept("peer", "i1", 90, 120ms);
    EXPECT_EQ(events_, (std::vector<std::pair<int32_t, QString>>{ { 6, "150" }, { 7, "150" } }));
    EXPECT_TRUE(history_->delivery_timings().empty());

    // Newer than the delivery mark: tracked once, however often it is accepted.
    events_.clear();
    accept("peer", "i2", 200, 10ms);
    accept("peer", "i2", 200, 10ms);
    EXPECT_EQ(history_->delivery_timings().size(), 1u);
    const auto created = history_->delivery_timings()[0].created;
    delivered("peer", -1, created + 500ms);
    EXPECT_EQ(history_->delivery_timings().size(), 1u) << "no delivery mark, no change";
    delivered("peer", 200, created + 500ms);
    EXPECT_EQ(events_.back(), (std::pair<int32_t, QString>{ 7, "500" }));
    EXPECT_TRUE(history_->delivery_timings().empty());

    // A group chat reports only the send.
    events_.clear();
    accept("room@chat.sendrik", "g1", 5, 1ms);
    EXPECT_EQ(events_, (std::vector<std::pair<int32_t, QString>>{ { 6, "50" } }));

    // Clearing a chat's state forgets its entries at once.
    delivered("other", 1, std::chrono::steady_clock::now());
    accept("other", "o1", 300, 1ms);
    EXPECT_EQ(history_->delivery_timings().size(), 1u);
    history_->forget_delivery_timings("other");
    EXPECT_TRUE(history_->delivery_timings().empty());
}
