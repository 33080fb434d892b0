// Avatars from the GUI's messages against the local messenger service: a contact's picture is
// fetched at the size asked for, kept in the account's avatar folder and then served from there
// (with a conditional request that the service answers "not modified"), fetched again when
// forced; a contact without a picture gets one "no avatar" answer; the queue serves a shown
// request next; single contacts' pictures and the whole folder are removed.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "common/files/product_folders.h"
#include "core/archive/storage.h"
#include "core/collection.h"
#include "core/core_dispatcher.h"
#include "core/im_container.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"
#include "testing/messenger_service/avatars.h"

using core::coll_helper;
using core::testing::wait_until;

namespace
{
    const QString bob = QStringLiteral("bob@tessary.test");
    const QString carol = QStringLiteral("carol@tessary.test");
    const QString dmitri = QStringLiteral("dmitri@tessary.test");
    // Has no picture at the service.
    const QString farah = QStringLiteral("farah@tessary.test");

    struct avatar_result
    {
        bool found = false;
        bool result = false;
        QString contact;
        int32_t size = 0;
        int32_t error = 0;
        QByteArray avatar;
    };

    class im_avatars_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            core_fixture::SetUp();
            // The lively demo: many accounts, some of them without a picture.
            service_ = std::make_unique<messenger_service::service>(messenger_service::fixture::lively_demo(), tls_settings());
            const quint16 port = service_->start();
            ASSERT_NE(port, 0) << service_->error().toStdString();
            wim_testing::set_service_host("localhost:" + std::to_string(port));
            core::tools::set_master_key("avatar test key");
            // Pictures of an earlier test would answer from the disk while a fetch of this one is
            // still on its way.
            const QDir data(Utils::getProductDataPath());
            for (const auto& folder : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (folder.size() == 4 && folder.toInt() > 0)
                    QDir(data.filePath(folder)).removeRecursively();
            ASSERT_TRUE(messenger_service::avatar_store::has_picture(bob) && messenger_service::avatar_store::has_picture(carol) &&
                        messenger_service::avatar_store::has_picture(dmitri));
            ASSERT_FALSE(messenger_service::avatar_store::has_picture(farah));
            sign_in();
        }

        void send(std::string_view name, int64_t seq, const std::function<void(coll_helper&)>& fill)
        {
            coll_helper coll(new core::collection(), true);
            fill(coll);
            connector_->receive_message(name, seq, coll.get());
        }

        void sign_in()
        {
            send("login_by_password", 1, [](coll_helper& c) {
                c.set_value_as_string("login", std::string_view("alice"));
                c.set_value_as_string("password", std::string_view("alice-demo"));
                c.set_value_as_bool("save_auth_data", true);
            });
            ASSERT_TRUE(gui_.wait_for("login/complete"));
        }

        void get(int64_t seq, const QString& contact, int32_t size, std::optional<bool> force = {})
        {
            send("avatars/get", seq, [&](coll_helper& c) {
                c.set_value_as_qstring("contact", contact);
                c.set_value_as_int("size", size);
                if (force)
                    c.set_value_as_bool("force", *force);
            });
        }

        // The "avatars/get/result" answers of the request, in order.
        std::vector<avatar_result> results(int64_t seq)
        {
            std::vector<avatar_result> out;
            for (const auto& posted : gui_.find_all("avatars/get/result"))
            {
                if (posted.seq != seq)
                    continue;
                // Reading a stream consumes it: each answer is read once and kept.
                auto cached = read_.find(posted.collection);
                if (cached == read_.end())
                {
                    coll_helper coll(posted.collection, false);
                    avatar_result r{ true, coll.get_value_as_bool("result"), coll.get_value_as_qstring("contact"),
                                     coll.get_value_as_int("size"), coll.get_value_as_int("error"), {} };
                    if (auto* stream = coll.get_value_as_stream("avatar"); stream && stream->size() > 0)
                    {
                        const int64_t size = stream->size();
                        r.avatar = QByteArray(reinterpret_cast<const char*>(stream->read(size)), size);
                    }
                    cached = read_.emplace(posted.collection, r).first;
                }
                out.push_back(cached->second);
            }
            return out;
        }

        avatar_result wait_result(int64_t seq, size_t count = 1)
        {
            EXPECT_TRUE(wait_until([&] { return results(seq).size() >= count; })) << "no answer to " << seq;
            const auto all = results(seq);
            return all.size() >= count ? all[count - 1] : avatar_result{};
        }

        // The account's avatar folder, once the engine has made its account folder.
        static QString avatars_folder()
        {
            QDirIterator it(Utils::getProductDataPath(), QDir::Dirs | QDir::NoDotAndDotDot);
            while (it.hasNext())
            {
                const QString candidate = it.next() + QStringLiteral("/avatars/");
                if (QFileInfo(candidate).isDir())
                    return candidate;
            }
            return {};
        }

        static QByteArray stored(const QString& path)
        {
            core::tools::binary_stream data;
            if (!core::archive::storage::read_file(path.toStdWString(), data, core::archive::encryption::master_key_when_enabled))
                return {};
            return QByteArray(data.read_available(), data.available());
        }

        std::vector<messenger_service::avatar_request> requests_for(const QString& contact) const
        {
            std::vector<messenger_service::avatar_request> out;
            for (const auto& r : service_->avatar_requests())
            {
                if (r.target == contact)
                    out.push_back(r);
            }
            return out;
        }

        std::map<core::icollection*, avatar_result> read_;
    };
}

TEST_F(im_avatars_test, a_picture_is_fetched_at_its_size_kept_on_disk_and_fetched_again_when_forced)
{
    get(10, bob, 100);
    const auto first = wait_result(10);
    EXPECT_TRUE(first.result);
    EXPECT_EQ(first.contact, bob);
    EXPECT_EQ(first.size, 100);
    EXPECT_EQ(first.avatar, messenger_service::draw_portrait(bob, 128)) << "the service's picture at the size name of 100 pixels";
    ASSERT_EQ(requests_for(bob).size(), 1u);
    EXPECT_EQ(requests_for(bob).front().size, QStringLiteral("128"));
    EXPECT_FALSE(requests_for(bob).front().conditional);
    const QString file = avatars_folder() + bob + QStringLiteral("/128.jpg");
    ASSERT_TRUE(wait_until([&] { return stored(file) == first.avatar; }));

    // Without "force" the disk answers; the server is asked only whether the picture changed.
    get(11, bob, 128, false);
    const auto cached = wait_result(11);
    EXPECT_TRUE(cached.result);
    EXPECT_EQ(cached.avatar, first.avatar);
    ASSERT_TRUE(wait_until([&] { return requests_for(bob).size() == 2; }));
    EXPECT_TRUE(requests_for(bob).back().conditional);

    // With "force" the picture is asked for without condition and the new one replaces the file;
    // the request itself is answered from the disk at once.
    const QByteArray changed = messenger_service::draw_portrait(QStringLiteral("someone else"), 128);
    service_->replace_avatar(bob, changed);
    get(12, bob, 128, true);
    EXPECT_EQ(wait_result(12).avatar, first.avatar);
    ASSERT_TRUE(wait_until([&] { return requests_for(bob).size() == 3; }));
    EXPECT_FALSE(requests_for(bob).back().conditional);
    ASSERT_TRUE(wait_until([&] { return stored(file) == changed; }));
    get(13, bob, 128);
    EXPECT_EQ(wait_result(13).avatar, changed);

    // Size names: above 256 is "1024", above 128 "256", 0 and less "1024".
    const std::pair<int32_t, QString> sizes[] = { { 256, QStringLiteral("256") }, { 257, QStringLiteral("1024") }, { 0, QStringLiteral("1024") } };
    int64_t seq = 20;
    for (const auto& [size, name] : sizes)
    {
        get(seq, carol, size, true);
        const auto answer = wait_result(seq);
        EXPECT_TRUE(answer.result) << size;
        EXPECT_EQ(answer.size, size);
        EXPECT_EQ(answer.avatar, messenger_service::draw_portrait(carol, name.toInt())) << size;
        EXPECT_EQ(requests_for(carol).back().size, name) << size;
        ++seq;
    }
}

TEST_F(im_avatars_test, a_contact_without_a_picture_gets_one_no_avatar_answer)
{
    get(30, farah, 64);
    const auto answer = wait_result(30);
    EXPECT_FALSE(answer.result);
    EXPECT_EQ(answer.contact, farah);
    EXPECT_EQ(answer.size, 64);
    EXPECT_EQ(answer.error, 2) << "refused by the server, not a network failure";
    EXPECT_TRUE(answer.avatar.isEmpty());

    // The queue goes on with the next request and does not ask again for the one without.
    get(31, bob, 64);
    EXPECT_TRUE(wait_result(31).result);
    EXPECT_EQ(requests_for(farah).size(), 1u);
    EXPECT_EQ(results(30).size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(avatars_folder() + farah));
}

TEST_F(im_avatars_test, a_shown_request_is_served_next)
{
    int64_t seq = 40;
    for (const auto& contact : { bob, carol, dmitri })
    {
        get(seq, contact, 128);
        ASSERT_TRUE(wait_result(seq).result);
        ++seq;
    }
    const int before = service_->avatar_requests().size();

    // While the service holds its requests bob's is under way (it starts right after its disk
    // answer); carol's and dmitri's queue up behind it, newest first, once their disk answers
    // are out.
    service_->pause();
    get(50, bob, 128);
    wait_result(50);
    get(51, carol, 128);
    get(52, dmitri, 128);
    wait_result(51);
    wait_result(52);
    send("avatars/show", 0, [](coll_helper& c) {
        c.set_value_as_qstring("contact", carol);
        c.set_value_as_int("size", 128);
    });
    // A contact without a queued request changes nothing.
    send("avatars/show", 0, [](coll_helper& c) {
        c.set_value_as_qstring("contact", QStringLiteral("nobody@tessary.test"));
        c.set_value_as_int("size", 128);
    });
    // "core main" takes messages in order: once this has run, so have the shows.
    wim_testing::run_on_core([] {});
    service_->resume();
    ASSERT_TRUE(wait_until([&] { return service_->avatar_requests().size() == before + 3; }));
    const auto all = service_->avatar_requests();
    EXPECT_EQ(all[before].target.toStdString(), bob.toStdString());
    EXPECT_EQ(all[before + 1].target.toStdString(), carol.toStdString()) << "the shown request goes before the newer one";
    EXPECT_EQ(all[before + 2].target.toStdString(), dmitri.toStdString());
}

TEST_F(im_avatars_test, pictures_are_removed_per_contact_and_all_at_once)
{
    get(60, bob, 128);
    get(61, carol, 128);
    ASSERT_TRUE(wait_result(60).result);
    ASSERT_TRUE(wait_result(61).result);
    const QString folder = avatars_folder();
    ASSERT_TRUE(wait_until([&] { return QFileInfo::exists(folder + bob + QStringLiteral("/128.jpg")) &&
                                        QFileInfo::exists(folder + carol + QStringLiteral("/128.jpg")); }));

    // An id that is no folder name inside the avatar folder removes nothing.
    for (const char* contact : { "", ".", "..", "../avatars", "bob@tessary.test/.." })
        send("avatars/remove", 0, [contact](coll_helper& c) { c.set_value_as_string("contact", std::string_view(contact)); });
    send("avatars/remove", 0, [](coll_helper& c) { c.set_value_as_qstring("contact", bob); });
    ASSERT_TRUE(wait_until([&] { return !QFileInfo::exists(folder + bob); }));
    EXPECT_TRUE(QFileInfo::exists(folder + carol + QStringLiteral("/128.jpg")));

    send("clear_avatars", 70, [](coll_helper&) {});
    ASSERT_TRUE(gui_.wait_for("avatars_folder_cleared"));
    const auto cleared = gui_.find("avatars_folder_cleared");
    EXPECT_EQ(cleared.seq, 70);
    EXPECT_EQ(coll_helper(cleared.collection, false).get_value_as_int("last_error"), 1);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(QDir::cleanPath(folder)).absolutePath())) << "the account folder stays";

    // Gone from disk: the next request goes to the server without condition.
    get(71, carol, 128);
    EXPECT_TRUE(wait_result(71).result);
    ASSERT_TRUE(wait_until([&] { return requests_for(carol).size() == 2; }));
    EXPECT_FALSE(requests_for(carol).back().conditional);
}
