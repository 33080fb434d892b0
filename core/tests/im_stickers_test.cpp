// Stickers from the GUI's messages against the local messenger service: the user's sets come
// from the sticker store (and from the stored meta afterwards, with the store answering "not
// modified"), set icons and sticker pictures are downloaded once into the sticker folder and
// answered from there, a sticker the store lacks is answered with an error, and the requests
// this build does not carry answer their failure.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSize>

#include "common/files/product_folders.h"
#include "core/collection.h"
#include "core/core_dispatcher.h"
#include "core/im_container.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"

using core::coll_helper;
using core::testing::wait_until;

namespace
{
    // The size in a PNG file's header; invalid for anything else.
    QSize png_size(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray head = file.read(24);
        if (head.size() < 24 || !head.startsWith("\x89PNG"))
            return {};
        const auto be32 = [&head](int at) {
            return (uchar(head[at]) << 24) | (uchar(head[at + 1]) << 16) | (uchar(head[at + 2]) << 8) | uchar(head[at + 3]);
        };
        return QSize(be32(16), be32(20));
    }

    class im_stickers_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            core::tools::set_master_key("sticker test key");
            // Every test starts without stored stickers, whatever ran before it.
            const QDir data(Utils::getProductDataPath());
            for (const auto& account : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                QDir(data.filePath(account) + QStringLiteral("/stickers")).removeRecursively();
        }

        void send(std::string_view name, int64_t seq, const std::function<void(coll_helper&)>& fill = {})
        {
            coll_helper coll(new core::collection(), true);
            if (fill)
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

        void ask_sticker(int64_t seq, std::string_view file_id, int32_t size)
        {
            send("stickers/sticker/get", seq, [&](coll_helper& c) {
                c.set_value_as_string("file_id", file_id);
                c.set_value_as_int("size", size);
            });
        }

        std::vector<core::testing::received_message> posted(std::string_view name, int64_t seq)
        {
            std::vector<core::testing::received_message> out;
            for (const auto& m : gui_.find_all(name))
                if (m.seq == seq)
                    out.push_back(m);
            return out;
        }

        // The sticker results posted for the file id, in order.
        std::vector<core::testing::received_message> sticker_results(std::string_view file_id)
        {
            std::vector<core::testing::received_message> out;
            for (const auto& m : gui_.find_all("stickers/sticker/get/result"))
                if (coll_helper(m.collection, false).get_value_as_string("file_id") == file_id)
                    out.push_back(m);
            return out;
        }

        struct set_view
        {
            int32_t id;
            std::string name;
            std::vector<std::string> files;
            std::string first_emoji;
            bool purchased;
            bool lottie;
            bool has_icon;
        };

        static std::vector<set_view> sets_of(const core::testing::received_message& m)
        {
            std::vector<set_view> out;
            coll_helper coll(m.collection, false);
            const auto* sets = coll.get_value_as_array("sets");
            for (int32_t i = 0; sets && i < sets->size(); ++i)
            {
                coll_helper set(sets->get_at(i)->get_as_collection(), false);
                set_view view{ set.get_value_as_int("set_id"), set.get_value_as_string("name"), {}, {}, set.get_value_as_bool("purchased"),
                               set.get_value_as_bool("lottie"), set.is_value_exist("icon_path") };
                const auto* stickers = set.get_value_as_array("stickers");
                for (int32_t j = 0; stickers && j < stickers->size(); ++j)
                {
                    coll_helper sticker(stickers->get_at(j)->get_as_collection(), false);
                    EXPECT_EQ(sticker.get_value_as_int("set_id"), view.id);
                    view.files.push_back(sticker.get_value_as_string("file_id"));
                    const auto* emoji = sticker.get_value_as_array("emoji");
                    if (j == 0 && emoji && emoji->size() > 0)
                        view.first_emoji = emoji->get_at(0)->get_as_string();
                }
                out.push_back(std::move(view));
            }
            return out;
        }
    };
}

TEST_F(im_stickers_test, the_users_sets_come_from_the_store_and_then_from_the_stored_meta)
{
    sign_in();
    send("stickers/meta/get", 11, [](coll_helper& c) { c.set_value_as_string("size", std::string_view("small")); });
    ASSERT_TRUE(wait_until([&] { return posted("stickers/meta/get/result", 11).size() == 1; }));
    const auto sets = sets_of(posted("stickers/meta/get/result", 11).front());
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].id, 1001);
    EXPECT_EQ(sets[0].name, "Sky");
    EXPECT_EQ(sets[0].files, (std::vector<std::string>{ "0SkySun01", "0SkyMoon02", "0SkyStar03" }));
    EXPECT_EQ(sets[0].first_emoji, "\u2600\ufe0f");
    EXPECT_EQ(sets[1].name, "Garden");
    EXPECT_EQ(sets[2].id, 1003);
    EXPECT_TRUE(sets[2].purchased);
    EXPECT_FALSE(sets[2].lottie);

    // Each set's small icon is fetched and announced with its file.
    ASSERT_TRUE(wait_until([&] { return posted("stickers/set_icon", 0).size() == 3; }));
    for (const auto& icon : posted("stickers/set_icon", 0))
    {
        coll_helper c(icon.collection, false);
        EXPECT_EQ(c.get_value_as_int("error"), 0);
        const QString path = c.get_value_as_qstring("icon_path");
        EXPECT_TRUE(path.endsWith(QStringLiteral("/icons/_icon_32.png"))) << path.toStdString();
        EXPECT_EQ(png_size(path), QSize(64, 64));
    }

    // The stored meta answers at once, now with the icons; the store finds the entity tag
    // current and nothing else is posted for this request.
    send("stickers/meta/get", 12, [](coll_helper& c) { c.set_value_as_string("size", std::string_view("small")); });
    ASSERT_TRUE(wait_until([&] { return posted("stickers/meta/get/result", 12).size() == 1; }));
    const auto stored = sets_of(posted("stickers/meta/get/result", 12).front());
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_TRUE(stored[0].has_icon);
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("with etag '")));
    ASSERT_TRUE(wait_until([&] { return logs_.count(QStringLiteral("load stickers data with size: small")) == 2; }));
    EXPECT_EQ(posted("stickers/meta/get/result", 12).size(), 1u);
    EXPECT_EQ(posted("stickers/set_icon", 0).size(), 3u);
}

TEST_F(im_stickers_test, a_store_change_fetches_the_index_again_for_the_last_asked_size)
{
    sign_in();
    send("stickers/meta/get", 13, [](coll_helper& c) { c.set_value_as_string("size", std::string_view("medium")); });
    ASSERT_TRUE(wait_until([&] { return posted("stickers/meta/get/result", 13).size() == 1; }));
    ASSERT_TRUE(wait_until([&] { return logs_.count(QStringLiteral("load stickers data with size: medium")) == 1; }));

    service_->push_event(QStringLiteral("alice@tessary.test"), QStringLiteral("apps"),
                         QJsonObject{ { QStringLiteral("appsData"), QJsonObject{ { QStringLiteral("store"), QJsonObject{} } } } });
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("reload stickers meta for size: medium, seq=0")));
    ASSERT_TRUE(wait_until([&] { return logs_.count(QStringLiteral("load stickers data with size: medium")) == 2; }));
    EXPECT_EQ(logs_.count(QStringLiteral("download stickers metafile for size: medium")), 2);
}

TEST_F(im_stickers_test, a_failed_index_request_does_not_stop_later_ones)
{
    sign_in();
    service_->fail_sticker_index(1);
    send("stickers/meta/get", 14, [](coll_helper& c) { c.set_value_as_string("size", std::string_view("small")); });
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("stickers metafile request failed seq=14")));

    send("stickers/meta/get", 15, [](coll_helper& c) { c.set_value_as_string("size", std::string_view("small")); });
    ASSERT_TRUE(wait_until([&] { return posted("stickers/meta/get/result", 15).size() == 1; }));
    EXPECT_EQ(sets_of(posted("stickers/meta/get/result", 15).front()).size(), 3u);
    EXPECT_TRUE(posted("stickers/meta/get/result", 14).empty());
}

TEST_F(im_stickers_test, a_picture_is_downloaded_once_at_the_asked_size)
{
    sign_in();
    ask_sticker(21, "0SkySun01", 2);
    ASSERT_TRUE(wait_until([&] { return sticker_results("0SkySun01").size() == 1; }));
    const auto first = sticker_results("0SkySun01").front();
    EXPECT_EQ(first.seq, 0) << "answered after the download";
    coll_helper result(first.collection, false);
    EXPECT_EQ(result.get_value_as_int("error"), 0);
    EXPECT_FALSE(result.is_value_exist("set_id"));
    EXPECT_EQ(result.get_value_as_int("sticker_id"), -1);
    const QString path = result.get_value_as_qstring("path/medium");
    EXPECT_EQ(png_size(path), QSize(96, 96));
    EXPECT_EQ(service_->sticker_requests(), QStringList{ QStringLiteral("medium/0SkySun01") });

    // From the sticker folder now, under the request's number.
    ask_sticker(22, "0SkySun01", 2);
    ASSERT_TRUE(wait_until([&] { return sticker_results("0SkySun01").size() == 2; }));
    EXPECT_EQ(sticker_results("0SkySun01").back().seq, 22);
    EXPECT_EQ(coll_helper(sticker_results("0SkySun01").back().collection, false).get_value_as_qstring("path/medium"), path);

    // Another size is another file.
    ask_sticker(23, "0SkySun01", 5);
    ASSERT_TRUE(wait_until([&] { return sticker_results("0SkySun01").size() == 3; }));
    EXPECT_EQ(png_size(coll_helper(sticker_results("0SkySun01").back().collection, false).get_value_as_qstring("path/xxlarge")),
              QSize(256, 256));
    EXPECT_EQ(service_->sticker_requests().size(), 2);
}

TEST_F(im_stickers_test, a_sticker_the_store_lacks_is_answered_with_an_error)
{
    sign_in();
    ask_sticker(31, "0Missing", 1);
    ASSERT_TRUE(wait_until([&] { return sticker_results("0Missing").size() == 1; }));
    coll_helper result(sticker_results("0Missing").front().collection, false);
    EXPECT_NE(result.get_value_as_int("error"), 0);
    EXPECT_FALSE(result.is_value_exist("path/small"));
}

TEST_F(im_stickers_test, requests_this_build_does_not_carry_answer_their_failure)
{
    sign_in();
    struct
    {
        const char* request;
        std::function<void(coll_helper&)> fill;
        const char* answer;
        const char* operation;
        std::function<void(coll_helper&)> check;
    } cases[] = {
        { "stickers/pack/info", [](coll_helper& c) { c.set_value_as_int("set_id", 1001); }, "stickers/pack/info/result", "get_stickers_pack_info",
          [](coll_helper& c) {
              EXPECT_FALSE(c.get_value_as_bool("result", true));
              EXPECT_FALSE(c.is_value_exist("info"));
          } },
        { "stickers/pack/add", {}, "stickers/pack/add/result", "add_stickers_pack", [](coll_helper& c) { EXPECT_NE(c.get_value_as_int("error"), 0); } },
        { "stickers/pack/remove", {}, "stickers/pack/remove/result", "remove_stickers_pack",
          [](coll_helper& c) { EXPECT_NE(c.get_value_as_int("error"), 0); } },
        { "stickers/set/order", [](coll_helper& c) { c.set_value_as_array("values", core::ibase_ptr<core::iarray>(c->create_array()).get()); },
          "stickers/set/order/result", "set_sticker_order", [](coll_helper& c) { EXPECT_NE(c.get_value_as_int("error"), 0); } },
        { "stickers/suggests/get", [](coll_helper& c) { c.set_value_as_string("contact", std::string_view("bob")); }, "stickers/suggests/result",
          "get_sticker_suggests",
          [](coll_helper& c) {
              EXPECT_EQ(c.get_value_as_string("contact"), "bob");
              EXPECT_NE(c.get_value_as_int("error"), 0);
              EXPECT_FALSE(c.is_value_exist("stickers"));
          } },
        { "emoji/get", {}, "emoji/get/result", "get_emoji", [](coll_helper& c) { EXPECT_FALSE(c.is_value_exist("local")); } },
        { "themes/meta/check", {}, "themes/meta/check/result", "check_themes_meta_updates",
          [](coll_helper& c) { EXPECT_NE(c.get_value_as_int("error"), 0); } },
    };
    int64_t seq = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request);
        send(c.request, ++seq, c.fill);
        // Suggestions answer no request: they come with number 0.
        const int64_t answer_seq = std::string_view(c.answer) == "stickers/suggests/result" ? 0 : seq;
        ASSERT_TRUE(wait_until([&] { return posted(c.answer, answer_seq).size() == 1; }));
        coll_helper answer(posted(c.answer, answer_seq).front().collection, false);
        c.check(answer);
        EXPECT_TRUE(logs_.contains(QString::fromLatin1(c.operation) + QStringLiteral(": not available in this build")));
    }
    // A failed store request posts nothing.
    send("stickers/store/get", 60);
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("get_stickers_store: not available in this build")));
    EXPECT_TRUE(posted("stickers/store/get/result", 60).empty());
}
