// Runs against the real Secret Service of a private session bus with a throwaway keyring.
#include "gui/utils/keychain_manager.h"
#include "gui/utils/launch/master_key.h"

#include <gtest/gtest.h>

#include <optional>

TEST(CredentialStore, MasterKeyIsCreatedOnceAndReadBack)
{
    auto& keychain = KeychainManager::instance();
    const QString entry = QStringLiteral("tessary-test.desktop");

    QByteArray out("stale");
    ASSERT_EQ(keychain.readSync(entry, out), 1);
    EXPECT_TRUE(out.isEmpty());

    std::optional<QByteArray> first, second;
    launch::initMasterKey(entry, [&first](const QByteArray& key) { first = key; });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 256);
    launch::initMasterKey(entry, [&second](const QByteArray& key) { second = key; });
    EXPECT_EQ(second, first);

    EXPECT_EQ(keychain.removeSync(entry), 0);
    EXPECT_EQ(keychain.readSync(entry, out), 1);
}
