// The contact list and the own profile of a session engine against the local messenger service:
// the greeting's profile and buddy list reach the GUI, presence changes and diffs update the
// list, and the list survives a restart in the account's cache file.

#include <atomic>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include "core/tests/im_service_fixture.h"
#include "core/wim/contactlist.h"

using namespace core::wim;
using core::coll_helper;
using core::testing::wait_until;
using im_testing::alice_id;
using im_testing::bob_id;
using im_testing::on_core;

namespace
{
    const QString carol_id = QStringLiteral("carol@tessary.test");

    class im_contacts_test : public im_testing::service_engines
    {
    protected:
        // "type: contact, contact" of every posted list or diff under the name, in order.
        // The latest display name "friendly/update" gave the id; empty when none did.
        QString friendly_posted(const QString& id)
        {
            QString name;
            for (const auto& posted : gui_.find_all("friendly/update"))
            {
                coll_helper coll(posted.collection, false);
                const auto* list = coll.get_value_as_array("friendly_list");
                for (int32_t i = 0; list && i < list->size(); ++i)
                {
                    coll_helper entry(list->get_at(i)->get_as_collection(), false);
                    if (entry.get_value_as_qstring("sn") == id)
                        name = entry.get_value_as_qstring("friendly");
                }
            }
            return name;
        }

        QStringList posted_lists(std::string_view name)
        {
            QStringList out;
            for (const auto& posted : gui_.find_all(name))
            {
                coll_helper coll(posted.collection, false);
                QStringList ids;
                const auto* groups = coll.get_value_as_array("groups");
                for (int32_t i = 0; groups && i < groups->size(); ++i)
                {
                    coll_helper group(groups->get_at(i)->get_as_collection(), false);
                    const auto* contacts = group.get_value_as_array("contacts");
                    for (int32_t j = 0; contacts && j < contacts->size(); ++j)
                        ids << coll_helper(contacts->get_at(j)->get_as_collection(), false).get_value_as_qstring("aimId");
                }
                out << coll.get_value_as_qstring("type") + QStringLiteral(": ") + ids.join(QStringLiteral(", "));
            }
            return out;
        }

        bool posted_with(std::string_view name, std::string_view key, const QString& value)
        {
            for (const auto& posted : gui_.find_all(name))
                if (coll_helper(posted.collection, false).get_value_as_qstring(key) == value)
                    return true;
            return false;
        }

        static QJsonObject diff_entry(const char* type, const QJsonArray& buddies, const QJsonObject& extra = {})
        {
            QJsonObject group{ { "id", 1 }, { "buddies", buddies } };
            for (auto it = extra.begin(); it != extra.end(); ++it)
                group.insert(it.key(), it.value());
            return QJsonObject{ { "type", type }, { "data", QJsonArray{ group } } };
        }
    };
}

TEST_F(im_contacts_test, the_greeting_gives_the_gui_its_contacts_and_own_profile)
{
    auto alice = signed_in(41, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);

    ASSERT_TRUE(wait_until([&] { return posted_with("my_info", "aimId", alice_id); }));
    ASSERT_TRUE(wait_until([&] { return !posted_lists("contactlist").isEmpty(); }));
    const auto list = posted_lists("contactlist").back();
    EXPECT_TRUE(list.contains(bob_id)) << list.toStdString();
    EXPECT_FALSE(list.contains(alice_id)) << "the own account is no contact";
    EXPECT_TRUE(on_core([&] { return alice->get_contact_list().exist(bob_id); }));
    // The names of the list reach the GUI's display-name table.
    ASSERT_TRUE(wait_until([&] { return friendly_posted(bob_id) == QStringLiteral("Bob Brenner"); }));

    // The own profile changes: the GUI hears it once; the same profile again is not posted.
    const auto my_info_count = [&] { return gui_.find_all("my_info").size(); };
    const auto before = my_info_count();
    service_->push_event(alice_id, QStringLiteral("myInfo"), QJsonObject{ { "aimId", alice_id }, { "friendly", "Alice Renamed" } });
    ASSERT_TRUE(wait_until([&] { return posted_with("my_info", "friendly", QStringLiteral("Alice Renamed")); }));
    service_->push_event(alice_id, QStringLiteral("myInfo"), QJsonObject{ { "aimId", alice_id }, { "friendly", "Alice Renamed" } });
    service_->push_event(alice_id, QStringLiteral("archive"), QJsonObject{ { "contentVersion", 4 } });
    ASSERT_TRUE(gui_.wait_for("archived_chats/fetch_event/result"));
    EXPECT_EQ(my_info_count(), before + 1);
}

TEST_F(im_contacts_test, presence_and_diffs_update_the_list_and_reach_the_gui)
{
    auto alice = signed_in(42, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    ASSERT_TRUE(wait_until([&] { return !posted_lists("contactlist").isEmpty(); }));

    // A presence change with a new avatar: the stored presence, "contact/presence" and an avatar refresh.
    service_->push_event(alice_id, QStringLiteral("presence"),
                         QJsonObject{ { "aimId", bob_id }, { "friendly", "Bobby" }, { "largeIconId", "new-icon" } });
    ASSERT_TRUE(wait_until([&] { return posted_with("contact/presence", "friendly", QStringLiteral("Bobby")); }));
    EXPECT_TRUE(wait_until([&] { return posted_with("avatars/presence/updated", "aimid", bob_id); }));
    EXPECT_EQ(on_core([&] { return alice->get_contact_list().get_presence(bob_id.toStdString())->friendly; }), "Bobby");
    // A presence of somebody who is no contact changes nothing.
    service_->push_event(alice_id, QStringLiteral("presence"), QJsonObject{ { "aimId", "stranger@tessary.test" }, { "friendly", "S" } });

    // Carol is added, a no-op deletion follows, then Carol goes.
    service_->push_event(alice_id, QStringLiteral("diff"), QJsonArray{ diff_entry("created", QJsonArray{ QJsonObject{ { "aimId", carol_id }, { "friendly", "Carol" } } }) });
    ASSERT_TRUE(wait_until([&] { return posted_lists("contactlist/diff").size() == 1; }));
    EXPECT_EQ(posted_lists("contactlist/diff").back(), QStringLiteral("created: ") + carol_id);
    EXPECT_TRUE(on_core([&] { return alice->get_contact_list().exist(carol_id); }));

    service_->push_event(alice_id, QStringLiteral("diff"), QJsonArray{ diff_entry("deleted", QJsonArray{ QJsonObject{ { "aimId", "nobody@tessary.test" } } }) });
    service_->push_event(alice_id, QStringLiteral("diff"), QJsonArray{ diff_entry("deleted", QJsonArray{ QJsonObject{ { "aimId", carol_id } } }) });
    ASSERT_TRUE(wait_until([&] { return posted_lists("contactlist/diff").size() == 2; }));
    EXPECT_EQ(posted_lists("contactlist/diff").back(), QStringLiteral("deleted: ") + carol_id) << "a deletion that removed nobody is not posted";
    ASSERT_TRUE(wait_until([&] { return posted_with("active_dialogs_hide", "contact", carol_id); }));
    EXPECT_FALSE(on_core([&] { return alice->get_contact_list().exist(carol_id); }));
    EXPECT_FALSE(posted_with("contact/presence", "aimid", QStringLiteral("stranger@tessary.test")));

    // The outgoing count lives in the list: -1 changes nothing, a stranger gets no message.
    on_core([&] {
        alice->update_outgoing_msg_count(bob_id, 3);
        alice->update_outgoing_msg_count(bob_id, -1);
        alice->update_outgoing_msg_count(QStringLiteral("stranger@tessary.test"), 9);
        alice->post_outgoing_count_to_gui("stranger@tessary.test");
        alice->post_outgoing_count_to_gui(bob_id.toStdString());
    });
    // (The greeting's dialog states post their counts too.)
    ASSERT_TRUE(wait_until([&] {
        const auto counts = gui_.find_all("contact/outgoing_count");
        return !counts.empty() && coll_helper(counts.back().collection, false).get_value_as_int("outgoing_count") == 3;
    }));
    EXPECT_EQ(coll_helper(gui_.find_all("contact/outgoing_count").back().collection, false).get_value_as_qstring("aimid"), bob_id);
    EXPECT_FALSE(posted_with("contact/outgoing_count", "aimid", QStringLiteral("stranger@tessary.test")));
}

TEST_F(im_contacts_test, the_list_and_profile_are_cached_and_read_back_after_a_restart)
{
    auto alice = signed_in(43, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    ASSERT_TRUE(wait_until([&] { return on_core([&] { return alice->get_contact_list().exist(bob_id); }); }));
    ASSERT_TRUE(wait_until([&] { return posted_with("my_info", "aimId", alice_id); }));
    service_->push_event(alice_id, QStringLiteral("diff"), QJsonArray{ diff_entry("created", QJsonArray{ QJsonObject{ { "aimId", carol_id }, { "friendly", "Carol" } } }) });
    ASSERT_TRUE(wait_until([&] { return on_core([&] { return alice->get_contact_list().exist(carol_id); }); }));

    // The account got its number at sign-in; the restarted client opens it by that number.
    const int32_t account = on_core([&] { return alice->get_login_id().id; });
    const QString folder = on_core([&] { return alice->get_account_folder(); });
    on_core([&] { alice->save_cached_objects(true); });
    ASSERT_TRUE(wait_until([&] { return QFileInfo(folder + QStringLiteral("/contacts/cache.cl")).size() > 0; }));
    const auto old_archive = on_core([&] { return std::weak_ptr<core::archive::face>(alice->get_archive()); });
    alice.reset();
    im_testing::release_engine(engines_.back());
    ASSERT_TRUE(wait_until([&] { return old_archive.expired(); }));
    engines_.clear();
    gui_.clear();

    auto restarted = engine(account);
    // Written on core main, read by the test's wait.
    std::atomic<int32_t> list_code = 1;
    std::atomic<int32_t> info_code = 1;
    on_core([&] {
        restarted->load_contact_list()->on_result_ = [&list_code](int32_t code) { list_code = code; };
        restarted->load_my_info()->on_result_ = [&info_code](int32_t code) { info_code = code; };
    });
    ASSERT_TRUE(wait_until([&] { return list_code != 1 && info_code != 1; }));
    EXPECT_EQ(list_code.load(), 0);
    EXPECT_EQ(info_code.load(), 0);
    ASSERT_FALSE(posted_lists("contactlist").isEmpty());
    EXPECT_TRUE(posted_lists("contactlist").back().contains(carol_id));
    EXPECT_TRUE(posted_with("my_info", "aimId", alice_id));
}

TEST_F(im_contacts_test, a_damaged_cache_file_is_reported_and_left_alone)
{
    auto e = engine(44);
    const QString folder = on_core([&] { return e->get_account_folder(); });
    QDir().mkpath(folder + QStringLiteral("/contacts"));
    QFile file(folder + QStringLiteral("/contacts/cache.cl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();

    std::atomic<int32_t> code = 1;
    on_core([&] { e->load_contact_list()->on_result_ = [&code](int32_t result) { code = result; }; });
    ASSERT_TRUE(wait_until([&] { return code != 1; }));
    EXPECT_EQ(code.load(), -1);
    EXPECT_TRUE(gui_.find_all("contactlist").empty());
    EXPECT_TRUE(QFileInfo::exists(file.fileName())) << "loading never deletes a damaged file";
}

TEST_F(im_contacts_test, a_restarted_client_shows_its_cached_contacts_before_the_first_poll)
{
    for (const bool drop_cache : { false, true })
    {
        SCOPED_TRACE(drop_cache ? "without the contact-list cache" : "with the caches");
        auto alice = signed_in(drop_cache ? 46 : 45, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
        ASSERT_TRUE(wait_until([&] { return on_core([&] { return alice->get_contact_list().exist(bob_id); }); }));
        ASSERT_TRUE(wait_until([&] { return posted_with("my_info", "aimId", alice_id); }));
        const int32_t account = on_core([&] { return alice->get_login_id().id; });
        const QString folder = on_core([&] { return alice->get_account_folder(); });
        const QString aimsid = on_core([&] { return alice->get_aimsid(); });
        const auto old_archive = on_core([&] { return std::weak_ptr<core::archive::face>(alice->get_archive()); });
        alice.reset();
        im_testing::release_engine(engines_.back());
        ASSERT_TRUE(wait_until([&] { return old_archive.expired(); }));
        engines_.clear();
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/contacts/cache.cl"))) << "the engine's end writes its caches";
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/info/cache")));
        if (drop_cache)
            QFile::remove(folder + QStringLiteral("/contacts/cache.cl"));
        gui_.clear();

        // The service holds its answers: what the GUI gets first comes from the caches.
        service_->pause();
        auto resumed = engine(account);
        on_core([&] { resumed->connect(); });
        if (!drop_cache)
        {
            // The ignore list closes the chain, after the contact list and the own profile.
            ASSERT_TRUE(gui_.wait_for("contacts/get_ignore/result"));
            ASSERT_FALSE(posted_lists("contactlist").isEmpty());
            EXPECT_TRUE(posted_lists("contactlist").front().contains(bob_id));
            EXPECT_TRUE(posted_with("my_info", "aimId", alice_id));
        }
        else
        {
            // The chain stops at the missing file: the session starts again, nothing was shown.
            ASSERT_TRUE(logs_.wait_for(QStringLiteral("start session, is_login=0")));
            EXPECT_TRUE(gui_.find_all("contactlist").empty());
        }
        EXPECT_TRUE(posted_with("connection/state", "state", QStringLiteral("connecting")));
        service_->resume();

        // With the caches the stored session goes on; without them a new session starts.
        ASSERT_TRUE(wait_until([&] { return on_core([&] { return resumed->is_session_started(); }) || !drop_cache; }));
        ASSERT_TRUE(wait_until([&] { return !on_core([&] { return resumed->get_aimsid(); }).isEmpty(); }));
        if (drop_cache)
            ASSERT_TRUE(wait_until([&] { return on_core([&] { return resumed->get_aimsid(); }) != aimsid; }));
        else
            EXPECT_EQ(on_core([&] { return resumed->get_aimsid(); }), aimsid);
        resumed.reset();
        im_testing::release_engine(engines_.back());
        engines_.clear();
        gui_.clear();
    }
}
