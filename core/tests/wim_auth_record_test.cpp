// The stored authorisation record and the long-poll continuation: their files, the encryption
// of the record, what a record needs to load, and the masked session id of the saved address.

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "core/tests/test_support.h"
#include "core/tools/binary_stream.h"
#include "core/tools/storage_key.h"
#include "core/tools/tlv.h"
#include "core/wim/auth_parameters.h"
#include "testing/tls/test_ca.h"

using namespace core::wim;
using core::tools::binary_stream;
using core::tools::tlv;
using core::tools::tlvpack;

namespace
{
    // A record file whose inner pack holds the given records.
    binary_stream record_file(const std::vector<std::pair<uint32_t, std::string>>& records)
    {
        tlvpack inner;
        for (const auto& [type, bytes] : records)
        {
            binary_stream value;
            value.write(std::string_view(bytes));
            inner.push_child(tlv(type, value));
        }
        tlv outer_record;
        outer_record.set_type(0);
        outer_record.set_value(inner);
        tlvpack outer;
        outer.push_child(std::move(outer_record));
        binary_stream out;
        outer.serialize(out);
        return out;
    }

    std::string int64_bytes(int64_t v)
    {
        return std::string(reinterpret_cast<const char*>(&v), sizeof(v));
    }

    auth_parameters full_record()
    {
        auth_parameters record;
        record.aimid = QStringLiteral("ann@tessary.test");
        record.a_token = QStringLiteral("secret-a-token");
        record.dev_id = QStringLiteral("ao1mAegmj4_7xQOy");
        record.aimsid = QStringLiteral("001.2.3:ann@tessary.test");
        record.tenant_id = QStringLiteral("tenant");
        record.expired_in = 2592000;
        record.time_offset = -42;
        record.time_offset_local = 3558;
        record.session_version = QStringLiteral("1.2.3.4");
        record.session_language = QStringLiteral("en");
        record.extra_text = QStringLiteral("extra");
        record.extra_number = 7;
        record.plexa_access_token = QStringLiteral("plexa-access");
        record.plexa_refresh_token = QStringLiteral("plexa-refresh");
        record.access_token = QStringLiteral("messenger-access");
        record.password = QStringLiteral("kept in memory only");
        return record;
    }

    class wim_auth_record_test : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder_ = QString::fromStdString(test_support::make_temp_folder("auth"));
            core::tools::set_master_key("master key of the test");
        }

        std::wstring path(const char* name) const { return (folder_ + QLatin1Char('/') + QLatin1String(name)).toStdWString(); }

        QString folder_;
    };
}

TEST_F(wim_auth_record_test, record_is_stored_encrypted_and_reads_back)
{
    const auto record = full_record();
    ASSERT_TRUE(save_auth_parameters(path("value.au"), record));

    QFile file(folder_ + QStringLiteral("/value.au"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray on_disk = file.readAll();
    EXPECT_FALSE(on_disk.isEmpty());
    for (const char* secret : { "secret-a-token", "plexa-access", "001.2.3", "ann@tessary.test" })
        EXPECT_FALSE(on_disk.contains(secret)) << secret;
    EXPECT_FALSE(on_disk.contains("kept in memory only"));

    auth_parameters loaded;
    ASSERT_TRUE(load_auth_parameters(path("value.au"), true, loaded));
    EXPECT_EQ(loaded.aimid, record.aimid);
    EXPECT_EQ(loaded.a_token, record.a_token);
    EXPECT_EQ(loaded.dev_id, record.dev_id);
    EXPECT_EQ(loaded.aimsid, record.aimsid);
    EXPECT_EQ(loaded.tenant_id, record.tenant_id);
    EXPECT_EQ(loaded.expired_in, record.expired_in);
    EXPECT_EQ(loaded.time_offset, record.time_offset);
    EXPECT_EQ(loaded.time_offset_local, record.time_offset_local);
    EXPECT_EQ(loaded.session_version, record.session_version);
    EXPECT_EQ(loaded.session_language, record.session_language);
    EXPECT_EQ(loaded.extra_text, record.extra_text);
    EXPECT_EQ(loaded.extra_number, 7);
    EXPECT_EQ(loaded.plexa_access_token, record.plexa_access_token);
    EXPECT_EQ(loaded.plexa_refresh_token, record.plexa_refresh_token);
    EXPECT_EQ(loaded.access_token, record.access_token);
    EXPECT_FALSE(loaded.refresh_token.has_value());
    EXPECT_FALSE(loaded.plexa_login.has_value());
    EXPECT_TRUE(loaded.password.isEmpty());

    // Another key reads nothing; without a key nothing is written at all.
    core::tools::set_master_key("another key");
    auth_parameters stranger;
    EXPECT_FALSE(load_auth_parameters(path("value.au"), true, stranger));
    EXPECT_TRUE(stranger.a_token.isEmpty());
    core::tools::set_master_key(std::string());
    EXPECT_FALSE(save_auth_parameters(path("plain.au"), record));
    EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("/plain.au")));
}

TEST_F(wim_auth_record_test, what_a_record_needs_to_load)
{
    const std::string dev = "dev";
    const auto t8 = int64_bytes(8);
    struct
    {
        const char* name;
        std::vector<std::pair<uint32_t, std::string>> records;
        bool messenger_enabled;
        bool loads;
    } cases[] = {
        { "authentication-service tokens only, messenger off", { { 4, dev }, { 7, t8 }, { 8, t8 }, { 16, "p" }, { 17, "r" } }, false, true },
        { "the same with the messenger on", { { 4, dev }, { 7, t8 }, { 8, t8 }, { 16, "p" }, { 17, "r" } }, true, false },
        { "no session id, messenger on", { { 1, "u" }, { 2, "a" }, { 4, dev }, { 7, t8 }, { 8, t8 } }, true, false },
        { "complete classic record", { { 1, "u" }, { 2, "a" }, { 4, dev }, { 5, "s" }, { 7, t8 }, { 8, t8 } }, true, true },
        { "messenger tokens", { { 1, "u" }, { 4, dev }, { 5, "s" }, { 7, t8 }, { 8, t8 }, { 20, "m" }, { 21, "n" } }, true, true },
        { "only one authentication-service token", { { 4, dev }, { 7, t8 }, { 8, t8 }, { 16, "p" } }, false, false },
        { "no device id", { { 1, "u" }, { 2, "a" }, { 5, "s" }, { 7, t8 }, { 8, t8 } }, true, false },
        { "no time offset", { { 1, "u" }, { 2, "a" }, { 4, dev }, { 5, "s" }, { 7, t8 } }, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto file = record_file(c.records);
        auth_parameters record;
        record.aimid = QStringLiteral("before");
        EXPECT_EQ(record.unserialize(file, c.messenger_enabled), c.loads);
        if (!c.loads)
        {
            EXPECT_EQ(record.aimid, QStringLiteral("before"));
        }
    }

    // A number shorter than its size reads as 0.
    auto short_offset = record_file({ { 2, "a" }, { 4, dev }, { 7, t8 }, { 8, "\x05" } });
    auth_parameters record;
    record.time_offset = 99;
    ASSERT_TRUE(record.unserialize(short_offset, false));
    EXPECT_EQ(record.time_offset, 0);

    // Not a record file at all.
    binary_stream junk;
    junk.write(std::string_view("\x01\x00\x00\x00\xff\xff\x00\x00", 8));
    EXPECT_FALSE(auth_parameters().unserialize(junk, false));
    binary_stream empty;
    EXPECT_FALSE(auth_parameters().unserialize(empty, false));
}

TEST_F(wim_auth_record_test, cleared_record_and_validity)
{
    auto record = full_record();
    record.login = QStringLiteral("ann");
    record.refresh_token = QStringLiteral("r");
    EXPECT_TRUE(record.is_valid());
    EXPECT_TRUE(record.has_a_token());
    EXPECT_TRUE(record.has_plexa_tokens());
    EXPECT_TRUE(record.has_access_tokens());

    record.clear();
    EXPECT_TRUE(record.aimid.isEmpty());
    EXPECT_TRUE(record.dev_id.isEmpty());
    EXPECT_FALSE(record.access_token.has_value());
    EXPECT_EQ(record.extra_number, -1);
    EXPECT_EQ(record.session_language, QStringLiteral("en"));
    EXPECT_EQ(record.time_offset, -42);
    // The kept password and login still make a valid record; without them it is not.
    EXPECT_TRUE(record.is_valid());
    record.password.clear();
    EXPECT_FALSE(record.is_valid());

    auth_parameters agent;
    agent.agent_token = QStringLiteral("agent");
    agent.login = QStringLiteral("ann");
    agent.product_guid = QStringLiteral("guid");
    agent.dev_id.clear();
    EXPECT_TRUE(agent.can_login_by_agent_token());
    EXPECT_TRUE(agent.is_valid());
}

TEST_F(wim_auth_record_test, continuation_keeps_its_address_with_the_session_id_masked)
{
    fetch_parameters fetch;
    fetch.fetch_url = QStringLiteral("https://h/api/v151/wim/fetchEvents?aimsid=001.123.456%3Aann%40t&seqNum=5");
    fetch.last_fetch_time = 1700000000;
    ASSERT_TRUE(save_fetch_parameters(path("fetch"), fetch));

    QFile file(folder_ + QStringLiteral("/fetch"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray on_disk = file.readAll();
    EXPECT_FALSE(on_disk.contains("456"));
    EXPECT_TRUE(on_disk.contains("aimsid=001.123.***%3Aann%40t&seqNum=5")) << on_disk.toStdString();

    fetch_parameters loaded;
    ASSERT_TRUE(load_fetch_parameters(path("fetch"), QStringLiteral("002.9.9999999:ann"), loaded));
    EXPECT_EQ(loaded.fetch_url, QStringLiteral("https://h/api/v151/wim/fetchEvents?aimsid=002.9.9999999:ann&seqNum=5"));
    EXPECT_EQ(loaded.last_fetch_time, 1700000000);

    // An address without a session id is kept as it is; a file without the time does not load.
    fetch.fetch_url = QStringLiteral("https://h/fetch?x=1");
    binary_stream plain;
    fetch.serialize(plain);
    fetch_parameters other;
    ASSERT_TRUE(other.unserialize(plain, QStringLiteral("s")));
    EXPECT_EQ(other.fetch_url, fetch.fetch_url);

    auto no_time = record_file({ { 1, "https://h/fetch" } });
    EXPECT_FALSE(fetch_parameters().unserialize(no_time, QStringLiteral("s")));
}
