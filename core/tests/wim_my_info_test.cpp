// The own profile and custom statuses: their JSON and collection forms and the cache file.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/archive/storage.h"
#include "core/wim/my_info.h"
#include "core/wim/user_status.h"
#include "wim_test_support.h"

using namespace core;
using namespace core::wim;
using namespace core::wim_testing;

namespace
{
    my_info read_info(std::string_view json, int32_t expected_result = 0)
    {
        my_info info;
        EXPECT_EQ(info.unserialize(parse_json(json)), expected_result) << json;
        return info;
    }

    void write_file(const QString& path, std::string_view text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
}

TEST(my_info, reads_the_server_record)
{
    struct case_t
    {
        const char* json;
        const char* state;
        uint32_t global_flags;
    };
    const case_t cases[] = {
        { R"({"aimId": "a", "state": "busy"})", "dnd", 0 },
        { R"({"aimId": "a", "state": "occupied"})", "dnd", 0 },
        { R"({"aimId": "a", "state": "na"})", "dnd", 0 },
        { R"({"aimId": "a", "state": "away"})", "away", 0 },
        { R"({"aimId": "a", "state": "invisible"})", "invisible", 0 },
        { R"({"aimId": "a", "state": "offline"})", "offline", 0 },
        { R"({"aimId": "a", "state": "Away"})", "online", 0 },
        { R"({"aimId": "a"})", "online", 0 },
        { R"({"aimId": "a", "state": 5, "globalFlags": -1})", "online", 0 },
        { R"({"aimId": "a", "globalFlags": 4294967295})", "online", 4294967295u },
        { R"({"aimId": "a", "globalFlags": 4294967296})", "online", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        const auto info = read_info(c.json);
        EXPECT_EQ(info.get_state(), QString::fromUtf8(c.state));
        EXPECT_EQ(info.get_global_flags(), c.global_flags);
    }

    const auto full = read_info(R"({"aimId": "me@uin", "nick": "n", "friendly": "F", "userType": "icq",
        "attachedPhoneNumber": "+7", "hasVuzi": 1, "official": true, "cachedTrusted": false,
        "expressions": {"largeBuddyIcon": "L"}, "userAgreement": ["gdpr_pp", "gdpr", 3, "gdpr_pp"]})");
    EXPECT_EQ(full.get_aimid(), "me@uin");
    EXPECT_EQ(full.get_nick(), "n");
    EXPECT_EQ(full.get_friendly(), "F");
    EXPECT_EQ(full.get_user_type(), "icq");
    EXPECT_EQ(full.get_phone_number(), "+7");
    EXPECT_TRUE(full.has_mail());
    EXPECT_TRUE(full.is_official());
    EXPECT_FALSE(full.is_trusted());
    EXPECT_EQ(full.get_large_icon_id(), "L");
    EXPECT_EQ(full.get_user_agreement(), (std::vector<int32_t>{ 0, 0 }));

    auto unchanged = read_info(R"({"aimId": "a", "nick": "kept"})");
    EXPECT_EQ(unchanged.unserialize(parse_json(R"({"nick": "other", "aimId": 5})")), -1);
    EXPECT_EQ(unchanged.get_nick(), "kept");
}

TEST(my_info, json_form_keeps_its_member_order_and_leaves_out_icon_and_agreement)
{
    const auto info = read_info(R"({"aimId": "me", "nick": "", "friendly": "F", "state": "busy", "globalFlags": 7,
        "hasVuzi": true, "cachedTrusted": true, "expressions": {"largeBuddyIcon": "L"}, "userAgreement": ["gdpr_pp"]})");
    rapidjson::Document doc(rapidjson::kObjectType);
    info.serialize(doc, doc.GetAllocator());
    EXPECT_EQ(json_text(doc), R"({"aimId":"me","nick":"","friendly":"F","state":"dnd","userType":"","attachedPhoneNumber":"",)"
                              R"("globalFlags":7,"hasVuzi":true,"official":false,"cachedTrusted":true})");

    my_info again;
    ASSERT_EQ(again.unserialize(doc), 0);
    EXPECT_EQ(again.get_friendly(), "F");
    EXPECT_EQ(again.get_global_flags(), 7u);
    EXPECT_TRUE(again.get_large_icon_id().isEmpty());
    EXPECT_FALSE(again == info) << "icon and agreement do not travel in the JSON form";
}

TEST(my_info, collection_form_leaves_out_empty_texts)
{
    const auto info = read_info(R"({"aimId": "me", "friendly": "F", "globalFlags": 4294967295, "userAgreement": ["gdpr_pp"]})");
    auto coll = new_collection();
    info.serialize(coll);
    EXPECT_TRUE(has_exactly_keys(coll, { "aimId", "friendly", "state", "globalFlags", "userAgreement", "hasVuzi", "official", "trusted" }));
    EXPECT_EQ(coll.get_value_as_uint("globalFlags"), 4294967295u);
    EXPECT_EQ(coll.get_value_as_string("state"), "online");
    const auto* agreement = coll.get_value_as_array("userAgreement");
    ASSERT_NE(agreement, nullptr);
    ASSERT_EQ(agreement->size(), 1);
    EXPECT_EQ(agreement->get_at(0)->get_as_int(), 0);
}

TEST(user_status, json_and_collection_forms)
{
    user_status status;
    EXPECT_FALSE(status.unserialize(parse_json(R"({"text": "t", "startTime": 5})")));
    EXPECT_EQ(status.get_start_time(), tools::system_time{}) << "nothing is read without a status";

    ASSERT_TRUE(status.unserialize(parse_json(R"({"media": "busy", "text": "at work", "startTime": 1700000000, "isSending": 1})")));
    EXPECT_EQ(status.get_status(), "busy");
    EXPECT_EQ(tools::seconds_of(status.get_start_time()), 1700000000);
    EXPECT_FALSE(status.get_end_time());
    EXPECT_TRUE(status.is_sending());

    ASSERT_TRUE(status.unserialize(parse_json(R"({"status": "s", "media": "m", "endTime": 1700000600, "startTime": "1"})")));
    EXPECT_EQ(status.get_status(), "s");
    EXPECT_EQ(tools::seconds_of(status.get_start_time()), 1700000000);

    rapidjson::Document doc(rapidjson::kObjectType);
    status.serialize(doc, doc.GetAllocator());
    EXPECT_EQ(json_text(doc), R"({"status":{"status":"s","text":"at work","startTime":1700000000,"endTime":1700000600,"isSending":true}})");

    auto parent = new_collection();
    status.serialize(parent);
    const auto coll = child(parent, "status");
    EXPECT_TRUE(has_exactly_keys(coll, { "status", "description", "startTime", "endTime" }));

    user_status back;
    back.unserialize(coll);
    EXPECT_EQ(back.get_status(), "s");
    EXPECT_EQ(back.get_description(), "at work");
    EXPECT_EQ(tools::seconds_of(back.get_start_time()), 1700000000);
    ASSERT_TRUE(back.get_end_time());
    EXPECT_EQ(tools::seconds_of(*back.get_end_time()), 1700000600);

    auto empty = new_collection();
    user_status{}.serialize(empty);
    EXPECT_TRUE(has_exactly_keys(child(empty, "status"), { "startTime" }));
}

TEST(user_status, times_are_written_as_truncated_seconds)
{
    user_status status;
    status.set_start_time(tools::system_time(std::chrono::milliseconds(1900)));
    rapidjson::Document doc(rapidjson::kObjectType);
    status.serialize_members(doc, doc.GetAllocator());
    EXPECT_EQ(doc["startTime"].GetInt64(), 1);
}

TEST(my_info_cache, saved_file_loads_back_and_older_layouts_still_load)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("info/cache"));

    my_info_cache cache;
    EXPECT_FALSE(cache.is_changed());
    auto info = std::make_shared<my_info>(read_info(R"({"aimId": "me", "friendly": "F", "state": "away"})"));
    cache.set_info(info);
    EXPECT_TRUE(cache.is_changed());
    EXPECT_NE(cache.get_info(), info) << "the cache keeps its own record";
    user_status status;
    status.unserialize(parse_json(R"({"status": "coffee", "startTime": 100})"));
    cache.set_status(std::move(status));

    rapidjson::Document doc(rapidjson::kObjectType);
    cache.save(doc, doc.GetAllocator());
    const auto text = json_text(doc);
    tools::binary_stream data;
    data.write(text);
    QDir().mkpath(dir.filePath(QStringLiteral("info")));
    ASSERT_TRUE(archive::storage::write_file(path.toStdWString(), data, archive::encryption::master_key_when_enabled));

    my_info_cache loaded;
    ASSERT_EQ(loaded.load(path), 0);
    EXPECT_TRUE(loaded.is_valid());
    EXPECT_EQ(*loaded.get_info(), *cache.get_info());
    EXPECT_EQ(loaded.get_status().get_status(), "coffee");
    EXPECT_EQ(tools::seconds_of(loaded.get_status().get_start_time()), 100);

    struct case_t
    {
        const char* name;
        const char* content;
        int32_t result;
    };
    const case_t cases[] = {
        { "bare own profile", R"({"aimId": "old", "friendly": "Old"})", 0 },
        { "status without info", R"({"status": {"status": "s"}})", -1 },
        { "not JSON", "{aimId", -1 },
        { "empty", "", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        write_file(path, c.content);
        my_info_cache other;
        EXPECT_EQ(other.load(path), c.result);
        EXPECT_EQ(other.is_valid(), c.result == 0);
    }
    my_info_cache missing;
    EXPECT_EQ(missing.load(dir.filePath(QStringLiteral("none"))), -1);
}
