// The session engine's history window for the GUI against a real archive in the account
// folder, when a stored message body can no longer be read.

#include <QDir>
#include <QFile>

#include "common/files/product_folders.h"
#include "core/archive/face.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"

using namespace core::wim;
using core::coll_helper;
using core::archive::history_block;
using core::archive::history_message;
using core::testing::wait_until;
using im_testing::on_core;

namespace
{
    const QString bob_id = QStringLiteral("bob@tessary.test");

    class im_history_test : public im_testing::offline_engine_fixture
    {
    protected:
        void SetUp() override
        {
            offline_engine_fixture::SetUp();
            // Plain archive files, so that the test can damage one record on disk.
            on_core([] { core::g_core->set_encryption_enabled(false); });
            start_engine(4);
        }

        // Stores a chain of messages with ids 1..texts.size() in the chat's archive and gives
        // back what the archive read for them (their places in the data file).
        history_block store(const QStringList& texts)
        {
            auto block = std::make_shared<history_block>();
            for (qsizetype i = 0; i < texts.size(); ++i)
            {
                auto m = std::make_shared<history_message>();
                m->msgid = i + 1;
                m->prev_msgid = i == 0 ? -1 : i;
                m->time = 1700000000 + i;
                m->text = texts[i];
                block->push_back(m);
            }
            auto stored = std::make_shared<std::promise<void>>();
            auto read = std::make_shared<std::promise<history_block>>();
            on_core([&] {
                engine_->get_archive()->update_history(bob_id, block, -1, core::archive::local_history::has_older_message_id::no)->on_result_ =
                    [stored](auto&&...) { stored->set_value(); };
                engine_->get_archive()->get_messages(bob_id, -1, 100, 0)->on_result_ =
                    [read](core::archive::history_block_sptr messages, core::archive::first_load, core::archive::errors_list_sptr) {
                        read->set_value(messages ? *messages : history_block{});
                    };
            });
            auto done = stored->get_future();
            EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            auto future = read->get_future();
            EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            return future.get();
        }

        // Breaks the length words in front of the message's stored body.
        void damage(const history_message& message)
        {
            const QString data = engine_->get_account_folder() + QStringLiteral("/archive/") + bob_id + QStringLiteral("/_db6");
            QFile file(data);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << data.toStdString();
            ASSERT_TRUE(file.seek(message.data_offset));
            char first = 0;
            ASSERT_TRUE(file.getChar(&first));
            ASSERT_TRUE(file.seek(message.data_offset));
            ASSERT_TRUE(file.putChar(static_cast<char>(first ^ 0x5a)));
        }

        std::optional<coll_helper> history_result(int64_t seq)
        {
            for (const auto& posted : gui_.find_all("archive/messages/get/result"))
                if (posted.seq == seq)
                    return coll_helper(posted.collection, false);
            return std::nullopt;
        }

        static QStringList texts_of(const coll_helper& coll, std::string_view key)
        {
            QStringList texts;
            const auto* list = coll.is_value_exist(key) ? coll.get_value_as_array(key) : nullptr;
            for (int32_t i = 0; list && i < list->size(); ++i)
                texts.push_back(coll_helper(list->get_at(i)->get_as_collection(), false).get_value_as_qstring("text"));
            return texts;
        }
    };
}

TEST_F(im_history_test, an_unreadable_body_is_skipped_and_the_rest_of_the_chat_is_shown)
{
    const auto stored = store({ QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third") });
    ASSERT_EQ(stored.size(), 3u);
    ASSERT_GE(stored[1]->data_offset, 0);
    damage(*stored[1]);

    // Read twice: the chat stays as it was, nothing is dropped.
    for (const int64_t seq : { 21, 22 })
    {
        on_core([&] { engine_->get_archive_messages(seq, bob_id, -1, 50, 0, false, false, false); });
        ASSERT_TRUE(wait_until([&] { return history_result(seq).has_value(); })) << seq;
        const auto result = *history_result(seq);
        EXPECT_TRUE(result.get_value_as_bool("result"));
        EXPECT_EQ(texts_of(result, "messages"), (QStringList{ QStringLiteral("first"), QStringLiteral("third") }));
    }
    EXPECT_TRUE(logs_.contains(QStringLiteral("id: 2 error: 1;")));
    EXPECT_TRUE(gui_.find("messages/clear").name.empty());
}
