// Proxy settings: the system's proxy text, bypass entries, the choice per request, the stored
// record, the one-time proxy file and the switch to the system proxy.

#include "core/core_settings.h"
#include "core/proxy/proxy_settings.h"
#include "core/tools/binary_stream.h"
#include "core/tools/storage_key.h"
#include "testing/tls/test_ca.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <cstdlib>

using core::proxy_settings;

TEST(proxy_settings, system_proxy_server_entries)
{
    struct
    {
        const char* entry;
        bool usable;
        const char* server;
        int port;
    } cases[] = {
        {"http=proxy1:8080", true, "proxy1", 8080},
        {"https=proxy2:8443", true, "proxy2", 8443},
        {"  proxy3:3128 trailing", true, "proxy3", 3128},
        {"http://proxy4:81", true, "proxy4", 81},
        {"proxy5", true, "proxy5", -1},
        {"proxy6:abc", true, "proxy6", -1},
        {"socks=socks1:1080", false, "", -1},
        {"ftp=ftp1:21", false, "", -1},
        {"   ", false, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        proxy_settings s;
        EXPECT_EQ(s.parse_proxy_server_entry(QString::fromLatin1(c.entry)), c.usable);
        EXPECT_EQ(s.server, QString::fromLatin1(c.server));
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.use_proxy, c.usable);
        EXPECT_EQ(s.proxy_type, c.usable ? 0 : -1);
    }
}

TEST(proxy_settings, bypass_entries_and_the_choice_per_request)
{
    proxy_settings s;
    for (const char* entry : {"<local>", "10.*", "localhost", "intranet.example.com", "*.corp.example", "300.1.1.1", "192.168.1.1", "10.01.1.1", "172.16", ""})
        s.add_bypass_entry(QString::fromLatin1(entry));
    EXPECT_EQ(s.bypass_hosts, QStringList({"intranet.example.com"}));
    EXPECT_EQ(s.bypass_suffixes, QStringList({".corp.example"}));
    EXPECT_EQ(s.bypass_addresses, QStringList({"192.168.1.1"}));
    EXPECT_EQ(s.bypass_prefixes, QStringList({"<local>", "10.*", "localhost", "172.16"}));

    EXPECT_FALSE(s.uses_proxy("https://intranet.example.com/x", "")); // use_proxy is clear
    s.use_proxy = true;
    struct
    {
        const char* url;
        const char* address;
        bool proxied;
    } cases[] = {
        {"https://intranet.example.com/path", "", false},
        {"https://user:pw@intranet.example.com:8443/", "", false},
        {"https://other.example.com/", "", true},
        {"https://mail.corp.example/", "", false},
        {"https://host/", "192.168.1.1", false},
        {"https://host/", "172.16.0.5", false},
        {"https://host/", "10.1.2.3", true}, // "10.*" keeps its asterisk and matches nothing
        {"https://localhost/", "127.0.0.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(s.uses_proxy(c.url, c.address), c.proxied);
    }
}

TEST(proxy_settings, environment_gives_the_system_proxy)
{
    ::setenv("http_proxy", "http://alice:s3cret@proxy.example:3128", 1);
    ::setenv("https_proxy", "http://other.example:8443", 1);
    ::setenv("no_proxy", "localhost,*.internal.example", 1);
    const auto system = core::proxy_settings_manager::read_system_proxy();
    ::unsetenv("http_proxy");
    ::unsetenv("https_proxy");
    ::unsetenv("no_proxy");
    EXPECT_TRUE(system.is_system);
    EXPECT_TRUE(system.use_proxy);
    EXPECT_EQ(system.server, QStringLiteral("proxy.example")); // the first usable entry
    EXPECT_EQ(system.port, 3128);
    EXPECT_TRUE(system.need_auth);
    EXPECT_EQ(system.username, QStringLiteral("alice"));
    EXPECT_EQ(system.bypass_suffixes, QStringList({".internal.example"}));
    EXPECT_EQ(system.to_string(), QStringLiteral("alice:****@proxy.example:3128; ignore list: [ *.internal.example localhost ]"));
    EXPECT_FALSE(system.to_string().contains(QStringLiteral("s3cret")));

    const auto none = core::proxy_settings_manager::read_system_proxy();
    EXPECT_FALSE(none.use_proxy);
    EXPECT_TRUE(none.to_string().isEmpty());
}

TEST(proxy_settings, stored_record_round_trip)
{
    proxy_settings s;
    s.proxy_type = 5;
    s.server = QStringLiteral("socks.example");
    s.port = 1080;
    s.username = QStringLiteral("bob");
    s.password = QStringLiteral("pw");
    s.need_auth = true;
    s.auth_type = 1;
    s.use_sys_proxy = false;
    s.bypass_hosts = {QStringLiteral("not.stored.example")};
    core::tools::binary_stream bytes;
    s.serialize(bytes);

    proxy_settings back;
    ASSERT_TRUE(back.unserialize(bytes));
    EXPECT_EQ(back.proxy_type, 5);
    EXPECT_EQ(back.server, s.server);
    EXPECT_EQ(back.port, 1080);
    EXPECT_EQ(back.username, s.username);
    EXPECT_EQ(back.password, s.password);
    EXPECT_TRUE(back.need_auth);
    EXPECT_EQ(back.auth_type, 1);
    EXPECT_FALSE(back.use_sys_proxy);
    EXPECT_TRUE(back.use_proxy); // a stored proxy is used again
    EXPECT_TRUE(back.bypass_hosts.isEmpty());

    core::tools::binary_stream garbage;
    garbage.write(std::string("\x01\x00\x00\x00\x02\x00\x00\x00ab", 10));
    proxy_settings untouched;
    untouched.server = QStringLiteral("kept");
    EXPECT_FALSE(untouched.unserialize(garbage));
    EXPECT_EQ(untouched.server, QStringLiteral("kept"));
}

namespace
{
    struct manager_fixture
    {
        manager_fixture()
            : folder(QString::fromStdString(test_support::make_temp_folder("proxy")))
            , settings(QFileInfo(folder + "/core.stg"))
        {
        }

        void write_ini(const QString& text)
        {
            QFile f(ini());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        }

        QString ini() const { return folder + "/proxy.ini"; }

        QString folder;
        core::core_settings settings;
    };
}

TEST(proxy_settings_manager, proxy_file_is_imported_once)
{
    struct
    {
        const char* text;
        bool imported;
        int type;
        bool use_sys_proxy;
    } cases[] = {
        {"proxy_type=auto\nuse_system=true\n", true, -1, true},
        {"", true, -1, false},
        {"proxy_type=HTTP\nhost=proxy.example\nport=3128\nneed_auth=1\nusername=u\npassword=p\nauth_type=ntlm\n", true, 0, false},
        {"proxy_type=ftp\n", false, -1, true},
        {"proxy_type=http\nneed_auth=true\nauth_type=kerberos\n", false, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        manager_fixture f;
        f.write_ini(QString::fromLatin1(c.text));
        core::proxy_settings_manager manager(f.settings, f.ini());
        EXPECT_EQ(QFile::exists(f.ini()), !c.imported); // a refused file stays for the next start
        const auto stored = f.settings.get_user_proxy_settings();
        EXPECT_EQ(stored.proxy_type, c.type);
        EXPECT_EQ(stored.use_sys_proxy, c.use_sys_proxy);
        if (c.type == 0) {
            EXPECT_EQ(stored.server, QStringLiteral("proxy.example"));
            EXPECT_EQ(stored.auth_type, 3);
            EXPECT_EQ(manager.get_current_settings().server, QStringLiteral("proxy.example"));
        }
    }
}

TEST(proxy_settings_manager, switch_to_the_system_proxy_happens_once_from_automatic_mode)
{
    manager_fixture f;
    core::proxy_settings_manager manager(f.settings, f.ini());
    EXPECT_FALSE(manager.get_current_settings().is_system); // automatic: direct
    EXPECT_TRUE(manager.try_use_system_proxy());
    EXPECT_TRUE(manager.get_current_settings().is_system);
    EXPECT_FALSE(manager.try_use_system_proxy());

    proxy_settings user;
    user.proxy_type = 0;
    user.use_proxy = true;
    user.server = QStringLiteral("user.proxy");
    manager.set_user_settings(user);
    EXPECT_EQ(manager.get_current_settings().server, QStringLiteral("user.proxy"));
    EXPECT_FALSE(manager.try_use_system_proxy()); // the user's own proxy stays

    proxy_settings automatic;
    automatic.use_sys_proxy = false;
    manager.set_user_settings(automatic);
    EXPECT_FALSE(manager.get_current_settings().use_proxy);
    EXPECT_FALSE(manager.try_use_system_proxy()); // the automatic record forbids it

    // The user's choice survives a restart.
    core::core_settings reread(QFileInfo(f.folder + "/core.stg"));
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.get_user_proxy_settings().proxy_type, -1);
    EXPECT_FALSE(reread.get_user_proxy_settings().use_sys_proxy);
}

TEST(proxy_settings_manager, the_proxy_password_is_stored_only_under_the_storage_key)
{
    proxy_settings user;
    user.proxy_type = 0;
    user.use_proxy = true;
    user.server = QStringLiteral("user.proxy");
    user.port = 3128;
    user.need_auth = true;
    user.username = QStringLiteral("bob");
    user.password = QStringLiteral("s3cret-Proxy-Word");
    const QByteArray secret = user.password.toUtf8();
    const auto file_bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // Without a key the password stays in memory for this run but never reaches the file: the
    // user is asked for it again after a restart; the rest of the record is kept.
    core::tools::set_master_key(std::string());
    {
        manager_fixture f;
        core::proxy_settings_manager manager(f.settings, f.ini());
        manager.set_user_settings(user);
        EXPECT_EQ(manager.get_current_settings().password, user.password);
        EXPECT_EQ(f.settings.get_user_proxy_settings().password, user.password);
        const QByteArray stored = file_bytes(f.folder + "/core.stg");
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_FALSE(stored.contains(secret));
        EXPECT_FALSE(stored.contains(QByteArray(reinterpret_cast<const char*>(user.password.utf16()), user.password.size() * 2)));

        core::core_settings reread(QFileInfo(f.folder + "/core.stg"));
        ASSERT_TRUE(reread.load());
        const auto back = reread.get_user_proxy_settings();
        EXPECT_EQ(back.server, user.server);
        EXPECT_EQ(back.username, user.username);
        EXPECT_TRUE(back.need_auth);
        EXPECT_TRUE(back.password.isEmpty());
    }

    // With a key the file is encrypted and the password comes back.
    core::tools::set_master_key(std::string(32, 'k'));
    {
        manager_fixture f;
        core::proxy_settings_manager manager(f.settings, f.ini());
        manager.set_user_settings(user);
        EXPECT_FALSE(file_bytes(f.folder + "/core.stg").contains(secret));
        core::core_settings reread(QFileInfo(f.folder + "/core.stg"));
        ASSERT_TRUE(reread.load());
        EXPECT_EQ(reread.get_user_proxy_settings().password, user.password);
    }
    core::tools::set_master_key(std::string());
}
