#include "gui/utils/launch/master_key.h"

#include "gui/tests/log_capture.h"
#include "gui/utils/fake/fake_keychain_backend.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    class MasterKeyTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            auto fake = std::make_unique<Utils::FakeKeychainBackend>();
            store_ = fake.get();
            previous_ = KeychainManager::instance().setBackend(std::move(fake));
        }

        void TearDown() override { KeychainManager::instance().setBackend(std::move(previous_)); }

        std::optional<QByteArray> run(const QString& entry)
        {
            std::optional<QByteArray> handed;
            launch::initMasterKey(entry, [&handed](const QByteArray& key) { handed = key; });
            return handed;
        }

        Utils::FakeKeychainBackend* store_ = nullptr;
        std::unique_ptr<Utils::KeychainBackend> previous_;
        LogCapture log_;
    };
}

TEST_F(MasterKeyTest, FirstStartCreatesAndStoresA256ByteKey)
{
    const auto key = run(QStringLiteral("tessary.desktop"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 256);
    EXPECT_EQ(store_->entries.value(QStringLiteral("tessary.desktop")), *key);
    EXPECT_EQ(log_.messages(), (QStringList{
        QStringLiteral("read master key \"tessary.desktop\", res=\"entry not found\""),
        QStringLiteral("read master key \"corvex.desktop\", res=\"entry not found\""),
        QStringLiteral("write master key \"tessary.desktop\", res=\"ok\"")}));

    // Second start: one read, the same key, nothing written.
    log_.clear();
    store_->calls.clear();
    EXPECT_EQ(run(QStringLiteral("tessary.desktop")), key);
    EXPECT_EQ(store_->calls, QStringList{QStringLiteral("read tessary.desktop")});
    EXPECT_EQ(log_.messages(), QStringList{QStringLiteral("read master key \"tessary.desktop\", res=\"ok\"")});

    // Two fresh keys differ.
    store_->entries.clear();
    EXPECT_NE(run(QStringLiteral("tessary.desktop")), key);
}

TEST_F(MasterKeyTest, EarlierProductsKeyIsMovedByteForByte)
{
    const QByteArray old(256, '\x5a');
    store_->entries.insert(QStringLiteral("corvex.desktop"), old);
    EXPECT_EQ(run(QStringLiteral("tessary.desktop")), old);
    EXPECT_EQ(store_->entries.value(QStringLiteral("tessary.desktop")), old);
    EXPECT_FALSE(store_->entries.contains(QStringLiteral("corvex.desktop")));
    EXPECT_TRUE(log_.contains(QStringLiteral("erase old master key \"corvex.desktop\", res=\"ok\"")));
}

TEST_F(MasterKeyTest, FailuresLeaveTheHolderUnchangedAndNeverOverwriteAKey)
{
    struct Case
    {
        const char* name;
        QString entry;
        QMap<QString, int> readErrors, writeErrors, removeErrors;
        bool oldExists;
        QString critical;
    };
    const QString tessary = QStringLiteral("tessary.desktop");
    const QString corvex = QStringLiteral("corvex.desktop");
    const Case cases[] = {
        {"no credential store", tessary, {{tessary, 5}}, {}, {}, false, QStringLiteral("retrieve master key failed with error \"no backend available\"")},
        {"old entry unreadable", tessary, {{corvex, 4}}, {}, {}, true, QStringLiteral("retrieve master key failed with error \"access denied\"")},
        {"new key not writable", tessary, {}, {{tessary, 7}}, {}, false, QStringLiteral("retrieve master key failed with error \"unknown error\"")},
        {"moved key not writable", tessary, {}, {{tessary, 3}}, {}, true, QStringLiteral("write master key \"tessary.desktop\" failed with error \"access denied by user\"")},
        {"old entry not deletable", tessary, {}, {}, {{corvex, 2}}, true, QStringLiteral("retrieve master key failed with error \"couldn't delete entry\"")},
        {"old entry gone at deletion", tessary, {}, {}, {{corvex, 1}}, true, QStringLiteral("retrieve master key failed with error \"entry not found\"")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        store_->entries.clear();
        store_->readErrors = c.readErrors;
        store_->writeErrors = c.writeErrors;
        store_->removeErrors = c.removeErrors;
        const QByteArray old(256, '\x11');
        if (c.oldExists)
            store_->entries.insert(corvex, old);
        log_.clear();
        EXPECT_FALSE(run(c.entry));
        EXPECT_TRUE(log_.contains(c.critical)) << log_.messages().join(QLatin1Char('\n')).toStdString();
        // Whatever was stored under the new name is the old key or nothing: never a fresh one.
        if (store_->entries.contains(tessary))
        {
            EXPECT_EQ(store_->entries.value(tessary), old);
        }
    }
}

TEST_F(MasterKeyTest, OtherProductsNeverConsultTheEarlierEntry)
{
    store_->entries.insert(QStringLiteral("corvex.desktop"), QByteArray(256, 'x'));
    const auto key = run(QStringLiteral("other.desktop"));
    ASSERT_TRUE(key);
    EXPECT_NE(*key, QByteArray(256, 'x'));
    EXPECT_FALSE(store_->calls.contains(QStringLiteral("read corvex.desktop")));
}

TEST(KeychainErrorText, NamesEveryCode)
{
    // QtKeychain's values to the manager's codes; "not implemented" is a failure, not success.
    const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int error = 0; error <= 7; ++error)
        EXPECT_EQ(Utils::keychainResultCode(error), expected[error]) << error;
    EXPECT_EQ(Utils::keychainResultCode(42), 7);

    EXPECT_EQ(launch::keychainErrorText(5), QStringLiteral("no backend available"));
    EXPECT_EQ(launch::keychainErrorText(6), QStringLiteral("not implemented"));
    EXPECT_EQ(launch::keychainErrorText(42), QStringLiteral("unknown error code (42)"));
}

// The test binary's getrandom stands in for the kernel's while a test asks it to, so the source of
// a new key shows: its bytes must be exactly what the system generator returned.
namespace
{
    bool fakeSystemRandom = false;
    int systemRandomCalls = 0;
}

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags)
{
    if (!fakeSystemRandom)
        return ::syscall(SYS_getrandom, buffer, length, flags);
    ++systemRandomCalls;
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(0xa5 ^ i);
    return static_cast<ssize_t>(length);
}

TEST_F(MasterKeyTest, NewKeyComesFromTheSystemsCryptographicGenerator)
{
    QByteArray expected(256, Qt::Uninitialized);
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = char(0xa5 ^ i);

    fakeSystemRandom = true;
    systemRandomCalls = 0;
    const auto key = run(QStringLiteral("tessary.desktop"));
    fakeSystemRandom = false;

    ASSERT_TRUE(key);
    EXPECT_GE(systemRandomCalls, 1);
    EXPECT_EQ(*key, expected);
    EXPECT_EQ(store_->entries.value(QStringLiteral("tessary.desktop")), expected);
}
