// Messages and deletes the server has not confirmed, the drafts waiting for upload, and the
// account's reaction indicators: their records, stores and files.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "archive_test_support.h"
#include "core/archive/pending_drafts.h"
#include "core/archive/pending_messages_storage.h"
#include "core/archive/reaction_indicators.h"
#include "core/archive/tlv_form.h"
#include "test_support.h"

using namespace core::archive;
using namespace core::testing::archive;

namespace
{
    not_sent_message_sptr pending(const QString& contact, const QString& internal_id, const QString& text = QStringLiteral("hello"))
    {
        return not_sent_message::make_not_sent_message(std::nullopt, contact, text, std::nullopt, 2, 1700000000, internal_id);
    }

    history_block_sptr accepted(const QString& internal_id, int64_t id)
    {
        auto m = std::make_shared<history_message>();
        m->internal_id = internal_id;
        m->msgid = id;
        return std::make_shared<history_block>(1, m);
    }

    std::string stored(const delete_message& d)
    {
        core::tools::binary_stream out;
        tlv_form::writer w(out);
        d.serialize(w);
        return bytes_of(out);
    }

    class ArchivePending : public ::testing::Test
    {
    protected:
        std::unique_ptr<pending_messages_storage> open() const
        {
            return std::make_unique<pending_messages_storage>(dir_.filePath("pending.db").toStdWString(),
                                                              dir_.filePath("pending.delete.db").toStdWString());
        }
        QTemporaryDir dir_;
    };
}

TEST(ArchiveDeleteMessage, StoredFormEqualityAndRejections)
{
    const delete_message d(QStringLiteral("c"), 42, QStringLiteral("iid"), delete_operation::del_for_all);
    EXPECT_EQ(hex(stored(d)), hex(rec(1, "c") + rec(2, i64(42)) + rec(3, "iid") + rec(4, i32(4))));
    EXPECT_EQ(d, delete_message(QStringLiteral("other"), 42, {}, delete_operation::del_for_all));
    EXPECT_FALSE(d == delete_message(QStringLiteral("c"), 42, QStringLiteral("iid"), delete_operation::del_for_me));

    core::testing::log_capture log;
    for (int32_t op : { 0, 5 })
    {
        EXPECT_FALSE(make_delete_message_from_tlv(tlv_form::pack_view(rec(1, "c") + rec(2, i64(1)) + rec(3, "i") + rec(4, i32(op)))));
        EXPECT_TRUE(log.contains(QStringLiteral("incorrect operation: %1").arg(op)));
    }
    const auto short_id = make_delete_message_from_tlv(tlv_form::pack_view(rec(1, "c") + rec(2, "\1\2") + rec(3, "i") + rec(4, i32(3))));
    ASSERT_TRUE(short_id);
    EXPECT_EQ(short_id->get_message_id(), 0);

    // A delete made without an internal id survives: its missing record 3 reads as empty.
    const delete_message up_to(QStringLiteral("c"), 9, {}, delete_operation::del_up_to);
    const auto back = make_delete_message_from_tlv(tlv_form::pack_view(stored(up_to)));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->get_internal_id().isEmpty());
    EXPECT_EQ(back->get_operation(), delete_operation::del_up_to);
}

TEST(ArchiveNotSentMessage, StoredFormAndFlags)
{
    auto m = pending(QStringLiteral("peer"), QStringLiteral("iid"));
    m->set_duplicated();
    m->set_post_internal_id(QStringLiteral("post"));
    m->set_draft_delete_time(0);
    core::tools::binary_stream message_bytes;
    m->get_message()->serialize(message_bytes);
    core::tools::binary_stream out;
    tlv_form::writer w(out);
    m->serialize(w);
    const std::string expected = rec(1, "peer") + rec(3, byte(true)) + rec(4, byte(false)) + rec(5, "post") + rec(6, byte(false))
                                 + rec(7, i32(4)) + rec(9, byte(false)) + rec(8, i64(0)) + rec(2, bytes_of(message_bytes));
    EXPECT_EQ(hex(bytes_of(out)), hex(expected));

    const auto back = not_sent_message::make_not_sent_message_from_tlv(tlv_form::pack_view(expected));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->is_duplicated());
    EXPECT_EQ(back->get_post_internal_id(), "post");
    EXPECT_EQ(back->get_draft_delete_time(), std::optional<int64_t>(0));
    EXPECT_EQ(back->get_message()->text, "hello");
    EXPECT_FALSE(back->is_ready_to_send()) << "a duplicate is not sent";

    // Without a recipient there is no record 1, and the record does not read back.
    auto nobody = pending({}, QStringLiteral("x"));
    core::tools::binary_stream lost;
    tlv_form::writer lw(lost);
    nobody->serialize(lw);
    EXPECT_FALSE(not_sent_message::make_not_sent_message_from_tlv(tlv_form::pack_view(bytes_of(lost))));

    core::testing::log_capture log;
    auto tries = pending(QStringLiteral("p"), QStringLiteral("t"));
    for (int i = 0; i < 29; ++i)
        tries->increment_post_attempts();
    EXPECT_TRUE(tries->can_be_posted());
    tries->increment_post_attempts();
    EXPECT_FALSE(tries->can_be_posted());
    EXPECT_TRUE(log.contains("post attempts count exhausted. reqId t"));

    auto deleted = pending(QStringLiteral("p"), QStringLiteral("d"));
    deleted->set_delete_operation(delete_operation::del_for_all);
    EXPECT_TRUE(deleted->get_message()->is_patch() && deleted->get_message()->is_modified());
    EXPECT_TRUE(deleted->get_message()->has_modification_event());
    auto plain = pending(QStringLiteral("p"), QStringLiteral("e"));
    plain->set_delete_operation(delete_operation::del_up_to);
    EXPECT_EQ(plain->get_message()->flags, message_flags::outgoing);
    EXPECT_EQ(pending(QStringLiteral("x@chat.sendrik"), {})->get_message()->chat.has_value(), true);
    EXPECT_FALSE(pending(QStringLiteral("p"), {})->get_internal_id().isEmpty()) << "a fresh internal id is made";
}

TEST(ArchiveNotSentMessage, FileFactories)
{
    QTemporaryDir dir;
    const auto present = dir.filePath("present");
    QFile f(present);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    core::testing::log_capture log;
    EXPECT_FALSE(not_sent_message::make_file_not_sent_message(std::nullopt, "p", 1, dir.filePath("missing").toStdString(), {}, {}, {}, {}, {}));
    EXPECT_FALSE(not_sent_message::make_file_not_sent_message(std::nullopt, {}, 1, present.toStdString(), {}, {}, {}, {}, {}));
    EXPECT_TRUE(log.contains("aimid has not been provided"));
    const auto file = not_sent_message::make_file_not_sent_message(std::nullopt, "p", 0, present.toStdString(), {}, {}, {}, {}, 12);
    ASSERT_TRUE(file);
    EXPECT_TRUE(log.contains("message time is 0, aimid: p"));
    EXPECT_EQ(file->get_file_duration(), std::optional<int64_t>(12));
    EXPECT_EQ(file->get_file_content_type(), std::optional<int32_t>(5));
    EXPECT_FALSE(file->is_ready_to_send()) << "its file is not uploaded yet";

    EXPECT_TRUE(not_sent_message::make_files_not_sent_message(std::nullopt, "p", 1, { dir.filePath("x"), present }, {}, {}, {}, {}));
    EXPECT_FALSE(not_sent_message::make_files_not_sent_message(std::nullopt, "p", 1, { dir.filePath("x") }, {}, {}, {}, {}));
    EXPECT_TRUE(log.contains("All local paths to shared files are invalid"));
}

TEST_F(ArchivePending, OrderReplacementRejectionAndRestart)
{
    auto store = open();
    store->insert_or_update_not_sent_message("b", pending("b", "b1"));
    store->insert_or_update_not_sent_message("a", pending("a", "a1"));
    EXPECT_EQ(store->get_pending_message()->get_internal_id(), "a1") << "contacts in byte order";

    auto rejected = pending("c", "c1");
    store->insert_or_update_not_sent_message("c", rejected);
    store->insert_or_update_not_sent_message("c", pending("c", "c2"));
    store->mark_message_as_rejected_by_server("c", "c1", 7);
    EXPECT_EQ(store->get_pending_message_by_aimid("c")->get_internal_id(), "c2");
    EXPECT_EQ(store->get_not_sent_message_by_iid("c1")->get_message()->send_error, 7u);
    EXPECT_EQ(rejected->get_message()->send_error, 0u) << "the store marks its own copy";

    // Sent again from the GUI it replaces the stored one in place and is sendable again.
    core::testing::log_capture log;
    auto again = pending("c", "c1", "edited");
    store->insert_or_update_not_sent_message("c", again);
    EXPECT_TRUE(log.contains("CORE: rejected message will be resend id: c1"));
    EXPECT_EQ(store->get_pending_message_by_aimid("c")->get_internal_id(), "c1");

    auto reopened = open();
    EXPECT_EQ(reopened->get_pending_contacts(), (std::vector<std::string>{ "a", "b", "c" }));
    EXPECT_EQ(reopened->get_not_sent_message_by_iid("c1")->get_message()->text, "edited");
    EXPECT_FALSE(reopened->get_not_sent_message_by_iid("c1")->is_rejected_by_server());
}

TEST_F(ArchivePending, AcceptedMessagesEditsAndDeletes)
{
    auto store = open();
    auto edited = pending("p", "e1");
    edited->set_keep_after_send(true);
    store->insert_or_update_not_sent_message("p", edited);
    auto plain = pending("p", "p1");
    plain->set_report_timings(true);
    store->insert_or_update_not_sent_message("p", plain);

    const auto removed = store->remove_messages_from_not_sent("p", false, accepted("p1", 100));
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_TRUE(removed[0].report_timings);
    EXPECT_EQ(removed[0].msg_id, 100);

    // Edited while pending: it stays, with the server id and a new request id.
    store->remove_messages_from_not_sent("p", false, accepted("e1", 101));
    const auto kept = store->get_not_sent_message_by_iid("e1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->get_message_id(), 101);
    EXPECT_NE(kept->get_post_internal_id(), "e1");
    store->remove_messages_from_not_sent("p", true, accepted(kept->get_post_internal_id(), 101));
    EXPECT_FALSE(store->get_not_sent_message_by_iid("e1"));

    // Deleted before the server had it: marked only; accepted, it becomes a pending delete.
    store->insert_or_update_not_sent_message("p", pending("p", "d1"));
    store->insert_pending_delete_message("p", delete_message("p", -1, "d1", delete_operation::del_for_me));
    QString contact;
    std::unique_ptr<delete_message> first;
    EXPECT_FALSE(store->get_pending_delete_message(contact, first));
    EXPECT_TRUE(store->get_not_sent_message_by_iid("d1")->is_delete_requested());
    store->remove_messages_from_not_sent("p", false, accepted("d1", 102));
    EXPECT_FALSE(store->get_not_sent_message_by_iid("d1"));
    ASSERT_TRUE(store->get_pending_delete_message(contact, first));
    EXPECT_EQ(contact, "p");
    EXPECT_EQ(first->get_message_id(), 102);

    // A delete up to id 0 removes every pending message of the chat; removing a delete needs its kind.
    store->insert_or_update_not_sent_message("p", pending("p", "z1"));
    store->insert_pending_delete_message("p", delete_message("p", 0, {}, delete_operation::del_up_to));
    EXPECT_FALSE(store->has_not_sent_messages("p", PendingMessageType::ordinary));
    EXPECT_EQ(store->remove_pending_delete_message("p", delete_message("p", 102, {}, delete_operation::del_for_all)), -1);
    EXPECT_EQ(store->remove_pending_delete_message("p", delete_message("p", 102, {}, delete_operation::del_for_me)), 0);

    auto reopened = open();
    EXPECT_FALSE(reopened->get_pending_delete_message(contact, first));
}

TEST_F(ArchivePending, KindsDropsAndLargeFiles)
{
    auto store = open();
    auto scheduled = not_sent_message::make_not_sent_message(scheduled_meta{ 5000, -1, false, false }, "s", "later", std::nullopt, 2, 0, "s1");
    store->insert_or_update_not_sent_message("s", scheduled);
    store->insert_or_update_not_sent_message("s", pending("s", "s2"));
    store->drop_not_sent_messages_from_chat("s", PendingMessageType::scheduled);
    EXPECT_FALSE(store->has_not_sent_messages("s", PendingMessageType::scheduled));
    EXPECT_TRUE(store->has_not_sent_messages("s", PendingMessageType::ordinary));

    // More than the storage's block limit is written in several blocks and read back whole.
    const QString big(200000, QLatin1Char('x'));
    for (int i = 0; i < 12; ++i)
        store->insert_or_update_not_sent_message("big", pending("big", QStringLiteral("b%1").arg(i), big));
    auto reopened = open();
    history_block out;
    reopened->get_not_sent_messages("big", PendingMessageType::ordinary, out);
    EXPECT_EQ(out.size(), 12u);

    reopened->drop("big");
    EXPECT_FALSE(open()->has_not_sent_messages("big", PendingMessageType::ordinary));
}

TEST(ArchivePendingDrafts, QueueOrderAndFile)
{
    QTemporaryDir dir;
    const auto path = dir.filePath("pending.drafts.db").toStdWString();
    {
        pending_drafts drafts(path);
        EXPECT_EQ(drafts.next(), "");
        drafts.add("a", 10);
        drafts.add("b", 10);
        drafts.add("c", 10);
        EXPECT_EQ(drafts.next(), "c");
        drafts.add("a", 20);
        drafts.add("a", 5);
        drafts.remove("c", 10);
        EXPECT_EQ(drafts.next(), "b");
        drafts.remove("b", 5); // changed again during the upload: to the back
        EXPECT_EQ(drafts.entries(), (std::vector<std::pair<std::string, int64_t>>{ { "a", 20 }, { "b", 10 } }));
    }
    pending_drafts reloaded(path);
    EXPECT_EQ(reloaded.entries(), (std::vector<std::pair<std::string, int64_t>>{ { "a", 20 }, { "b", 10 } }));
    reloaded.remove("a", 30);
    EXPECT_EQ(reloaded.next(), "b");
}

TEST(ArchiveReactionIndicators, FileAndOperations)
{
    QTemporaryDir dir;
    const auto path = dir.filePath("reaction_indicators.db").toStdWString();
    core::testing::log_capture log;
    {
        reaction_indicators_storage s(path);
        EXPECT_TRUE(log.contains("reaction_indicators_storage: failed to read cache file"));
        reaction_indicators_data d;
        d.event_id = 9;
        d.add("chat", { 1, 2, 2 });
        d.add("empty", {});
        s.set_data(d);
    }
    reaction_indicators_storage s(path);
    auto data = s.get_data();
    EXPECT_EQ(data.event_id, 9);
    EXPECT_EQ(data.indicators.at("chat").size(), 2u);
    EXPECT_TRUE(data.indicators.at("empty").empty());
    data.remove("chat", { 1, 2 });
    EXPECT_FALSE(data.indicators.count("chat"));
    data.remove("none", { 1 });
    data.remove_empty();
    EXPECT_TRUE(data.indicators.empty());

    // A chat item without its id resets the whole value.
    const std::string broken = rec(1, i64(3)) + rec(2, rec(2, rec(1, "ok")) + rec(2, rec(2, rec(1, i64(5)))));
    QFile f(QString::fromStdWString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(broken.data(), static_cast<qint64>(broken.size()));
    f.close();
    reaction_indicators_storage reset(path);
    EXPECT_EQ(reset.get_data(), reaction_indicators_data());
    EXPECT_TRUE(log.contains("failed to unserialize reaction indicators data, reset cache"));
    reset.clear();
    reset.clear();
    EXPECT_TRUE(log.contains("remove reaction indicators cache failed"));
}
