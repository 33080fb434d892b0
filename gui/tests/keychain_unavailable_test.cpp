// Without a session bus the credential store is unavailable: the start continues without a key.
#include "gui/tests/log_capture.h"
#include "gui/utils/keychain_manager.h"
#include "gui/utils/launch/master_key.h"

#include <gtest/gtest.h>

TEST(CredentialStore, MissingSecretServiceReportsNoBackend)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    LogCapture log;
    bool handed = false;
    launch::initMasterKey(QStringLiteral("tessary.desktop"), [&handed](const QByteArray&) { handed = true; });
    EXPECT_FALSE(handed);
    EXPECT_TRUE(log.contains(QStringLiteral("read master key \"tessary.desktop\", res=\"no backend available\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("retrieve master key failed with error \"no backend available\"")));
}
