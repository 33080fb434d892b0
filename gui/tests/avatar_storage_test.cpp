#include "gui/tests/dispatcher_fixture.h"

#include "gui/cache/avatars/avatar_storage.h"
#include "gui/cache/emoji/emoji_db.h"
#include "gui/cache/friendly_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/history_control/page_base.h"
#include "gui/styles/theme_colors.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/default_avatar.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

#include <memory>

namespace
{
    class AvatarStorageTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            Logic::resetFriendlyContainer();
            deliver();
            storage_ = std::make_unique<Logic::AvatarStorage>();
            core_->posts.clear();
        }

        void TearDown() override
        {
            storage_.reset();
            Logic::resetFriendlyContainer();
            deliver();
            DispatcherFixture::TearDown();
        }

        struct Posted
        {
            std::string name;
            QString contact;
            int size = 0;
            bool force = false;
            int64_t seq = 0;
        };

        QList<Posted> avatarPosts() const
        {
            QList<Posted> result;
            for (const auto& post : core_->posts)
            {
                if (post.name != "avatars/get" && post.name != "avatars/show")
                    continue;
                core::coll_helper h(post.collection, false);
                result.push_back({post.name, h.get_value_as_qstring("contact"), h.get_value_as_int("size"), h.get_value_as_bool("force"), post.seq});
            }
            return result;
        }

        // An "avatars/get/result" as the core sends it; a null image sends no picture.
        void reply(int64_t seq, const QString& id, int size, bool result, const QImage& image)
        {
            send("avatars/get/result", seq, [&](core::coll_helper& h)
            {
                h.set_value_as_qstring("contact", id);
                h.set_value_as_int("size", size);
                h.set_value_as_bool("result", result);
                if (!image.isNull())
                {
                    QByteArray png;
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    image.save(&buffer, "PNG");
                    core::ibase_ptr<core::istream> stream(h->create_stream());
                    stream->write(reinterpret_cast<const uint8_t*>(png.constData()), png.size());
                    h.set_value_as_stream("avatar", stream.get());
                }
            });
            deliver();
        }

        QPixmap get(const QString& id, const QString& name, int size, bool force = false, Logic::AvatarRequestCallback cb = {})
        {
            bool isDefault = false;
            return storage_->get(id, name, size, isDefault, force, std::move(cb));
        }

        std::unique_ptr<Logic::AvatarStorage> storage_;
    };

    // A 200 x 100 picture: red, yellow, green and blue quarters from left to right.
    QImage wideImage()
    {
        QImage image(200, 100, QImage::Format_ARGB32);
        const QColor quarters[] = {Qt::red, Qt::yellow, Qt::green, Qt::blue};
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                image.setPixelColor(x, y, quarters[x / 50]);
        return image;
    }
}

TEST(AvatarKey, FormsKeysOfIdAndSize)
{
    EXPECT_EQ(Logic::avatarKey({}, 48), QStringLiteral("default/48"));
    EXPECT_EQ(Logic::avatarKey(QStringLiteral("ann@x"), 32), QStringLiteral("ann@x/32"));
}

TEST(DefaultAvatar, DrawsAtTheSizeAskedOrNothing)
{
    struct Case { const char* what; QString id; QString name; int size; bool null; };
    const Case cases[] = {
        {"zero size", QStringLiteral("a"), QStringLiteral("Ann"), 0, true},
        {"negative size", QStringLiteral("a"), QStringLiteral("Ann"), -5, true},
        {"named contact", QStringLiteral("a"), QStringLiteral("Ann"), 48, false},
        {"empty name draws the placeholder", QStringLiteral("a"), {}, 32, false},
        {"empty id and name", {}, {}, 32, false},
        {"huge name", QStringLiteral("a"), QString(100000, QLatin1Char('z')), 20, false},
        {"emoji name", QStringLiteral("a"), QString::fromUtf8("\xF0\x9F\x98\x80 smile"), 40, false},
    };
    for (const auto& c : cases)
    {
        const QPixmap p = Utils::getDefaultAvatar(c.id, c.name, c.size, false);
        EXPECT_EQ(p.isNull(), c.null) << c.what;
        if (!c.null)
        {
            EXPECT_EQ(p.size(), QSize(c.size, c.size)) << c.what;
        }
    }
    // A name beginning with an emoji shows the emoji's own colours.
    Emoji::buildTable();
    const QImage smiley = Utils::getDefaultAvatar(QString(), QString::fromUtf8("\xF0\x9F\x98\x80 x"), 64, false).toImage();
    const QImage letter = Utils::getDefaultAvatar(QString(), QStringLiteral("x"), 64, false).toImage();
    EXPECT_NE(smiley, letter);
    const QColor centre = smiley.pixelColor(32, 31);
    EXPECT_TRUE(centre.alpha() == 255 && centre.red() > 150 && centre.green() > 100 && centre.blue() < 120) << "the yellow face";

    // The same id gets the same picture; round copies keep the shorter side.
    EXPECT_EQ(Utils::getDefaultAvatar(QStringLiteral("a"), QStringLiteral("Ann"), 32, false).toImage(),
              Utils::getDefaultAvatar(QStringLiteral("a"), QStringLiteral("Ann"), 32, false).toImage());
    EXPECT_EQ(Utils::roundImage(QPixmap(40, 30), false, false).size(), QSize(30, 30));
    EXPECT_TRUE(Utils::roundImage(QPixmap(), false, false).isNull());
}

TEST(DefaultAvatar, InitialsOnTheThemesColours)
{
    Styling::setSystemDarkThemeReader([] { return false; });
    core::ibase_ptr<core::icollection> c(new core::collection());
    core::coll_helper h(c.get(), false);
    const QByteArray meta = Styling::getDefaultThemesMeta();
    ASSERT_FALSE(meta.isEmpty());
    core::ibase_ptr<core::istream> stream(h->create_stream());
    stream->write(reinterpret_cast<const uint8_t*>(meta.constData()), meta.size());
    h.set_value_as_stream("meta", stream.get());
    core::ibase_ptr<core::iarray> values(h->create_array());
    h.set_value_as_array("values", values.get());
    Styling::getThemesContainer().onThemesSettings(h);

    const QImage avatar = Utils::getDefaultAvatar(QStringLiteral("ann@x"), QStringLiteral("ann"), 64, false).toImage();
    const QColor corner = avatar.pixelColor(0, 0);
    EXPECT_EQ(corner.alpha(), 255);
    using Styling::StyleVariable;
    int nearest = 1000;
    for (int v = int(StyleVariable::SECONDARY_RAINBOW_WARNING); v <= int(StyleVariable::SECONDARY_RAINBOW_EMERALD); ++v)
    {
        const QColor theme = Styling::getColor(StyleVariable(v));
        nearest = std::min(nearest, std::abs(theme.red() - corner.red()) + std::abs(theme.green() - corner.green()) + std::abs(theme.blue() - corner.blue()));
    }
    EXPECT_LT(nearest, 60) << "the gradient starts at a theme colour";
    // The white initial "A" crosses the middle row.
    bool white = false;
    for (int x = 0; x < 64; ++x)
        white = white || avatar.pixelColor(x, 40) == QColor(Qt::white);
    EXPECT_TRUE(white);
}

TEST_F(AvatarStorageTest, FirstReadAsksOnceLaterSizesOnlyShow)
{
    bool isDefault = false;
    const QPixmap first = storage_->get(QStringLiteral("ann@x"), QStringLiteral("Ann"), 64, isDefault, true, {});
    EXPECT_EQ(first.size(), QSize(64, 64));
    EXPECT_TRUE(isDefault);
    get(QStringLiteral("ann@x"), QStringLiteral("Ann"), 64);
    get(QStringLiteral("ann@x"), QStringLiteral("Ann"), 32);

    const auto posts = avatarPosts();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts.at(0).name, "avatars/get");
    EXPECT_EQ(posts.at(0).size, 64);
    EXPECT_TRUE(posts.at(0).force);
    EXPECT_EQ(posts.at(1).name, "avatars/show");
    EXPECT_EQ(posts.at(1).size, 32);
}

TEST_F(AvatarStorageTest, BadReadsGiveNullOrDefaultsAndNeverAsk)
{
    EXPECT_TRUE(get({}, QStringLiteral("Ann"), 32).isNull());
    EXPECT_TRUE(get(QStringLiteral("a@x"), QStringLiteral("A"), 0).isNull());
    EXPECT_TRUE(get(QStringLiteral("a@x"), QStringLiteral("A"), -1).isNull());
    bool isDefault = false;
    EXPECT_TRUE(storage_->getRounded({}, {}, 32, isDefault).isNull());
    EXPECT_TRUE(storage_->getLocal(QStringLiteral("a@x"), {}, 0).isNull());
    EXPECT_EQ(storage_->getLocal({}, {}, 24).size(), QSize(24, 24)) << "an empty id has a local default";
    EXPECT_EQ(get(QStringLiteral("vuzi"), QStringLiteral("Mail"), 32).size(), QSize(32, 32));
    EXPECT_EQ(get(Utils::getDefaultCallAvatarId(), QStringLiteral("Peer"), 32).size(), QSize(32, 32));
    EXPECT_TRUE(avatarPosts().isEmpty()) << "vuzi and the call placeholder are never asked for";
}

TEST_F(AvatarStorageTest, ReplyIsCroppedToTheCentreAndAnnounced)
{
    QPixmap delivered;
    get(QStringLiteral("ann@x"), QStringLiteral("Ann"), 64, false, [&](const QString&, const QPixmap& p) { delivered = p; });
    const auto posts = avatarPosts();
    ASSERT_EQ(posts.size(), 1);
    QSignalSpy changed(storage_.get(), &Logic::AvatarStorage::avatarChanged);

    reply(posts.at(0).seq, QStringLiteral("ann@x"), 64, true, wideImage());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(1).toLongLong(), posts.at(0).seq);
    ASSERT_EQ(delivered.size(), QSize(64, 64));
    const QImage image = delivered.toImage();
    // The centred 100 x 100 square holds the two middle quarters only.
    EXPECT_EQ(image.pixelColor(0, 32), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(20, 32), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(44, 32), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(63, 32), QColor(Qt::green));
    EXPECT_FALSE(storage_->isDefaultAvatar(QStringLiteral("ann@x")));

    bool isDefault = true;
    const QPixmap round = storage_->getRounded(QStringLiteral("ann@x"), QStringLiteral("Ann"), 64, isDefault);
    EXPECT_FALSE(isDefault);
    EXPECT_EQ(round.size(), QSize(64, 64));
    EXPECT_EQ(round.toImage().pixelColor(0, 0).alpha(), 0) << "corners are cut off";

    // Invalidation does not touch a real picture.
    storage_->invalidate(QStringLiteral("ann@x"));
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(AvatarStorageTest, FailedAndEmptyRepliesAreRetriedOnce)
{
    bool called = false;
    get(QStringLiteral("ann@x"), QStringLiteral("Ann"), 32, false, [&](const QString&, const QPixmap&) { called = true; });
    QSignalSpy changed(storage_.get(), &Logic::AvatarStorage::avatarChanged);
    const int64_t seq = avatarPosts().at(0).seq;
    reply(seq, QStringLiteral("ann@x"), 32, false, {});
    EXPECT_EQ(avatarPosts().size(), 1) << "a failed reply changes nothing";

    reply(12345, QStringLiteral("bob@x"), 32, true, {});
    auto posts = avatarPosts();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts.at(1).contact, QStringLiteral("bob@x"));
    EXPECT_TRUE(posts.at(1).force);
    reply(posts.at(1).seq, QStringLiteral("bob@x"), 32, true, {});
    EXPECT_EQ(avatarPosts().size(), 2) << "the second empty reply is ignored";
    reply(777, QStringLiteral("bob@x"), 32, true, QImage(QSize(1, 1), QImage::Format_ARGB32)); // garbage-free but tiny
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(called);
}

TEST_F(AvatarStorageTest, LargerSizeRedrawsAKnownNamesDefault)
{
    get(QStringLiteral("ann@x"), QStringLiteral("Ann"), 32);
    core_->posts.clear();
    const QPixmap big = get(QStringLiteral("ann@x"), QStringLiteral("Ann"), 96);
    EXPECT_EQ(big.size(), QSize(96, 96));
    auto posts = avatarPosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.at(0).name, "avatars/get");
    EXPECT_EQ(posts.at(0).size, 32);
    EXPECT_TRUE(posts.at(0).force);

    // With the name unknown (the id as its name) the small default is scaled up.
    get(QStringLiteral("bob@x"), QStringLiteral("bob@x"), 32);
    core_->posts.clear();
    EXPECT_EQ(get(QStringLiteral("bob@x"), QStringLiteral("bob@x"), 96).size(), QSize(96, 96));
    posts = avatarPosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.at(0).size, 96) << "the source is smaller in both directions: ask again";
}

TEST_F(AvatarStorageTest, LocalChangesThemesAndGuestsNames)
{
    QSignalSpy changed(storage_.get(), &Logic::AvatarStorage::avatarChanged);
    storage_->setAvatar(QStringLiteral("never@x"), QPixmap(10, 10));
    EXPECT_TRUE(changed.isEmpty()) << "an id never shown is not set";

    get(QStringLiteral("ann@x"), QStringLiteral("Ann"), 32);
    QPixmap red(50, 50);
    red.fill(Qt::red);
    storage_->setAvatar(QStringLiteral("ann@x"), red);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(1).toLongLong(), -1);
    EXPECT_EQ(get(QStringLiteral("ann@x"), QStringLiteral("Ann"), 32).toImage().pixelColor(16, 16), QColor(Qt::red));

    const QImage ownDefault = get(QStringLiteral("bob@x"), QStringLiteral("Bob"), 32).toImage();
    storage_->getLocal({}, QStringLiteral("X"), 32);
    Q_EMIT Styling::getThemesContainer().globalThemeChanged();
    EXPECT_EQ(get(QStringLiteral("bob@x"), QStringLiteral("Bob"), 32).toImage(), ownDefault);

    Logic::getFriendlyContainer()->updateFriendly(QStringLiteral("bob@x"), QStringLiteral("Robert"), {});
    EXPECT_EQ(changed.size(), 1) << "an ordinary contact's name change keeps its avatar";
    get(QStringLiteral("g1@guest"), QStringLiteral("Guest"), 32);
    Logic::getFriendlyContainer()->updateFriendly(QStringLiteral("g1@guest"), QStringLiteral("Gus"), {});
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(1).at(0).toString(), QStringLiteral("g1@guest"));
    EXPECT_EQ(changed.at(1).at(1).toLongLong(), -1);
}

TEST_F(AvatarStorageTest, UnusedPicturesExpireUnlessShownElsewhere)
{
    const QDateTime start = QDateTime::currentDateTime();
    QDateTime clock = start;
    storage_->setClock([&clock] { return clock; });
    const QStringList ids{QStringLiteral("listed@x"), QStringLiteral("gone@x"), QStringLiteral("sender@x")};
    for (const auto& id : ids)
        get(id, QStringLiteral("N"), 32);
    clock = start.addSecs(200);
    get(QStringLiteral("recent@x"), QStringLiteral("R"), 32);
    Logic::getContactListModel()->addContact(QStringLiteral("listed@x"));
    Ui::HistoryControlPage page(QStringLiteral("chat@x"));
    page.setPageOpen(true);
    page.setItemSenders({QStringLiteral("sender@x")});

    clock = start.addSecs(301);
    QMetaObject::invokeMethod(storage_.get(), "cleanup");
    core_->posts.clear();
    for (const auto& id : ids + QStringList{QStringLiteral("recent@x")})
        get(id, QStringLiteral("N"), 32);
    QStringList asked;
    for (const auto& post : avatarPosts())
        if (post.name == "avatars/get")
            asked << post.contact;
    EXPECT_EQ(asked, QStringList{QStringLiteral("gone@x")}) << "only the unused, unshown picture was forgotten";
    Logic::getContactListModel()->removeContactsFromModel({QStringLiteral("listed@x")});
}
