// The sticker store over HTTP: the user's sets with their entity tag ("not modified" when the
// client's tag is current), and the drawn sticker pictures at each size.

#include "testing/messenger_service/service.h"
#include "testing/messenger_service/stickers.h"
#include "testing/messenger_service/tests/http_client.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace messenger_service {
namespace {

using test::form;
using test::http_client;
using test::http_result;

fixture one_account()
{
    const QJsonObject root{{QStringLiteral("accounts"),
                            QJsonArray{QJsonObject{{QStringLiteral("aimId"), QStringLiteral("ann@tessary.test")},
                                                   {QStringLiteral("login"), QStringLiteral("ann")},
                                                   {QStringLiteral("friendly"), QStringLiteral("Ann")},
                                                   {QStringLiteral("password"), password_hash::make("ann-pw", 10).to_json()}}}}};
    return *fixture::parse(QJsonDocument(root).toJson(), nullptr);
}

class StickerStore : public ::testing::Test {
protected:
    StickerStore() : svc(one_account(), plain_settings()) {}

    static service_settings plain_settings()
    {
        service_settings s;
        return s;
    }

    void SetUp() override
    {
        ASSERT_NE(svc.start(), 0) << svc.error().toStdString();
        const auto wim = [this](const QString& method) { return QUrl(svc.base_url().toString() + "/api/v151/wim/" + method); };
        const QString token = client.post(wim("auth/clientLogin"), form({{"f", "json"}, {"devId", "test-key"}, {"s", "ann"}, {"pwd", "ann-pw"},
                                                                         {"tokenType", "longterm"}}),
                                          "application/x-www-form-urlencoded")
                                  .data()["token"].toObject()["a"].toString();
        aimsid = client.post(wim("aim/startSession"), form({{"f", "json"}, {"k", "test-key"}, {"a", token},
                                                             {"ts", QString::number(QDateTime::currentSecsSinceEpoch())}}),
                             "application/x-www-form-urlencoded")
                     .data()["aimsid"].toString();
        ASSERT_FALSE(aimsid.isEmpty());
    }

    QUrl index_url(const QString& session) const
    {
        return QUrl(svc.base_url().toString() + "/api/v151/store/store/my?aimsid=" + QUrl::toPercentEncoding(session) + "&only_my=1");
    }

    QUrl picture_url(const QString& size, const QString& file, bool slash = false) const
    {
        return QUrl(svc.base_url().toString() + "/api/v151/files/preview/max/sticker_" + size + "/" + file + (slash ? "/" : ""));
    }

    service svc;
    http_client client;
    QString aimsid;
};

TEST_F(StickerStore, IndexListsTheDemoSetsAndAnswersNotModifiedForTheCurrentTag)
{
    EXPECT_EQ(client.get(index_url(QStringLiteral("no-such-session"))).http, 401);

    const http_result index = client.get(index_url(aimsid));
    ASSERT_EQ(index.http, 200);
    const QJsonObject root = index.json();
    EXPECT_EQ(root["status"].toObject()["code"].toInt(), 20000);
    const QJsonArray packs = root["result"].toObject()["sticker_packs"].toArray();
    ASSERT_EQ(packs.size(), 3);
    EXPECT_EQ(packs[0].toObject()["title"].toString(), QStringLiteral("Sky"));
    EXPECT_EQ(packs[2].toObject()["id"].toInt(), 1003);
    EXPECT_TRUE(packs[1].toObject()["is_added"].toBool());
    EXPECT_EQ(packs[1].toObject()["stickers"].toArray().size(), 3);
    EXPECT_EQ(root["result"].toObject()["emoji"].toObject()[QString::fromUtf8("\U0001F319")].toArray(),
              QJsonArray{QStringLiteral("0SkyMoon02")});

    const QByteArray tag = '"' + sticker_store::demo().etag() + '"';
    EXPECT_EQ(client.get(index_url(aimsid), {{"If-None-Match", tag}}).http, 304);
    EXPECT_EQ(client.get(index_url(aimsid), {{"If-None-Match", "\"other\""}}).http, 200);
}

TEST_F(StickerStore, PicturesAreDrawnAtTheSideOfTheirSizeTheSameEachTime)
{
    const struct {
        const char* size;
        int side;
    } sizes[] = {{"small", 64}, {"medium", 96}, {"large", 128}, {"xlarge", 192}, {"xxlarge", 256}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.size);
        const http_result first = client.get(picture_url(s.size, QStringLiteral("0GardenLeaf02")));
        ASSERT_EQ(first.http, 200);
        const QImage image = QImage::fromData(first.body, "PNG");
        EXPECT_EQ(image.size(), QSize(s.side, s.side));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corners are transparent";
        EXPECT_GT(image.pixelColor(s.side / 2, s.side / 2).alpha(), 0);
        EXPECT_EQ(client.get(picture_url(s.size, QStringLiteral("0GardenLeaf02"), true)).body, first.body);
    }
    EXPECT_EQ(client.get(picture_url(QStringLiteral("small"), QStringLiteral("0Unknown"))).http, 404);
    EXPECT_EQ(client.get(picture_url(QStringLiteral("huge"), QStringLiteral("0GardenLeaf02"))).http, 404);
    EXPECT_EQ(svc.sticker_requests().first(), QStringLiteral("small/0GardenLeaf02"));
    EXPECT_EQ(svc.sticker_requests().size(), 12);
}

}  // namespace
}  // namespace messenger_service
