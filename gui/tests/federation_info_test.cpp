// The federation marks: kept in their JSON file and there again after a restart, written once a
// second after a burst of changes, read back with every mark announced, and emptied at sign-out.

#include "gui/cache/federation_info.h"
#include "gui/tests/dispatcher_fixture.h"
#include "gui/tests/log_capture.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace
{
    QString path() { return Ui::core_dispatcher::getFederationInfoPath(); }

    QByteArray fileBytes()
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList storedIds()
    {
        QStringList ids;
        for (const auto& id : QJsonDocument::fromJson(fileBytes()).object().value(QStringLiteral("federatedContacts")).toArray())
            ids << id.toString();
        ids.sort();
        return ids;
    }

    class FederationInfoTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            QFile::remove(path());
            DispatcherFixture::SetUp();
        }
        void TearDown() override
        {
            DispatcherFixture::TearDown();
            QFile::remove(path());
        }
        FederationInfoContainer* info() { return dispatcher_->getFederationInfo(); }
    };
}

TEST_F(FederationInfoTest, KeptInItsFileAcrossARestart)
{
    info()->setFederation(QStringLiteral("a@fed"), true);
    info()->setFederation(QStringLiteral("chat@fed"), true);
    const QStringList both{ QStringLiteral("a@fed"), QStringLiteral("chat@fed") };
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedIds() == both; }, 5000)) << fileBytes().constData();
    EXPECT_TRUE(fileBytes().contains("\n        \"")) << "indented, one line per id: " << fileBytes().constData();

    // The program starts again: the marks are there before the core sends anything.
    Ui::destroyDispatcher();
    core_->add_ref();  // the new dispatcher takes one of its own
    Ui::createDispatcher(core_);
    dispatcher_ = Ui::GetDispatcher();
    EXPECT_TRUE(info()->contains(QStringLiteral("a@fed")));
    EXPECT_TRUE(info()->contains(QStringLiteral("chat@fed")));
    EXPECT_FALSE(info()->contains(QStringLiteral("b@x")));
}

TEST_F(FederationInfoTest, ABurstOfChangesIsWrittenOnce)
{
    LogCapture logs;
    QSignalSpy changes(info(), &FederationInfoContainer::federationChanged);
    info()->setFederation(QStringLiteral("id0@fed"), true);
    info()->setFederation(QStringLiteral("id0@fed"), true);
    EXPECT_EQ(changes.size(), 1) << "an id already federated announces nothing";
    for (int i = 1; i < 10; ++i)
        info()->setFederation(QStringLiteral("id%1@fed").arg(i), true);
    info()->setFederation(QStringLiteral("id9@fed"), false);

    const auto writes = [&] { return logs.messages().filter(QStringLiteral("saved [")).size(); };
    EXPECT_EQ(writes(), 0) << "nothing is written at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes() > 0; }, 5000));
    EXPECT_EQ(storedIds().size(), 9);
    auto* timer = info()->findChild<QTimer*>(QStringLiteral("federationSaveTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive()) << "no second write is due";
    deliver();
    EXPECT_EQ(writes(), 1);
}

TEST_F(FederationInfoTest, ReadingTheFile)
{
    struct
    {
        const char* name;
        QByteArray content;
        QStringList after;        // the set after the load
        QStringList announced;    // "id=flag" in order, old ids first
        QString warning;          // %1 stands for the path
    } cases[] = {
        { "two ids", R"({"federatedContacts": ["x@fed", "y@fed"], "other": 1})", { "x@fed", "y@fed" }, { "old@fed=0", "x@fed=1", "y@fed=1" }, {} },
        { "empty list", R"({"federatedContacts": []})", {}, { "old@fed=0" }, {} },
        { "no list", R"({"something": ["x@fed"]})", {}, { "old@fed=0" }, {} },
        { "array root", R"(["x@fed"])", { "old@fed" }, {}, QStringLiteral("ignoring invalid root object in [%1]") },
        { "broken", R"({"federatedContacts": [)", { "old@fed" }, {}, QStringLiteral("unable to parse [%1] with error 3 at 23") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        info()->clear();
        info()->setFederation(QStringLiteral("old@fed"), true);
        {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        LogCapture logs;
        QStringList announced;
        const auto connection = QObject::connect(info(), &FederationInfoContainer::federationChanged, [&](const QString& id, bool flag) {
            announced << id + QLatin1Char('=') + QString::number(flag);
        });
        info()->load();
        QObject::disconnect(connection);

        QStringList after;
        for (const auto& id : { "old@fed", "x@fed", "y@fed" })
            if (info()->contains(QString::fromLatin1(id)))
                after << QString::fromLatin1(id);
        EXPECT_EQ(after, c.after);
        announced.sort();
        auto expected = c.announced;
        expected.sort();
        EXPECT_EQ(announced, expected);
        if (!c.warning.isEmpty())
        {
            EXPECT_TRUE(logs.contains(c.warning.arg(path()))) << logs.messages().join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(FederationInfoTest, TheCoreTellsWhenAChatBecomesFederated)
{
    send("chats/federation_changed", 0, [](core::coll_helper& c) {
        c.set_value_as_string("aimId", "team@chat.sendrik");
        c.set_value_as_bool("isFederation", true);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return info()->contains(QStringLiteral("team@chat.sendrik")); }, 5000));
    send("chats/federation_changed", 0, [](core::coll_helper& c) {
        c.set_value_as_string("aimId", "team@chat.sendrik");
        c.set_value_as_bool("isFederation", false);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !info()->contains(QStringLiteral("team@chat.sendrik")); }, 5000));
}

TEST_F(FederationInfoTest, SignOutEmptiesTheFile)
{
    info()->setFederation(QStringLiteral("a@fed"), true);
    QSignalSpy changes(info(), &FederationInfoContainer::federationChanged);
    sendNull("session_finished", 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 1; }, 5000));
    EXPECT_EQ(changes.at(0).at(0).toString(), QStringLiteral("a@fed"));
    EXPECT_FALSE(changes.at(0).at(1).toBool());
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes()).object(), QJsonObject({ { QStringLiteral("federatedContacts"), QJsonArray() } }));
}
