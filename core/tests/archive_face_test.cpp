// The archive face on a running core: tasks on the archive's thread in queue order, results on
// core main through their handlers, and the operations whose results have rules of their own.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

#include <QDir>
#include <QTemporaryDir>

#include "archive_test_support.h"
#include "core/core_gui_settings.h"
#include "core/core_instance.h"
#include "core/archive/face.h"
#include "core/core_dispatcher.h"
#include "test_support.h"

using namespace core::archive;
using namespace core::testing::archive;

namespace
{
    history_message_sptr message(int64_t id, int64_t prev) { return chained_message(id, prev); }

    template <typename T>
    T await(std::future<T>& f)
    {
        EXPECT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return f.get();
    }

    class ArchiveFace : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            core::get_core_instance(&instance_);
            connector_ = instance_->get_core_connector();
            connector_->link(&gui_, common::core_gui_settings{ 24, "os", "en-us" });
            ASSERT_TRUE(gui_.wait_for("core/logins"));
            face_ = std::make_shared<face>(dir_.filePath("archive").toStdWString());
        }
        void TearDown() override
        {
            face_.reset();
            connector_->unlink();
            connector_->release();
            instance_->release();
        }

        // Runs a function on core main, where the face is called and its handlers are set, and waits for it.
        template <typename F>
        void on_main(F&& f)
        {
            std::promise<void> done;
            auto waited = done.get_future();
            core::g_core->execute_core_context([&] {
                f();
                done.set_value();
            });
            waited.wait();
        }

        // Calls a status operation on core main and waits for its result.
        template <typename Call>
        int32_t status_of(Call call)
        {
            std::promise<int32_t> result;
            auto f = result.get_future();
            on_main([&] { call()->on_result_ = [&result](int32_t r) { result.set_value(r); }; });
            return await(f);
        }

        void flush_core_main()
        {
            std::promise<void> done;
            auto f = done.get_future();
            core::g_core->execute_core_context([&done] { done.set_value(); });
            f.wait();
        }

        QString data_path(const char* contact) const { return dir_.filePath(QStringLiteral("archive/%1/_db6").arg(contact)); }

        QTemporaryDir dir_;
        core::icore_interface* instance_ = nullptr;
        core::iconnector* connector_ = nullptr;
        core::testing::recording_connector gui_;
        std::shared_ptr<face> face_;
    };
}

TEST_F(ArchiveFace, TasksRunInOrderAndAnswerOnCoreMain)
{
    std::vector<std::string> order;
    std::atomic<bool> on_core_main = false;
    on_main([&] {
        auto update = face_->update_history("c", std::make_shared<history_block>(history_block{ message(1, -1), message(2, 1) }), -1,
                                            local_history::has_older_message_id::no);
        update->on_result_ = [&](headers_list_sptr headers, const dlg_state&, const dlg_state_changes&, storage::result_type result) {
            on_core_main = core::g_core->is_core_thread();
            order.push_back("update " + std::to_string(headers->size()) + (result.succeeded ? " ok" : " failed"));
        };
        dlg_state state;
        state.set_last_msgid(2);
        face_->set_dlg_state("c", state)->on_result_ = [&](const dlg_state& stored, const dlg_state_changes&) {
            order.push_back("state " + std::to_string(stored.get_last_msgid()));
        };
    });
    EXPECT_EQ(status_of([&] { return face_->sync_with_history(); }), 0);
    EXPECT_TRUE(on_core_main);
    EXPECT_EQ(order, (std::vector<std::string>{ "update 2 ok", "state 2" }));

    // Reads see the writes; the first read of the archive reports that it loaded it.
    std::promise<std::pair<size_t, first_load>> page;
    auto pf = page.get_future();
    on_main([&] {
        face_->get_messages("c", -1, 10, 0)->on_result_ = [&](history_block_sptr messages, first_load loaded, errors_list_sptr) {
            page.set_value({ messages->size(), loaded });
        };
    });
    EXPECT_EQ(await(pf), (std::pair<size_t, first_load>{ 2, first_load::already_loaded }));
    int64_t last = 0;
    int64_t unknown = 0;
    on_main([&] {
        last = face_->get_last_message_id("c");
        unknown = face_->get_last_message_id("unknown");
    });
    EXPECT_EQ(last, 2);
    EXPECT_EQ(unknown, -1);

    // A contact freed from memory is loaded again by the next read; a large data file is dropped.
    EXPECT_EQ(status_of([&] { return face_->free_dialog("c"); }), 0);
    std::promise<first_load> again;
    auto af = again.get_future();
    on_main([&] {
        face_->get_messages("c", -1, 10, 0)->on_result_ = [&](history_block_sptr, first_load loaded, errors_list_sptr) { again.set_value(loaded); };
    });
    EXPECT_EQ(await(af), first_load::loaded_now);
    set_remote_config(R"({"maximum_history_file_size":10})");
    EXPECT_EQ(status_of([&] { return face_->free_dialog("c"); }), 1);
    on_main([&] { last = face_->get_last_message_id("c"); });
    EXPECT_EQ(last, -1);
    set_remote_config("{}");
}

TEST_F(ArchiveFace, HolesAndEmptyLookups)
{
    std::promise<std::pair<bool, archive_hole_error>> empty_index;
    auto ef = empty_index.get_future();
    on_main([&] {
        face_->get_next_hole("c", -1, -1)->on_result_ = [&](std::shared_ptr<archive_hole> hole, archive_hole_error error) {
            empty_index.set_value({ hole && hole->from == -1 && hole->to == -1 && hole->depth == 0, error });
        };
    });
    EXPECT_EQ(await(ef), (std::pair<bool, archive_hole_error>{ true, archive_hole_error::ok }));

    std::promise<std::pair<bool, archive_hole_error>> missing;
    auto mf = missing.get_future();
    on_main([&] {
        face_->update_history("c", std::make_shared<history_block>(history_block{ message(5, 4) }), -1, local_history::has_older_message_id::no);
        face_->get_next_hole("c", 3, -1)->on_result_ = [&](std::shared_ptr<archive_hole> hole, archive_hole_error error) {
            missing.set_value({ hole != nullptr, error });
        };
    });
    EXPECT_EQ(await(mf), (std::pair<bool, archive_hole_error>{ false, archive_hole_error::not_found }));

    std::promise<bool> no_pending;
    auto pf = no_pending.get_future();
    std::promise<std::tuple<bool, QString, int64_t>> no_delete;
    auto df = no_delete.get_future();
    std::promise<std::pair<int64_t, int64_t>> memory;
    auto memf = memory.get_future();
    on_main([&] {
        face_->get_pending_message()->on_result_ = [&](not_sent_message_sptr m) { no_pending.set_value(m == nullptr); };
        face_->get_pending_delete_message([&](bool empty, const QString& contact, const delete_message& d) {
            no_delete.set_value({ empty, contact, d.get_message_id() });
        });
        face_->get_memory_usage()->on_result_ = [&](int64_t index, int64_t gallery) { memory.set_value({ index, gallery }); };
    });
    EXPECT_TRUE(await(pf));
    EXPECT_EQ(await(df), (std::tuple<bool, QString, int64_t>{ true, QString(), -1 }));
    EXPECT_EQ(await(memf), (std::pair<int64_t, int64_t>{ 160, 0 }));
}

TEST_F(ArchiveFace, CompletionsOfADroppedFace)
{
    std::atomic<bool> called = false;
    std::atomic<bool> unguarded_called = false;
    on_main([&] {
        face_->get_messages("c", -1, 10, 0)->on_result_ = [&](history_block_sptr, first_load, errors_list_sptr) { called = true; };
        face_->get_unreads("c")->on_result_ = [&](unreads) { unguarded_called = true; };
        face_.reset(); // runs what is queued; the completions come after
    });
    flush_core_main();
    EXPECT_FALSE(called) << "a guarded completion finds its face gone";
    EXPECT_TRUE(unguarded_called);
}

TEST_F(ArchiveFace, AllowedReactionsAndPendingLists)
{
    allowed_reactions_data account;
    account.emojis = { "x" };
    account.version = 3;
    EXPECT_EQ(status_of([&] { return face_->set_allowed_reactions(account); }), 0);
    allowed_reactions_data nameless;
    nameless.emojis = { "y" };
    EXPECT_EQ(status_of([&] { return face_->update_allowed_reactions(nameless); }), 0);
    std::promise<QStringList> emojis;
    auto ef = emojis.get_future();
    on_main([&] { face_->get_allowed_reactions({})->on_result_ = [&](const allowed_reactions_data& d) { emojis.set_value(d.emojis); }; });
    EXPECT_EQ(await(ef), QStringList{ "x" });

    // Two lists of sent messages, the first empty: only the second is taken.
    auto m = not_sent_message::make_not_sent_message(std::nullopt, "p", "t", std::nullopt, 2, 1, "i1");
    on_main([&] { face_->insert_or_update_not_sent_message("p", m); });
    auto sent = message(10, -1);
    sent->internal_id = "i1";
    EXPECT_EQ(status_of([&] {
                  return face_->remove_messages_from_not_sent("p", false, std::make_shared<history_block>(), std::make_shared<history_block>(1, sent));
              }),
              0);
    std::promise<bool> left;
    auto lf = left.get_future();
    std::promise<std::pair<first_load, size_t>> scheduled;
    auto sf = scheduled.get_future();
    on_main([&] {
        face_->has_not_sent_messages("p", PendingMessageType::ordinary)->on_result_ = [&](bool any) { left.set_value(any); };
        face_->get_not_sent_messages("p", PendingMessageType::scheduled)->on_result_ = [&](history_block_sptr messages, first_load loaded,
                                                                                             errors_list_sptr errors) {
            scheduled.set_value({ loaded, messages->size() + errors->size() });
        };
    });
    EXPECT_FALSE(await(lf));
    EXPECT_EQ(await(sf), (std::pair<first_load, size_t>{ first_load::already_loaded, 0 }));
}

TEST_F(ArchiveFace, HistoryBlocksAreReadWithinTheBudget)
{
    // Three contacts with 2 MiB of raw data each: one call serves two of them.
    const std::string two_mib(2 * 1024 * 1024, 'h');
    for (const char* contact : { "a", "b", "c" })
    {
        QDir().mkpath(dir_.filePath(QStringLiteral("archive/%1").arg(contact)));
        std::ofstream(data_path(contact).toStdString(), std::ios::binary) << two_mib;
    }
    auto requests = std::make_shared<history_block_requests>();
    for (const char* contact : { "a", "b", "c" })
        requests->emplace_back(contact, std::make_shared<int64_t>(0), std::make_shared<int64_t>(0));
    auto results = std::make_shared<history_block_results>();
    auto stream = std::make_shared<core::tools::binary_stream>();

    std::promise<std::pair<size_t, size_t>> done;
    auto f = done.get_future();
    on_main([&] {
        face_->get_history_block(requests, results, stream, {})->on_result_ =
            [&](std::shared_ptr<history_block_results> r, std::shared_ptr<history_block_requests> carried, std::shared_ptr<core::tools::binary_stream>) {
                done.set_value({ r->size(), carried->size() });
            };
    });
    EXPECT_EQ(await(f), (std::pair<size_t, size_t>{ 3, 1 }));
    EXPECT_EQ(requests->size(), 2u);
    EXPECT_EQ(results->back(), (std::pair<std::string, int64_t>{ "", 4 * 1024 * 1024 }));
    EXPECT_EQ(*std::get<1>((*requests)[0]), -1) << "a file read to its end";
}

TEST_F(ArchiveFace, SetAndUpdateOperations)
{
    // A chat record with the version already stored is dropped; the account-wide one is only set.
    allowed_reactions_data chat;
    chat.chat_id = "room";
    chat.version = 4;
    chat.emojis = { "a" };
    EXPECT_EQ(status_of([&] { return face_->set_allowed_reactions(chat); }), 0);
    chat.emojis = { "b" };
    EXPECT_EQ(status_of([&] { return face_->set_chats_allowed_reactions(std::make_shared<std::vector<allowed_reactions_data>>(1, chat)); }), 0);
    EXPECT_EQ(status_of([&] { return face_->set_chats_allowed_reactions(nullptr); }), 0);
    std::promise<std::pair<QStringList, QStringList>> stored;
    auto sf = stored.get_future();
    on_main([&] {
        auto both = std::make_shared<std::pair<QStringList, QStringList>>();
        face_->get_allowed_reactions("room")->on_result_ = [both](const allowed_reactions_data& d) { both->first = d.emojis; };
        face_->get_allowed_reactions({})->on_result_ = [both, &stored](const allowed_reactions_data& d) {
            both->second = d.emojis;
            stored.set_value(*both);
        };
    });
    EXPECT_EQ(await(sf), (std::pair<QStringList, QStringList>{ QStringList{ "a" }, QStringList{} }));

    // The post time answers 0 whatever the store did; a sync comes after the state it follows.
    EXPECT_EQ(status_of([&] { return face_->update_message_post_time("nobody", std::chrono::system_clock::now()); }), 0);
    std::vector<std::string> order;
    on_main([&] {
        dlg_state s;
        s.set_last_msgid(9);
        face_->set_dlg_state("room", s)->on_result_ = [&](const dlg_state&, const dlg_state_changes&) { order.push_back("state"); };
        face_->sync_with_history()->on_result_ = [&](int32_t) { order.push_back("sync"); };
    });
    EXPECT_EQ(status_of([&] { return face_->sync_with_history(); }), 0);
    EXPECT_EQ(order, (std::vector<std::string>{ "state", "sync" }));

    // A draft is taken and answered true; the pending-draft queue gives the chat changed last.
    std::promise<bool> taken;
    auto tf = taken.get_future();
    on_main([&] {
        draft d;
        d.time = 5;
        d.message = message(0, -1);
        face_->set_draft("room", d)->on_result_ = [&](bool ok) { taken.set_value(ok); };
        face_->add_pending_draft_contact("a", 1);
        face_->add_pending_draft_contact("b", 1);
    });
    EXPECT_TRUE(await(tf));
    std::promise<std::string> next;
    auto nf = next.get_future();
    on_main([&] { face_->get_next_pending_draft_contact()->on_result_ = [&](const std::string& c) { next.set_value(c); }; });
    EXPECT_EQ(await(nf), "b");
}

TEST_F(ArchiveFace, GalleryStateIsKeptInTheChatsFolder)
{
    gallery_state state;
    state.patch_version = "p1";
    state.images = 3;
    EXPECT_EQ(status_of([&] { return face_->set_gallery_state("room", state, true); }), 0);
    on_main([&] { face_.reset(); });
    face_ = std::make_shared<face>(dir_.filePath("archive").toStdWString());
    std::promise<std::pair<std::string, int32_t>> read;
    auto rf = read.get_future();
    on_main([&] {
        face_->get_gallery_state("room")->on_result_ = [&](const gallery_state& s) { read.set_value({ s.patch_version, s.images }); };
    });
    EXPECT_EQ(await(rf), (std::pair<std::string, int32_t>{ "p1", 3 }));
    std::promise<std::pair<size_t, bool>> page;
    auto pf = page.get_future();
    on_main([&] {
        face_->get_gallery_entries("room", {}, { "image" }, 10)->on_result_ = [&](const std::vector<gallery_item>& items, bool exhausted) {
            page.set_value({ items.size(), exhausted });
        };
    });
    EXPECT_EQ(await(pf).first, 0u);
}
