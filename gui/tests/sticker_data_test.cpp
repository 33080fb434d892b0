// Sticker pictures as values: the copy and move rules with and without an application object,
// reading a picture or an animation from a file, the keys of file-sharing ids, and core string
// arrays read into lists. The program starts without an application object; the tests that
// need one make it themselves.

#include "core/collection.h"
#include "core/collection_helper.h"
#include "gui/cache/stickers/sticker_data.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <memory>

using Ui::Stickers::StickerData;

namespace
{
    Utils::FileSharingId fs(const QString& file, std::optional<QString> source = std::nullopt) { return { file, std::move(source) }; }

    // A minimal animation document that the Lottie player accepts.
    const char* const animation =
        R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":64,"h":64,"layers":[{"ddd":0,"ind":1,"ty":4,"ip":0,"op":30,"st":0,)"
        R"("ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[32,32,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},"r":{"a":0,"k":0}},)"
        R"("shapes":[{"ty":"el","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[40,40]}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]}]})";

    class StickerDataTest : public ::testing::Test
    {
    protected:
        void startApplication()
        {
            static int argc = 1;
            static char name[] = "sticker_data_test";
            static char* argv[] = { name, nullptr };
            app_ = std::make_unique<QGuiApplication>(argc, argv);
        }

        void stopApplication() { app_.reset(); }

        QString writeFile(const QString& name, const QByteArray& bytes)
        {
            const QString path = folder_.filePath(name);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            return path;
        }

        QString pngFile(int side)
        {
            const QString path = folder_.filePath(QStringLiteral("picture.png"));
            QImage image(side, side, QImage::Format_ARGB32);
            image.fill(Qt::blue);
            EXPECT_TRUE(image.save(path, "PNG"));
            return path;
        }

        QTemporaryDir folder_;
        std::unique_ptr<QGuiApplication> app_;
    };
}

TEST_F(StickerDataTest, file_sharing_ids_with_and_without_source_are_different_keys)
{
    const struct
    {
        Utils::FileSharingId a;
        Utils::FileSharingId b;
        bool equal;
    } cases[] = {
        { fs(QStringLiteral("f")), fs(QStringLiteral("f")), true },
        { fs(QStringLiteral("f"), QStringLiteral("s")), fs(QStringLiteral("f"), QStringLiteral("s")), true },
        { fs(QStringLiteral("f"), QStringLiteral("s")), fs(QStringLiteral("f")), false },
        { fs(QStringLiteral("f"), QString()), fs(QStringLiteral("f")), false },
        { fs(QStringLiteral("f"), QStringLiteral("s")), fs(QStringLiteral("f"), QStringLiteral("t")), false },
        { fs(QStringLiteral("f")), fs(QStringLiteral("g")), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.a.fileId.toStdString() + ' ' + c.a.sourceId.value_or(QStringLiteral("-")).toStdString());
        EXPECT_EQ(c.a == c.b, c.equal);
        if (c.equal)
        {
            EXPECT_EQ(Utils::qHash(c.a), Utils::qHash(c.b));
        }
    }
    const size_t h1 = qHash(QStringLiteral("f"), 0);
    EXPECT_EQ(Utils::qHash(fs(QStringLiteral("f"))), h1);
    EXPECT_EQ(Utils::qHash(fs(QStringLiteral("f"), QStringLiteral("s"))), qHash(QStringLiteral("s"), 0) ^ ((uint64_t(h1) >> 16) | (uint64_t(h1) << 16)));

    const QList<Utils::FileSharingId> list = { fs(QStringLiteral("f"), QStringLiteral("s")), fs(QStringLiteral("f")), fs(QStringLiteral("f")) };
    EXPECT_EQ(Utils::indexOf(list, fs(QStringLiteral("f"))), 1);
    EXPECT_EQ(Utils::indexOf(list, fs(QStringLiteral("g"))), -1);
}

TEST_F(StickerDataTest, string_arrays_drop_empty_texts_and_trim_in_mode_one)
{
    core::coll_helper coll(new core::collection(), true);
    core::ibase_ptr<core::iarray> array(coll->create_array());
    for (const char* text : { " a ", "", " " })
    {
        core::ibase_ptr<core::ivalue> value(coll->create_value());
        value->set_as_string(std::string_view(text));
        array->push_back(value.get());
    }
    core::ibase_ptr<core::ivalue> number(coll->create_value());
    number->set_as_int(5);
    array->push_back(number.get());

    EXPECT_EQ(Utils::stringListFromArray(array.get(), 1), QStringList{ QStringLiteral("a") });
    EXPECT_EQ(Utils::stringListFromArray(array.get(), 0), (QStringList{ QStringLiteral(" a "), QStringLiteral(" ") }));
    EXPECT_EQ(Utils::stringVectorFromArray(array.get(), 1), std::vector<QString>{ QStringLiteral("a") });
    EXPECT_TRUE(Utils::stringListFromArray(nullptr, 1).isEmpty());
    EXPECT_TRUE(Utils::stringVectorFromArray(nullptr, 0).empty());
}

TEST_F(StickerDataTest, values_move_copy_and_answer_for_their_kind)
{
    startApplication();
    StickerData path(QStringLiteral("/s/anim.lottie"));
    StickerData moved = Ui::Stickers::moveStickerData(path);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(Ui::Stickers::stickerDataPath(&moved), QStringLiteral("/s/anim.lottie"));
    EXPECT_TRUE(Ui::Stickers::stickerDataPixmap(&moved).isNull());
    EXPECT_TRUE(Ui::Stickers::stickerDataPixmap(nullptr).isNull());
    EXPECT_TRUE(Ui::Stickers::stickerDataPath(nullptr).isEmpty());

    StickerData picture;
    Ui::Stickers::setStickerPixmap(picture, QPixmap(6, 6));
    EXPECT_TRUE(Ui::Stickers::stickerDataPath(&picture).isEmpty());
    const StickerData copy = Ui::Stickers::copyStickerData(picture);
    EXPECT_EQ(Ui::Stickers::stickerDataPixmap(&copy).size(), QSize(6, 6));
    EXPECT_TRUE(picture.isPixmap());

    // Assigning replaces the target's own value and empties the source.
    Ui::Stickers::assignStickerData(moved, picture);
    EXPECT_TRUE(moved.isPixmap());
    EXPECT_TRUE(picture.isEmpty());
    EXPECT_TRUE(Ui::Stickers::emptyStickerData().isEmpty());
    stopApplication();
}

TEST_F(StickerDataTest, loading_takes_a_picture_or_an_animation_and_keeps_what_it_had_otherwise)
{
    startApplication();
    StickerData data;
    Ui::Stickers::loadStickerData(data, pngFile(9));
    EXPECT_EQ(Ui::Stickers::stickerDataPixmap(&data).size(), QSize(9, 9));

    // Neither a picture nor an animation: the earlier picture stays.
    Ui::Stickers::loadStickerData(data, writeFile(QStringLiteral("junk"), "neither"));
    EXPECT_EQ(Ui::Stickers::stickerDataPixmap(&data).size(), QSize(9, 9));
    Ui::Stickers::loadStickerData(data, QString());
    EXPECT_TRUE(data.isPixmap());
    Ui::Stickers::loadStickerData(data, folder_.filePath(QStringLiteral("absent")));
    EXPECT_TRUE(data.isPixmap());

    const QString anim = writeFile(QStringLiteral("sticker.lottie"), animation);
    Ui::Stickers::loadStickerData(data, anim);
    EXPECT_EQ(Ui::Stickers::stickerDataPath(&data), anim);
    stopApplication();
}

TEST_F(StickerDataTest, without_an_application_pictures_are_dropped_and_paths_kept)
{
    startApplication();
    StickerData picture;
    Ui::Stickers::setStickerPixmap(picture, QPixmap(4, 4));
    const QString png = pngFile(4);
    stopApplication();

    EXPECT_TRUE(Ui::Stickers::copyStickerData(picture).isEmpty());
    StickerData moved = Ui::Stickers::moveStickerData(picture);
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_TRUE(picture.isEmpty());

    StickerData path(QStringLiteral("/s/a.lottie"));
    const StickerData pathCopy = Ui::Stickers::copyStickerData(path);
    EXPECT_EQ(Ui::Stickers::stickerDataPath(&pathCopy), QStringLiteral("/s/a.lottie"));
    StickerData target = Ui::Stickers::moveStickerData(path);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(Ui::Stickers::stickerDataPath(&target), QStringLiteral("/s/a.lottie"));

    StickerData empty;
    Ui::Stickers::loadStickerData(empty, png);
    EXPECT_TRUE(empty.isEmpty());
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
