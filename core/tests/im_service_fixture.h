#pragma once

// The session engines of the demo accounts against the local messenger service: signing in,
// sending, and reading back what the service, the archives and the GUI hold.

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

namespace im_testing
{
    using namespace core::wim;
    using core::coll_helper;
    using core::testing::wait_until;

    const QString alice_id = QStringLiteral("alice@tessary.test");
    const QString bob_id = QStringLiteral("bob@tessary.test");

    class messaging_engine : public im_testing::open_engine
    {
    public:
        using open_engine::open_engine;
    };

    // The last `n` entries (the demo dialog starts with messages of its own).
    inline QStringList newest(const QStringList& list, qsizetype n)
    {
        return list.mid(std::max<qsizetype>(0, list.size() - n));
    }

    // The texts of a collection's array of messages, in order.
    inline QStringList texts_of(const coll_helper& coll, std::string_view key)
    {
        QStringList texts;
        if (!coll.is_value_exist(key))
            return texts;
        const auto* list = coll.get_value_as_array(key);
        for (int32_t i = 0; i < list->size(); ++i)
            texts.push_back(coll_helper(list->get_at(i)->get_as_collection(), false).get_value_as_qstring("text"));
        return texts;
    }

    class service_engines : public engines_fixture<messaging_engine>
    {
    protected:
        void SetUp() override
        {
            engines_fixture::SetUp();
            // Each test starts with a fresh service: the account folders of earlier tests
            // would hold messages with ids that the new service hands out again.
            const QDir data(Utils::getProductDataPath());
            for (const auto& folder : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (folder.size() == 4 && folder.toInt() > 0)
                    QDir(data.filePath(folder)).removeRecursively();
        }

        void TearDown() override
        {
            // A failed run's log, for a look at what the engines did.
            if (HasFailure() && qEnvironmentVariableIsSet("TESSARY_TEST_LOG_DUMP"))
            {
                QFile out(qEnvironmentVariable("TESSARY_TEST_LOG_DUMP"));
                if (out.open(QIODevice::WriteOnly | QIODevice::Append))
                    for (const auto& line : logs_.lines())
                        out.write(line.toUtf8() + '\n');
            }
            engines_fixture::TearDown();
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

        // Waits for `done` while making the account's waiting poll answer every half second: the
        // engine resumes what failed after each poll reply, and a held poll would answer only
        // after its hold time.
        bool wait_kicking(const QString& account, const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(30))
        {
            QElapsedTimer kick;
            kick.start();
            return wait_until(
                [&] {
                    if (kick.elapsed() > 500)
                    {
                        service_->push_event(account, QStringLiteral("typing"), QJsonObject{ { QStringLiteral("aimId"), bob_id } });
                        kick.restart();
                    }
                    return done();
                },
                timeout);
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
    };
}

