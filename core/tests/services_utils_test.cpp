#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/utils.h"
#include "configuration_support.h"
#include "testing/tls/test_ca.h"
#include "test_support.h"

using namespace std::chrono_literals;

namespace
{
    struct mask_case
    {
        std::string masked;
        std::string expected;
    };
}

TEST(ServicesUtils, SecretsAreMaskedAndTheRestKept)
{
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
    const mask_case cases[] = {
        { core::tools::hide_aimsid("https://h/x?aimsid=011.2233445566.7788990011:user@example.org&r=1"),
          "https://h/x?aimsid=011.2233445566.****:user@example.org&r=1" },
        { core::tools::hide_aimsid_value("011.2233445566.7788990011:user@example.org"), "011.2233445566.****:user@example.org" },
        { core::tools::hide_auth_token("Bearer " + jwt), "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIx****.****Jf36POk6yJV_adQssw5c" },
        { core::tools::hide_auth_token(jwt), "" },
        { core::tools::hide_file_ids("GET https://f.example/files/get/ABCdef_123/name and files/get/Z9/"),
          "GET https://f.example/files/get/*/name and files/get/*/" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.masked, c.expected);

    core::log_replace_functor functor;
    functor.add_marker("token", core::tail_from_last_range_evaluator{ '.' });
    EXPECT_EQ(core::tools::apply_log_masks(QStringLiteral("a=1&token=abc.defgh x"), functor).toStdString(),
              functor.mask("a=1&token=abc.defgh x"));
}

TEST(ServicesUtils, StringMembersOfJson)
{
    rapidjson::Document document;
    document.Parse(R"({"name": "text", "number": 5})");
    EXPECT_EQ(core::tools::unserialize_string(document, "name"), std::optional<std::string>("text"));
    EXPECT_EQ(core::tools::unserialize_string(document, "number"), std::nullopt);
    EXPECT_EQ(core::tools::unserialize_string(document, "missing"), std::nullopt);
    rapidjson::Document array;
    array.Parse(R"(["name"])");
    EXPECT_EQ(core::tools::unserialize_string(array, "name"), std::nullopt);
}

TEST(ServicesUtils, ProgramAndProcessValues)
{
    EXPECT_EQ(core::utils::sha256_hex_of_concat("c", "ab"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(core::utils::get_client_name(), "corvex");
    EXPECT_FALSE(core::utils::get_api_client_key().empty());
    EXPECT_TRUE(core::utils::get_user_agent(QStringLiteral("user@example.org")).contains(QStringLiteral("user@example.org")));
    EXPECT_GT(core::utils::get_working_set_size(), 1024u * 1024u);
    EXPECT_GT(core::utils::get_private_bytes(), 1024u * 1024u);
}

TEST(ServicesUtils, SummaryListsTheContacts)
{
    core::coll_helper coll(new core::collection(), true);
    coll.set_value_as_string("sn", std::string_view("chat@x"));
    core::ibase_ptr<core::iarray> contacts(coll->create_array());
    for (const char* contact : { "a@x", "b@x" })
    {
        core::ibase_ptr<core::ivalue> value(coll->create_value());
        value->set_as_string(std::string_view(contact));
        contacts->push_back(value.get());
    }
    coll.set_value_as_array("contacts", contacts.get());
    std::ostringstream line;
    core::describe_collection_for_log(line, coll.get());
    EXPECT_EQ(line.str(), " <chat@x> a@x; b@x; ");
}

TEST(ServicesUtils, FilesCacheIsCleanedByAgeAndCountOncePerPeriod)
{
    transport_testing::configuration_scope scope;
    // Zero limits fall back to a 10-minute period and a 168-hour age; 100 files per run.
    transport_testing::set_remote_config(R"({"cleanup_period_sec": 0, "delete_files_older_sec": 0})");

    const QString folder = QString::fromStdString(test_support::make_temp_folder("files-cache"));
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);
    const auto set_time = [](const QString& path, const QDateTime& time) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    for (int i = 0; i < 150; ++i)
        set_time(folder + QStringLiteral("/old%1").arg(i), base.addSecs(-100 * 3600));
    set_time(folder + QStringLiteral("/at_limit"), base);

    const auto at = [&](std::chrono::minutes offset) {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(base.addSecs(168 * 3600).toMSecsSinceEpoch())) + offset;
    };
    const auto count = [&] { return QDir(folder).entryList(QDir::Files).size(); };

    core::testing::log_capture logs;
    core::cleanup_files_cache(folder, at(-22min));
    EXPECT_EQ(count(), 151) << "the first call of a process only starts the period";
    core::cleanup_files_cache(folder, at(-17min));
    EXPECT_EQ(count(), 151) << "less than one period later";
    core::cleanup_files_cache(folder, at(-11min));
    EXPECT_EQ(count(), 51) << "at most 100 files per run";
    EXPECT_EQ(logs.count(QStringLiteral(" Delete file: ")), 100);
    core::cleanup_files_cache(folder, at(0min));
    EXPECT_EQ(count(), 1) << "a file exactly at the age limit is kept";
    core::cleanup_files_cache(folder, at(11min));
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(logs.count(QStringLiteral("Finish cleanup")), 3);

    core::cleanup_files_cache(folder + QStringLiteral("/not-a-folder"), at(22min));
    EXPECT_EQ(logs.count(QStringLiteral("Start cleanup files cache")), 4);
    EXPECT_EQ(logs.count(QStringLiteral("Finish cleanup")), 4);
}

TEST(ServicesUtils, FolderRemovalKeepsWhatIsAsked)
{
    const QString folder = QString::fromStdString(test_support::make_temp_folder("settings"));
    for (const char* name : { "core.stg", "ui2.stg", "ims.stg", "kappel.stg" })
    {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(folder + QStringLiteral("/cache/deep"));

    const QString core_stg = folder + QStringLiteral("/core.stg");
    EXPECT_TRUE(core::describe_file(core_stg).startsWith(QStringLiteral("file info: %1, exists=1, size=0b, created=").arg(core_stg)));
    EXPECT_EQ(core::describe_file(folder + QStringLiteral("/none")), QStringLiteral("file info: %1/none, exists=0").arg(folder));

    EXPECT_TRUE(core::remove_folder_contents_except(folder, { QStringLiteral("core.stg"), QStringLiteral("ui2.stg") }));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{ QStringLiteral("core.stg"), QStringLiteral("ui2.stg") }));
    EXPECT_TRUE(core::remove_folder_contents_except(folder + QStringLiteral("/missing"), {})) << "nothing removed";
    EXPECT_TRUE(core::remove_folder(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
}
