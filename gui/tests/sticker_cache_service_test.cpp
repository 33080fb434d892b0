// The GUI's sticker cache against the real core and the local messenger service: the meta
// request fills the cache with the user's sets and their icons, and a sticker's picture arrives
// at the asked size and is held under its file-sharing id.

#include "common/files/product_folders.h"
#include "core/core_dispatcher.h"
#include "core/tests/wim_request_support.h"
#include "gui/cache/stickers/stickers.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"
#include "testing/messenger_service/fixture.h"
#include "testing/messenger_service/service.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace
{
    class sticker_cache_service : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            wim_testing::environment();
            // Every test starts without stored stickers, whatever ran before it.
            const QDir data(Utils::getProductDataPath());
            for (const auto& account : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                QDir(data.filePath(account) + QStringLiteral("/stickers")).removeRecursively();
            service_ = std::make_unique<messenger_service::service>(messenger_service::fixture::demo(), settings());
            const quint16 port = service_->start();
            ASSERT_NE(port, 0) << service_->error().toStdString();

            // The core sets up its hosts as it starts: the service's host goes in after that.
            core::icore_interface* core = nullptr;
            ASSERT_TRUE(core::get_core_instance(&core));
            Ui::createDispatcher(core);
            QSignalSpy logins(Ui::GetDispatcher(), &Ui::core_dispatcher::coreLogins);
            ASSERT_TRUE(logins.wait(20000));
            wim_testing::set_service_host("localhost:" + std::to_string(port));

            QSignalSpy signedIn(Ui::GetDispatcher(), &Ui::core_dispatcher::loginComplete);
            Ui::gui_coll_helper coll(Ui::GetDispatcher()->createCollection(), true);
            coll.set_value_as_qstring("login", QStringLiteral("alice"));
            coll.set_value_as_qstring("password", QStringLiteral("alice-demo"));
            coll.set_value_as_bool("save_auth_data", false);
            Ui::GetDispatcher()->postMessageToCore("login_by_password", coll.get());
            ASSERT_TRUE(signedIn.wait(20000));
        }

        void TearDown() override
        {
            Ui::Stickers::resetCache();
            Ui::destroyDispatcher();
            service_.reset();
            wim_testing::clear_service_hosts();
        }

        static messenger_service::service_settings settings()
        {
            const auto& env = wim_testing::environment();
            messenger_service::service_settings s;
            s.certificate = QSslCertificate(QByteArray::fromStdString(env.server_cert.cert_pem));
            s.private_key = QSslKey(QByteArray::fromStdString(env.server_cert.key_pem), QSsl::Ec);
            s.fetch_timeout_s = 5;
            return s;
        }

        std::unique_ptr<messenger_service::service> service_;
    };
}

TEST_F(sticker_cache_service, the_meta_request_fills_the_cache_with_the_sets_and_their_icons)
{
    auto* cache = Ui::Stickers::getCache();
    QSignalSpy stickers(Ui::GetDispatcher(), &Ui::core_dispatcher::onStickers);
    QSignalSpy icons(cache, &Ui::Stickers::Cache::setIconUpdated);
    cache->requestStickersMeta();
    ASSERT_TRUE(stickers.wait(20000));

    EXPECT_EQ(Ui::Stickers::getSetsOrder(), (std::vector<int>{ 1001, 1002, 1003 }));
    EXPECT_EQ(Ui::Stickers::getSetName(1002), QStringLiteral("Garden"));
    EXPECT_EQ(Ui::Stickers::getSetStickersCount(1003), 3);
    const Utils::FileSharingId moon{ QStringLiteral("0SkyMoon02"), std::nullopt };
    EXPECT_EQ(Ui::Stickers::getStickerPosInSet(1001, moon), 1);
    const auto sticker = Ui::Stickers::getSticker(moon);
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->kind(), 0);
    EXPECT_EQ(sticker->getEmojis(), std::vector<QString>{ QStringLiteral("\U0001F319") });
    EXPECT_EQ(Ui::Stickers::findSetByStickerFsId(moon), Ui::Stickers::getSet(1001));

    // Every set's small icon arrives as a picture.
    QTRY_COMPARE_WITH_TIMEOUT(icons.count(), 3, 20000);
    for (int setId : { 1001, 1002, 1003 })
        EXPECT_EQ(Ui::Stickers::stickerDataPixmap(&Ui::Stickers::getSetIcon(setId)).size(), QSize(64, 64)) << setId;
}

TEST_F(sticker_cache_service, a_picture_arrives_at_the_asked_size_and_is_held_by_file_id)
{
    auto* cache = Ui::Stickers::getCache();
    QSignalSpy updated(cache, &Ui::Stickers::Cache::stickerUpdated);
    const Utils::FileSharingId star{ QStringLiteral("0SkyStar03"), std::nullopt };

    EXPECT_TRUE(Ui::Stickers::getStickerData(star, 3).isEmpty());
    const auto sticker = Ui::Stickers::getSticker(star);
    ASSERT_TRUE(sticker);
    EXPECT_TRUE(sticker->isPending(3));

    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, 20000);
    EXPECT_EQ(updated.front().at(0).toInt(), 0);
    EXPECT_EQ(updated.front().at(1).value<Utils::FileSharingId>(), star);
    EXPECT_TRUE(sticker->hasData(3));
    EXPECT_FALSE(sticker->isPending(3));
    EXPECT_EQ(Ui::Stickers::stickerDataPixmap(&Ui::Stickers::getStickerData(star, 3)).size(), QSize(128, 128));
    // A smaller size is asked for, and meanwhile the held picture stands in.
    EXPECT_EQ(Ui::Stickers::stickerDataPixmap(&Ui::Stickers::getStickerData(star, 1)).size(), QSize(128, 128));
    EXPECT_TRUE(sticker->isPending(1));
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 2, 20000);
    EXPECT_EQ(Ui::Stickers::stickerDataPixmap(&Ui::Stickers::getStickerData(star, 1)).size(), QSize(64, 64));
    EXPECT_EQ(service_->sticker_requests(), (QStringList{ QStringLiteral("large/0SkyStar03"), QStringLiteral("small/0SkyStar03") }));

    // A sticker the store lacks is marked failed and asked for no more.
    const Utils::FileSharingId missing{ QStringLiteral("0Missing"), std::nullopt };
    Ui::Stickers::getStickerData(missing, 2);
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 3, 20000);
    EXPECT_NE(updated.back().at(0).toInt(), 0);
    EXPECT_TRUE(Ui::Stickers::getSticker(missing)->isFailed());
}
