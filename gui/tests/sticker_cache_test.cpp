// The GUI's sticker cache over a recording core: which requests it posts and when, how held
// pictures answer other sizes and survive clearing, and how the core's replies fill it,
// including replies with missing or wrong-typed keys.

#include "gui/cache/stickers/stickers.h"
#include "gui/controls/general_dialog.h"
#include "gui/data/my_info.h"
#include "gui/main_window/main_window.h"
#include "gui/tests/dispatcher_fixture.h"
#include "gui/url_config.h"
#include "gui/utils/utils.h"

#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using Ui::Stickers::StickerData;

namespace
{
    Utils::FileSharingId fs(const QString& file, std::optional<QString> source = std::nullopt) { return { file, std::move(source) }; }

    QPixmap pixmapOf(int side)
    {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        return pixmap;
    }

    StickerData pictureOf(int side)
    {
        StickerData data;
        Ui::Stickers::setStickerPixmap(data, pixmapOf(side));
        return data;
    }

    int sideOf(const StickerData& data) { return Ui::Stickers::stickerDataPixmap(&data).width(); }

    class StickerCacheTest : public DispatcherFixture
    {
    protected:
        void TearDown() override
        {
            Ui::Stickers::resetCache();
            DispatcherFixture::TearDown();
        }

        QList<FakeCore::Post> posts(const std::string& name) const { return core_->postsNamed(name); }

        // A PNG file of the given side in the test's folder.
        QString pngFile(const QString& name, int side)
        {
            const QString path = folder_.filePath(name);
            QImage image(side, side, QImage::Format_ARGB32);
            image.fill(Qt::red);
            image.save(path, "PNG");
            return path;
        }

        // A "stickers/sticker/get/result" filled by the function.
        void reply(const std::function<void(core::coll_helper&)>& fill) { send("stickers/sticker/get/result", 0, fill); deliver(); }

        QTemporaryDir folder_;
    };
}

TEST_F(StickerCacheTest, a_missing_picture_is_asked_for_once_by_the_kind_of_its_file)
{
    const struct
    {
        QString fileId;
        int kind;
    } cases[] = { { QStringLiteral("L0anim"), 2 }, { QStringLiteral("4gif"), 1 }, { QStringLiteral("5gif"), 1 }, { QStringLiteral("0still"), 0 },
                  { QStringLiteral("Zother"), 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fileId.toStdString());
        const auto before = posts("stickers/sticker/get").size();
        EXPECT_TRUE(Ui::Stickers::getStickerData(fs(c.fileId, QStringLiteral("src")), 4).isEmpty());
        Ui::Stickers::getStickerData(fs(c.fileId, QStringLiteral("src")), 4);
        ASSERT_EQ(posts("stickers/sticker/get").size(), before + 1);
        core::coll_helper asked(posts("stickers/sticker/get").back().collection, false);
        EXPECT_EQ(asked.get_value_as_qstring("file_id"), c.fileId);
        EXPECT_EQ(asked.get_value_as_qstring("source_id"), QStringLiteral("src"));
        EXPECT_EQ(asked.get_value_as_int("size"), 4);
        EXPECT_EQ(Ui::Stickers::getSticker(fs(c.fileId, QStringLiteral("src")))->kind(), c.kind);
    }
    // The same file without a source id is another sticker.
    EXPECT_FALSE(Ui::Stickers::getSticker(fs(QStringLiteral("0still"))));
}

TEST_F(StickerCacheTest, a_held_picture_stands_in_for_missing_sizes_until_they_arrive)
{
    const auto sticker = Ui::Stickers::getCache()->getOrCreateSticker(fs(QStringLiteral("0a")));
    sticker->setData(1, pictureOf(10));
    sticker->setData(3, pictureOf(30));
    EXPECT_EQ(sideOf(sticker->getData(2)), 30);
    EXPECT_EQ(sideOf(sticker->getData(5)), 30);
    EXPECT_EQ(sideOf(sticker->getData(1)), 10);
    EXPECT_FALSE(sticker->hasData(2));

    EXPECT_EQ(sideOf(Ui::Stickers::getStickerData(fs(QStringLiteral("0a")), 2)), 30);
    Ui::Stickers::getStickerData(fs(QStringLiteral("0a")), 2);
    EXPECT_EQ(posts("stickers/sticker/get").size(), 1);
    Ui::Stickers::getStickerData(fs(QStringLiteral("0a")), 3);
    EXPECT_EQ(posts("stickers/sticker/get").size(), 1) << "a held size is not asked for";
}

TEST_F(StickerCacheTest, clearing_drops_the_pictures_of_unlocked_image_stickers_only)
{
    auto* cache = Ui::Stickers::getCache();
    const auto still = cache->getOrCreateSticker(fs(QStringLiteral("0still")));
    const auto locked = cache->getOrCreateSticker(fs(QStringLiteral("0locked")));
    const auto lottie = cache->getOrCreateSticker(fs(QStringLiteral("Lanim")));
    still->setData(2, pictureOf(8));
    still->setPending(4, true);
    locked->setData(2, pictureOf(8));
    lottie->setData(2, StickerData(QStringLiteral("/tmp/anim.json")));
    Ui::Stickers::lockStickerCache(fs(QStringLiteral("0locked")));

    Ui::Stickers::clearCache();
    EXPECT_TRUE(still->getData(2).isEmpty());
    EXPECT_FALSE(still->isPending(4));
    EXPECT_EQ(Ui::Stickers::stickerDataPath(&lottie->getData(5)), QStringLiteral("/tmp/anim.json"));
    EXPECT_TRUE(locked->hasData(2));

    Ui::Stickers::unlockStickerCache(fs(QStringLiteral("0locked")));
    EXPECT_FALSE(locked->hasData(2));
}

TEST_F(StickerCacheTest, only_pending_requests_are_cancelled_with_the_source_of_their_file)
{
    Ui::Stickers::getStickerData(fs(QStringLiteral("0a"), QStringLiteral("s1")), 1);
    Ui::Stickers::getStickerData(fs(QStringLiteral("0b")), 1);
    Ui::Stickers::getCache()->getOrCreateSticker(fs(QStringLiteral("0idle")));

    Ui::Stickers::cancelDataRequests({ fs(QStringLiteral("0idle")), fs(QStringLiteral("0unknown")) }, 1);
    EXPECT_TRUE(posts("stickers/sticker/get/cancel").isEmpty());

    Ui::Stickers::cancelDataRequests({ fs(QStringLiteral("0a"), QStringLiteral("s1")), fs(QStringLiteral("0b")), fs(QStringLiteral("0idle")) }, 1);
    ASSERT_EQ(posts("stickers/sticker/get/cancel").size(), 1);
    core::coll_helper cancel(posts("stickers/sticker/get/cancel").front().collection, false);
    EXPECT_EQ(cancel.get_value_as_int("size"), 1);
    const auto* ids = cancel.get_value_as_array("ids");
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 2);
    core::coll_helper first(ids->get_at(0)->get_as_collection(), false);
    EXPECT_EQ(first.get_value_as_qstring("file_id"), QStringLiteral("0a"));
    // The core reads the source of each cancelled file under "source_id".
    EXPECT_EQ(first.get_value_as_qstring("source_id"), QStringLiteral("s1"));
    EXPECT_FALSE(Ui::Stickers::getSticker(fs(QStringLiteral("0b")))->isPending(1));

    // No longer pending: asked for again.
    Ui::Stickers::getStickerData(fs(QStringLiteral("0b")), 1);
    EXPECT_EQ(posts("stickers/sticker/get").size(), 3);
}

TEST_F(StickerCacheTest, the_meta_is_asked_for_once_at_the_size_of_the_interface_scale)
{
    const struct
    {
        double scale;
        const char* size;
    } cases[] = { { 1.0, "small" }, { 1.25, "small" }, { 1.5, "medium" }, { 1.75, "small" }, { 2.0, "large" } };
    const double saved = Utils::getScaleCoefficient();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        Ui::Stickers::resetCache();
        Utils::setScaleCoefficient(c.scale);
        Ui::Stickers::getCache()->requestStickersMeta();
        Ui::Stickers::getCache()->requestStickersMeta();
        ASSERT_EQ(posts("stickers/meta/get").size(), &c - cases + 1);
        EXPECT_EQ(core::coll_helper(posts("stickers/meta/get").back().collection, false).get_value_as_string("size"), c.size);
    }
    Utils::setScaleCoefficient(saved);
}

TEST_F(StickerCacheTest, the_send_link_names_the_file_and_its_source)
{
    Ui::getUrlConfig().updateUrls(QJsonObject{ { QStringLiteral("files"), QStringLiteral("files.tessary.test") } });
    EXPECT_EQ(Ui::Stickers::getSendUrl(fs(QStringLiteral("abc"))), QStringLiteral("https://files.tessary.test/abc"));
    EXPECT_EQ(Ui::Stickers::getSendUrl(fs(QStringLiteral("abc"), QStringLiteral("s1"))), QStringLiteral("https://files.tessary.test/abc?source=s1"));
}

TEST_F(StickerCacheTest, a_pack_known_by_ids_opens_its_dialog_and_an_empty_identity_opens_none)
{
    auto set = std::make_shared<Ui::Stickers::Set>(42);
    send("stickers/meta/get/result", 0, [](core::coll_helper& c) {
        core::ibase_ptr<core::iarray> sets(c->create_array());
        core::coll_helper record(c->create_collection(), true);
        record.set_value_as_int("set_id", 42);
        record.set_value_as_string("name", std::string_view("Forty-two"));
        core::ibase_ptr<core::ivalue> value(c->create_value());
        value->set_as_collection(record.get());
        sets->push_back(value.get());
        c.set_value_as_array("sets", sets.get());
    });
    deliver();

    const auto findDialog = []() -> Ui::GeneralDialog* {
        auto* dialog = Ui::GeneralDialog::activeInstance();
        return dialog && dialog->objectName() == QLatin1String("stickerPackDialog") && dialog->isVisible() ? dialog : nullptr;
    };

    Ui::Stickers::showStickersPack(Data::StickerId{ std::nullopt, std::make_pair(42, 7) }, 0);
    EXPECT_FALSE(findDialog()) << "opened on the next turn of the event loop";
    QString header;
    // The dialog runs its own loop; this answers it from inside that loop once it shows.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = findDialog();
        if (!dialog)
            return;
        answerer.stop();
        header = dialog->headerLabel()->text();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    });
    answerer.start(10);
    QTRY_VERIFY(!header.isEmpty());
    EXPECT_EQ(header, QStringLiteral("Forty-two"));
    QTRY_VERIFY(!findDialog());

    Ui::Stickers::showStickersPack(Data::StickerId{}, 0);
    deliver();
    EXPECT_FALSE(findDialog());
}

TEST_F(StickerCacheTest, the_meta_reply_registers_its_sets_and_falls_back_on_bad_keys)
{
    QSignalSpy stickers(dispatcher_, &Ui::core_dispatcher::onStickers);
    const auto addRecord = [](core::coll_helper& c, core::iarray* sets, const std::function<void(core::coll_helper&)>& fill) {
        core::coll_helper record(c->create_collection(), true);
        fill(record);
        core::ibase_ptr<core::ivalue> value(c->create_value());
        value->set_as_collection(record.get());
        sets->push_back(value.get());
    };
    const auto addSticker = [](core::coll_helper& set, core::iarray* list, const std::function<void(core::coll_helper&)>& fill) {
        core::coll_helper record(set->create_collection(), true);
        fill(record);
        core::ibase_ptr<core::ivalue> value(set->create_value());
        value->set_as_collection(record.get());
        list->push_back(value.get());
    };
    send("stickers/meta/get/result", 0, [&](core::coll_helper& c) {
        core::ibase_ptr<core::iarray> sets(c->create_array());
        addRecord(c, sets.get(), [&](core::coll_helper& s) {
            s.set_value_as_int("set_id", 5);
            s.set_value_as_string("name", std::string_view("Five"));
            s.set_value_as_bool("lottie", true);
            core::ibase_ptr<core::iarray> list(s->create_array());
            addSticker(s, list.get(), [](core::coll_helper& k) {
                k.set_value_as_string("file_id", std::string_view("0one"));
                k.set_value_as_int("set_id", 5);
                k.set_value_as_int("id", 1);
                DispatcherFixture::setStrings(k, "emoji", { QStringLiteral(" \U0001F600 "), QString(), QStringLiteral(" ") });
            });
            // Known by ids only: not kept in the set.
            addSticker(s, list.get(), [](core::coll_helper& k) { k.set_value_as_int("set_id", 5); });
            // A wrong-typed set id is present and reads as 0.
            addSticker(s, list.get(), [](core::coll_helper& k) {
                k.set_value_as_string("file_id", std::string_view("0two"));
                k.set_value_as_string("set_id", std::string_view("5"));
            });
            // Nothing to identify it.
            addSticker(s, list.get(), [](core::coll_helper& k) { k.set_value_as_int("id", 9); });
            s.set_value_as_array("stickers", list.get());
        });
        // A negative id drops the set; a missing one reads as 0.
        addRecord(c, sets.get(), [](core::coll_helper& s) { s.set_value_as_int("set_id", -3); });
        addRecord(c, sets.get(), [](core::coll_helper& s) { s.set_value_as_string("name", std::string_view("No id")); });
        c.set_value_as_array("sets", sets.get());
    });
    deliver();
    EXPECT_EQ(stickers.count(), 1);
    EXPECT_EQ(Ui::Stickers::getSetsOrder(), (std::vector<int>{ 5, 0 }));
    const auto five = Ui::Stickers::getSet(5);
    ASSERT_TRUE(five);
    EXPECT_TRUE(five->isLottie());
    EXPECT_FALSE(five->isPurchased()) << "absent \"purchased\" reads as false";
    EXPECT_EQ(five->getStickers(), (QList<Utils::FileSharingId>{ fs(QStringLiteral("0one")), fs(QStringLiteral("0two")) }));
    const auto one = Ui::Stickers::getSticker(fs(QStringLiteral("0one")));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->getEmojis(), std::vector<QString>{ QStringLiteral("\U0001F600") });
    EXPECT_EQ(one->getId().setAndStickerId, std::make_pair(5, 1));
    EXPECT_EQ(Ui::Stickers::getSticker(fs(QStringLiteral("0two")))->getId().setAndStickerId, std::make_pair(0, 0));
    EXPECT_EQ(Ui::Stickers::getSetName(0), QStringLiteral("No id"));

    // Without an array of sets nothing changes, and the signal still comes.
    send("stickers/meta/get/result", 0);
    send("stickers/meta/get/result", 0, [](core::coll_helper& c) { c.set_value_as_string("sets", std::string_view("5")); });
    deliver();
    EXPECT_EQ(stickers.count(), 3);
    EXPECT_EQ(Ui::Stickers::getSetsOrder(), (std::vector<int>{ 5, 0 }));

    // A new reply replaces the set object and its stickers: held pictures are not carried over.
    one->setData(1, pictureOf(4));
    send("stickers/meta/get/result", 0, [&](core::coll_helper& c) {
        core::ibase_ptr<core::iarray> sets(c->create_array());
        addRecord(c, sets.get(), [&](core::coll_helper& s) {
            s.set_value_as_int("set_id", 5);
            core::ibase_ptr<core::iarray> list(s->create_array());
            addSticker(s, list.get(), [](core::coll_helper& k) { k.set_value_as_string("file_id", std::string_view("0one")); });
            s.set_value_as_array("stickers", list.get());
        });
        c.set_value_as_array("sets", sets.get());
    });
    deliver();
    EXPECT_NE(Ui::Stickers::getSet(5), five);
    EXPECT_NE(Ui::Stickers::getSticker(fs(QStringLiteral("0one"))), one);
    EXPECT_FALSE(Ui::Stickers::getSticker(fs(QStringLiteral("0one")))->hasData(1));
    EXPECT_EQ(Ui::Stickers::getSetsOrder(), (std::vector<int>{ 5 }));
    EXPECT_TRUE(Ui::Stickers::getSet(0)) << "sets the reply no longer names stay";
}

TEST_F(StickerCacheTest, a_picture_reply_loads_the_first_size_it_names)
{
    auto* cache = Ui::Stickers::getCache();
    QSignalSpy updated(cache, &Ui::Stickers::Cache::stickerUpdated);
    const QString medium = pngFile(QStringLiteral("medium.png"), 20);
    const QString large = pngFile(QStringLiteral("large.png"), 30);
    reply([&](core::coll_helper& c) {
        c.set_value_as_string("file_id", std::string_view("0pic"));
        c.set_value_as_qstring("path/large", large);
        c.set_value_as_qstring("path/medium", medium);
        c.set_value_as_qstring("path/small", QString());
    });
    QTRY_COMPARE(updated.count(), 1);
    const auto sticker = Ui::Stickers::getSticker(fs(QStringLiteral("0pic")));
    EXPECT_TRUE(sticker->hasData(2));
    EXPECT_FALSE(sticker->hasData(3));
    EXPECT_EQ(sideOf(sticker->getData(2)), 20);
}

TEST_F(StickerCacheTest, a_picture_known_by_ids_lands_in_its_set)
{
    QSignalSpy updated(Ui::Stickers::getCache(), &Ui::Stickers::Cache::stickerUpdated);
    const QString path = pngFile(QStringLiteral("s.png"), 16);
    reply([&](core::coll_helper& c) {
        c.set_value_as_int("set_id", 7);
        c.set_value_as_int("sticker_id", 3);
        c.set_value_as_qstring("path/xlarge", path);
    });
    const auto set = Ui::Stickers::getSet(7);
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->isPurchased());
    ASSERT_EQ(Ui::Stickers::getCache()->loadQueue().size(), 1);
    EXPECT_FALSE(Ui::Stickers::getCache()->loadQueue().front().sticker);
    EXPECT_EQ(Ui::Stickers::getCache()->loadQueue().front().set, set);
    QTRY_COMPARE(updated.count(), 1);
    EXPECT_EQ(updated.front().at(2).toInt(), 7);
    EXPECT_EQ(updated.front().at(3).toInt(), 3);
    EXPECT_EQ(sideOf(set->getSticker(3)->getData(4)), 16);

    // A negative sticker id with no file drops the reply.
    reply([&](core::coll_helper& c) {
        c.set_value_as_int("set_id", 8);
        c.set_value_as_int("sticker_id", -1);
        c.set_value_as_qstring("path/small", path);
    });
    EXPECT_FALSE(Ui::Stickers::getSet(8));
}

TEST_F(StickerCacheTest, errors_and_unreadable_files_mark_the_sticker_failed)
{
    QSignalSpy updated(Ui::Stickers::getCache(), &Ui::Stickers::Cache::stickerUpdated);
    reply([](core::coll_helper& c) {
        c.set_value_as_string("file_id", std::string_view("0err"));
        c.set_value_as_int("error", 101);
        c.set_value_as_int("sticker_id", 2);
    });
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated.front().at(0).toInt(), 101);
    EXPECT_TRUE(Ui::Stickers::getSticker(fs(QStringLiteral("0err")))->isFailed());
    Ui::Stickers::getStickerData(fs(QStringLiteral("0err")), 1);
    EXPECT_TRUE(posts("stickers/sticker/get").isEmpty()) << "a failed sticker is not asked for again";

    // A file that is no picture still reports with error 0.
    const QString junk = folder_.filePath(QStringLiteral("junk.png"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    reply([&](core::coll_helper& c) {
        c.set_value_as_string("file_id", std::string_view("0junk"));
        c.set_value_as_qstring("path/small", junk);
    });
    QTRY_COMPARE(updated.count(), 2);
    EXPECT_EQ(updated.back().at(0).toInt(), 0);
    EXPECT_TRUE(Ui::Stickers::getSticker(fs(QStringLiteral("0junk")))->isFailed());

    // No path at all: nothing happens.
    reply([](core::coll_helper& c) { c.set_value_as_string("file_id", std::string_view("0none")); });
    EXPECT_EQ(updated.count(), 2);
    EXPECT_TRUE(Ui::Stickers::getCache()->loadQueue().isEmpty());
}

TEST_F(StickerCacheTest, an_animated_sticker_takes_its_path_at_once)
{
    QSignalSpy updated(Ui::Stickers::getCache(), &Ui::Stickers::Cache::stickerUpdated);
    Ui::Stickers::getCache()->setStickerData([] {
        static core::collection coll;
        core::coll_helper c(&coll, false);
        c.set_value_as_string("file_id", std::string_view("Lanim"));
        c.set_value_as_string("path/small", std::string_view("/stickers/Lanim/sticker.lottie"));
        return c;
    }());
    EXPECT_EQ(updated.count(), 1) << "announced before the reader returns";
    EXPECT_TRUE(Ui::Stickers::getCache()->loadQueue().isEmpty());
    EXPECT_EQ(Ui::Stickers::stickerDataPath(&Ui::Stickers::getSticker(fs(QStringLiteral("Lanim")))->getData(3)),
              QStringLiteral("/stickers/Lanim/sticker.lottie"));
}

TEST_F(StickerCacheTest, pictures_load_in_batches_of_ten)
{
    auto* cache = Ui::Stickers::getCache();
    QSignalSpy updated(cache, &Ui::Stickers::Cache::stickerUpdated);
    const QString path = pngFile(QStringLiteral("b.png"), 4);
    const auto replyFor = [&](int i) {
        reply([&](core::coll_helper& c) {
            c.set_value_as_qstring("file_id", QStringLiteral("0b%1").arg(i));
            c.set_value_as_qstring("path/small", path);
        });
    };
    for (int i = 0; i < 9; ++i)
        replyFor(i);
    EXPECT_EQ(cache->loadQueue().size(), 9);
    replyFor(9);
    EXPECT_TRUE(cache->loadQueue().isEmpty()) << "the tenth job starts the batch at once";
    QTRY_COMPARE(updated.count(), 10);

    for (int i = 10; i < 19; ++i)
        replyFor(i);
    EXPECT_EQ(cache->loadQueue().size(), 9);
    QTRY_COMPARE(updated.count(), 19);
    EXPECT_TRUE(cache->loadQueue().isEmpty());
}

TEST_F(StickerCacheTest, set_icons_are_taken_unless_the_core_reports_an_error)
{
    auto* cache = Ui::Stickers::getCache();
    cache->getOrCreateSet(3);
    QSignalSpy icons(cache, &Ui::Stickers::Cache::setIconUpdated);
    QSignalSpy bigIcons(cache, &Ui::Stickers::Cache::setBigIconUpdated);
    const QString path = pngFile(QStringLiteral("icon.png"), 12);

    send("stickers/set_icon", 0, [&](core::coll_helper& c) {
        c.set_value_as_int("set_id", 3);
        c.set_value_as_int("error", 113);
        c.set_value_as_qstring("icon_path", path);
    });
    send("stickers/set_icon", 0, [&](core::coll_helper& c) {
        c.set_value_as_int("set_id", 3);
        c.set_value_as_qstring("icon_path", path);
    });
    QTRY_COMPARE(icons.count(), 1);
    EXPECT_EQ(sideOf(Ui::Stickers::getSetIcon(3)), 12);

    // A big icon goes to the store sets; one that cannot be read is cleaned by the core.
    send("stickers/set_icon_big", 0, [&](core::coll_helper& c) {
        c.set_value_as_int("set_id", 9);
        c.set_value_as_int("error", 0);
        c.set_value_as_qstring("icon_path", path);
    });
    QTRY_COMPARE(bigIcons.count(), 1);
    ASSERT_TRUE(Ui::Stickers::getStoreSet(9));
    EXPECT_EQ(Ui::Stickers::getSetStickersCount(9), 0);
    send("stickers/set_icon_big", 0, [&](core::coll_helper& c) {
        c.set_value_as_int("set_id", 10);
        c.set_value_as_qstring("icon_path", folder_.filePath(QStringLiteral("missing.png")));
    });
    QTRY_COMPARE(posts("stickers/big_set_icon/clean").size(), 1);
    EXPECT_EQ(core::coll_helper(posts("stickers/big_set_icon/clean").front().collection, false).get_value_as_int("set_id"), 10);
    EXPECT_EQ(bigIcons.count(), 1);
}

TEST_F(StickerCacheTest, showing_the_login_page_again_starts_an_empty_cache)
{
    Ui::MyInfo()->setAimId(QString());
    Ui::MainWindow window(true, false, QStringLiteral("alice@tessary.test"));
    auto* before = Ui::Stickers::getCache();
    before->requestStickersMeta();
    before->getOrCreateSet(4);
    EXPECT_FALSE(window.isLoginPageShown());

    send("need_login", 0);
    deliver();
    ASSERT_TRUE(window.isLoginPageShown());
    EXPECT_TRUE(Ui::Stickers::getSets().empty());
    EXPECT_FALSE(Ui::Stickers::getCache()->isMetaRequested());
    EXPECT_EQ(Ui::Stickers::getCache()->lastSearchSeq(), -1);
}
