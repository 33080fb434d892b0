// Chat wallpapers from the GUI's messages against the local messenger service's image server:
// a picture or preview the GUI asks for is fetched once and answered with its bytes, later asks
// are answered from the wallpaper folder, failed and unknown pictures are not answered, and the
// user's own pictures are stored and removed.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/files/product_folders.h"
#include "core/collection.h"
#include "core/core_dispatcher.h"
#include "core/im_container.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"

using core::coll_helper;
using core::testing::wait_until;
using im_testing::on_core;

namespace
{
    class im_wallpapers_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            core::tools::set_master_key("wallpaper test key");
            QDir(folder()).removeRecursively();
        }

        static QString folder() { return Utils::getProductDataPath() + QStringLiteral("/themes"); }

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

        void announce(const QStringList& ids)
        {
            send("themes/wallpaper/urls", 0, [&ids](coll_helper& c) {
                core::ibase_ptr<core::iarray> list(c->create_array());
                for (const auto& id : ids)
                {
                    coll_helper item(c->create_collection(), true);
                    item.set_value_as_qstring("id", id);
                    item.set_value_as_qstring("image_url", id + QStringLiteral("/image.jpg"));
                    item.set_value_as_qstring("preview_url", id + QStringLiteral("/thumb.jpg"));
                    core::ibase_ptr<core::ivalue> value(c->create_value());
                    value->set_as_collection(item.get());
                    list->push_back(value.get());
                }
                c.set_value_as_array("wallpapers", list.get());
            });
        }

        void ask(std::string_view message, const QString& id)
        {
            send(message, 0, [&id](coll_helper& c) { c.set_value_as_qstring("id", id); });
        }

        // The bytes of every result posted for the id under the message name, in order.
        std::vector<QByteArray> results(std::string_view message, const QString& id)
        {
            std::vector<QByteArray> out;
            for (const auto& posted : gui_.find_all(message))
            {
                coll_helper coll(posted.collection, false);
                if (coll.get_value_as_qstring("id") != id)
                    continue;
                // Reading a stream consumes it: each result's bytes are read once and kept.
                auto cached = read_.find(posted.collection);
                if (cached == read_.end())
                {
                    auto* stream = coll.get_value_as_stream("data");
                    const int64_t size = stream ? stream->size() : 0;
                    QByteArray bytes = size > 0 ? QByteArray(reinterpret_cast<const char*>(stream->read(size)), size) : QByteArray();
                    cached = read_.emplace(posted.collection, bytes).first;
                }
                out.push_back(cached->second);
                EXPECT_EQ(posted.seq, 0);
            }
            return out;
        }

        std::map<core::icollection*, QByteArray> read_;

        static bool is_picture(const QByteArray& bytes)
        {
            return bytes.startsWith("\xFF\xD8") || bytes.startsWith("\x89PNG");
        }
    };
}

TEST_F(im_wallpapers_test, pictures_are_fetched_once_and_then_served_from_the_folder)
{
    sign_in();
    announce({ QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("999") });

    ask("themes/wallpaper/get", QStringLiteral("101"));
    ASSERT_TRUE(wait_until([&] { return results("themes/wallpaper/get/result", QStringLiteral("101")).size() == 1; }));
    const auto picture = results("themes/wallpaper/get/result", QStringLiteral("101")).front();
    EXPECT_TRUE(is_picture(picture));
    QFile stored(folder() + QStringLiteral("/101/image.jpg"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), picture);

    ask("themes/wallpaper/preview/get", QStringLiteral("101"));
    ASSERT_TRUE(wait_until([&] { return results("themes/wallpaper/preview/get/result", QStringLiteral("101")).size() == 1; }));
    EXPECT_TRUE(is_picture(results("themes/wallpaper/preview/get/result", QStringLiteral("101")).front()));
    EXPECT_LT(results("themes/wallpaper/preview/get/result", QStringLiteral("101")).front().size(), picture.size());
    EXPECT_EQ(service_->wallpaper_requests(), (QStringList{ QStringLiteral("101/image.jpg"), QStringLiteral("101/thumb.jpg") }));

    // On disk now: answered at once, without the image server.
    ask("themes/wallpaper/get", QStringLiteral("101"));
    ASSERT_TRUE(wait_until([&] { return results("themes/wallpaper/get/result", QStringLiteral("101")).size() == 2; }));
    EXPECT_EQ(results("themes/wallpaper/get/result", QStringLiteral("101")).back(), picture);
    EXPECT_EQ(service_->wallpaper_requests().size(), 2);

    // A picture the server lacks is not answered and does not stop the next one; an id the GUI
    // never announced, or one that is no plain folder name, asks nobody.
    ask("themes/wallpaper/get", QStringLiteral("999"));
    ask("themes/wallpaper/get", QStringLiteral("102"));
    ask("themes/wallpaper/get", QStringLiteral("unknown"));
    ask("themes/wallpaper/get", QStringLiteral("../101"));
    ASSERT_TRUE(wait_until([&] { return results("themes/wallpaper/get/result", QStringLiteral("102")).size() == 1; }));
    ASSERT_TRUE(wait_until([&] { return service_->wallpaper_requests().contains(QStringLiteral("999/image.jpg")); }));
    EXPECT_EQ(service_->wallpaper_requests().size(), 4);
    EXPECT_TRUE(results("themes/wallpaper/get/result", QStringLiteral("999")).empty());
    EXPECT_TRUE(results("themes/wallpaper/get/result", QStringLiteral("unknown")).empty());
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/999/image.jpg")));
}

TEST_F(im_wallpapers_test, the_users_own_pictures_are_stored_and_removed)
{
    sign_in();
    const QByteArray own("\xFF\xD8 the user's own picture");
    send("themes/wallpaper/user/set", 0, [&own](coll_helper& c) {
        c.set_value_as_string("id", std::string_view("own-1"));
        core::ibase_ptr<core::istream> stream(c->create_stream());
        stream->write(reinterpret_cast<const uint8_t*>(own.constData()), own.size());
        c.set_value_as_stream("image", stream.get());
    });
    // Without an image nothing is stored.
    send("themes/wallpaper/user/set", 0, [](coll_helper& c) { c.set_value_as_string("id", std::string_view("own-2")); });
    ASSERT_TRUE(wait_until([&] { return QFileInfo(folder() + QStringLiteral("/own-1/image.jpg")).size() == own.size(); }));

    ask("themes/wallpaper/get", QStringLiteral("own-1"));
    ASSERT_TRUE(wait_until([&] { return results("themes/wallpaper/get/result", QStringLiteral("own-1")).size() == 1; }));
    EXPECT_EQ(results("themes/wallpaper/get/result", QStringLiteral("own-1")).front(), own);
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/own-2")));

    send("themes/wallpaper/user/remove", 0, [](coll_helper& c) { c.set_value_as_string("id", std::string_view("own-1")); });
    send("themes/wallpaper/user/remove", 0, [](coll_helper& c) { c.set_value_as_string("id", std::string_view("..")); });
    ASSERT_TRUE(wait_until([&] { return !QFileInfo::exists(folder() + QStringLiteral("/own-1")); }));
    EXPECT_TRUE(QFileInfo::exists(folder())) << "a path outside the wallpaper folder is never removed";
    EXPECT_TRUE(service_->wallpaper_requests().isEmpty());
}
