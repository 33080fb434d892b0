#include "gui/cache/emoji/emoji_db.h"
#include "gui/cache/emoji/emoji_images.h"
#include "gui/utils/utils.h"

#include <gtest/gtest.h>

namespace
{
    Emoji::EmojiCode code(std::initializer_list<char32_t> points)
    {
        Emoji::EmojiCode c;
        for (const char32_t p : points)
            c = c.withCodePoint(p);
        return c;
    }

    class EmojiTableTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Emoji::buildTable(); }

        // Reads from the position; gives the code and the position after it.
        static std::pair<Emoji::EmojiCode, qsizetype> read(const QString& text, qsizetype position = 0)
        {
            const auto c = Emoji::readEmojiAt(text.constData(), text.size(), position);
            return {c, position};
        }

        static QString ucs(std::initializer_list<char32_t> points)
        {
            QString s;
            for (const char32_t p : points)
                s += QString::fromUcs4(&p, 1);
            return s;
        }
    };
}

TEST(EmojiCode, SlotsHashAndText)
{
    Emoji::EmojiCode c;
    EXPECT_TRUE(c.isEmpty());
    for (int i = 0; i < 12; ++i)
        c = c.withCodePoint(0x1F600 + i);
    EXPECT_EQ(c.size(), 10) << "code points beyond the tenth are dropped";
    EXPECT_EQ(code({0x1F600, 0x1F601}).toQString(), QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81"));
    // Permutations share a hash but differ.
    EXPECT_EQ(qHash(code({1, 2})), qHash(code({2, 1})));
    EXPECT_NE(code({1, 2}), code({2, 1}));
    EXPECT_EQ(Emoji::fnv1a64(0), 0xA8C7F832281A39C5ull) << "FNV-1a of eight zero bytes";
}

TEST(EmojiCode, HexListsFromTheResource)
{
    struct Case { const char* what; QVariantList list; Emoji::EmojiCode expected; };
    const Case cases[] = {
        {"empty", {}, {}},
        {"prefixed", {QStringLiteral("0x263a"), QStringLiteral("0xfe0f")}, code({0x263A, 0xFE0F})},
        {"garbage adds nothing", {QStringLiteral("zz"), QStringLiteral("0x31"), QString(), QStringLiteral("0x110000")}, code({0x31})},
        {"eleven values keep ten", QVariantList(11, QStringLiteral("0x1f600")), code({0x1F600, 0x1F600, 0x1F600, 0x1F600, 0x1F600, 0x1F600, 0x1F600, 0x1F600, 0x1F600, 0x1F600})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Emoji::codeFromHexList(c.list), c.expected) << c.what;
}

TEST_F(EmojiTableTest, RecognisesTheLongestKnownSequence)
{
    struct Case { const char* what; QString text; qsizetype from; Emoji::EmojiCode expected; qsizetype after; };
    const QString smile = ucs({0x1F600});
    const Case cases[] = {
        {"lone digit is text", QStringLiteral("1"), 0, {}, 0},
        {"hash is text", QStringLiteral("#"), 0, {}, 0},
        {"star is text", QStringLiteral("*"), 0, {}, 0},
        {"keycap one", ucs({0x31, 0xFE0F, 0x20E3}), 0, code({0x31, 0xFE0F, 0x20E3}), 3},
        {"base form", ucs({0x263A}), 0, code({0x263A}), 1},
        {"qualified form", ucs({0x263A, 0xFE0F}), 0, code({0x263A, 0xFE0F}), 2},
        {"joinerless couple", ucs({0x1F468, 0x2764, 0x1F468}), 0, code({0x1F468, 0x2764, 0x1F468}), 5},
        {"emoji then text", smile + QStringLiteral("ab"), 0, code({0x1F600}), 2},
        {"emoji after text", QStringLiteral("ab") + smile, 2, code({0x1F600}), 4},
        {"plain text", QStringLiteral("hello"), 0, {}, 0},
        {"lone high surrogate", QString(QChar(0xD83D)), 0, {}, 0},
        {"negative position", smile, -1, {}, -1},
        {"past the end", smile, 5, {}, 5},
        {"empty text", QString(), 0, {}, 0},
    };
    for (const auto& c : cases)
    {
        const auto [found, after] = read(c.text, c.from);
        EXPECT_EQ(found, c.expected) << c.what;
        EXPECT_EQ(after, c.after) << c.what;
    }
    // Eleven smiles: one read takes the first only.
    QString eleven;
    for (int i = 0; i < 11; ++i)
        eleven += smile;
    EXPECT_EQ(read(eleven).second, 2);
}

TEST_F(EmojiTableTest, FindsRecordsAndFlagsByName)
{
    const auto& plain = Emoji::findRecord(code({0x263A}));
    const auto& qualified = Emoji::findRecord(code({0x263A, 0xFE0F}));
    ASSERT_TRUE(Emoji::isValidRecord(plain));
    EXPECT_EQ(&plain, &qualified);
    EXPECT_EQ(plain.baseName, QStringLiteral("263a"));
    EXPECT_FALSE(Emoji::isValidRecord(Emoji::findRecord({})));
    EXPECT_FALSE(Emoji::isValidRecord(Emoji::findRecord(code({'a'}))));
    EXPECT_EQ(Emoji::invalidRecord().pos, -1);

    EXPECT_EQ(Emoji::codeByShortName(QStringLiteral("AF")), code({0x1F1E6, 0x1F1EB}));
    EXPECT_EQ(Emoji::codeByShortName(QStringLiteral("af")), code({0x1F1E6, 0x1F1EB}));
    EXPECT_TRUE(Emoji::codeByShortName(QStringLiteral("zz")).isEmpty());
    EXPECT_TRUE(Emoji::codeByShortName({}).isEmpty());
}

TEST_F(EmojiTableTest, PickerListsCategoriesWithoutVariants)
{
    const QStringList expected = {QStringLiteral("people"), QStringLiteral("nature"), QStringLiteral("food"), QStringLiteral("activity"),
                                  QStringLiteral("travel"), QStringLiteral("objects"), QStringLiteral("symbols"), QStringLiteral("flags")};
    EXPECT_EQ(Emoji::categories(), expected);
    EXPECT_TRUE(Emoji::recordsOfCategory(QStringLiteral("modifier")).isEmpty());
    EXPECT_TRUE(Emoji::recordsOfCategory(QStringLiteral("no such")).isEmpty());

    const auto& people = Emoji::recordsOfCategory(QStringLiteral("people"));
    ASSERT_FALSE(people.isEmpty());
    const auto shown = [&people](const Emoji::EmojiCode& c)
    { return std::any_of(people.cbegin(), people.cend(), [&c](const auto& r) { return r.fullCode == c || r.baseCode == c; }); };
    const Emoji::EmojiCode toned = code({0x1F44D, 0x1F3FB});
    EXPECT_TRUE(Emoji::isValidRecord(Emoji::findRecord(toned)));
    EXPECT_FALSE(shown(toned)) << "tone variants have no cell";
    EXPECT_TRUE(shown(code({0x1F44D})));
    EXPECT_FALSE(shown(code({0x1F46A}))) << "excluded family";
    EXPECT_TRUE(Emoji::isValidRecord(Emoji::findRecord(code({0x1F46A})))) << "excluded ones are still known";
    for (const auto& category : Emoji::categories())
        for (const auto& r : Emoji::recordsOfCategory(category))
            ASSERT_EQ(r.category, category);
}

TEST_F(EmojiTableTest, PicturesAtEverySizeAreCachedOnce)
{
    Emoji::clearEmojiCache();
    const QImage small = Emoji::getEmoji(code({0x1F600}), 32);
    ASSERT_EQ(small.size(), QSize(32, 32));
    EXPECT_GT(small.pixelColor(16, 16).alpha(), 0) << "the font draws the face";
    EXPECT_EQ(Emoji::getEmoji(code({0x1F600}), 64).size(), QSize(64, 64));
    EXPECT_EQ(Emoji::emojiCacheSize(), 2);
    EXPECT_EQ(Emoji::getEmoji(code({0x1F600}), 32).cacheKey(), small.cacheKey()) << "served from the cache";
    Emoji::getEmoji(code({0x263A}), 32);
    Emoji::getEmoji(code({0x263A, 0xFE0F}), 32);
    EXPECT_EQ(Emoji::emojiCacheSize(), 3) << "two codes of one record share an entry";
    EXPECT_TRUE(Emoji::getEmoji({}, 32).isNull());
    EXPECT_TRUE(Emoji::getEmoji(code({'a'}), 32).isNull());
    EXPECT_EQ(Emoji::emojiCacheSize(), 3);
    EXPECT_EQ(Emoji::getEmojiUncached(code({0x1F1E6, 0x1F1EB}), 24).size(), QSize(24, 24));
    EXPECT_EQ(Emoji::emojiCacheSize(), 3);
    EXPECT_TRUE(Emoji::renderEmojiFile(QStringLiteral("zz-not-hex"), 0).isNull());
    const QImage missing = Emoji::renderEmojiFile(QStringLiteral("e0001"), 16);
    EXPECT_EQ(missing.size(), QSize(16, 16)) << "a picture the font lacks is a transparent square";

    // Sizes follow the interface scale.
    struct Scale { double k; int text; int picker; };
    for (const auto& s : {Scale{1.0, 22, 32}, Scale{1.5, 32, 48}, Scale{3.0, 66, 96}, Scale{1.75, 0, 32}})
    {
        Utils::setScaleCoefficient(s.k);
        if (Utils::getScaleCoefficient() != s.k)
            continue; // the scale setter keeps only supported values
        EXPECT_EQ(Emoji::textEmojiSize(), s.text) << s.k;
        EXPECT_EQ(Emoji::pickerEmojiSize(), s.picker) << s.k;
    }
    Utils::setScaleCoefficient(1.0);
    EXPECT_EQ(Emoji::getEmojiImage(code({0x1F600}), 21).size(), QSize(22, 22));
    EXPECT_EQ(Emoji::getEmojiImage(code({0x1F600}), 20).size(), QSize(20, 20));
}
