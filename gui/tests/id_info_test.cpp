// Id info, presence texts, link metadata and mention suggestions read from the core's answers.
#include "gui/tests/coll_builder.h"

#include "common/config/configuration.h"
#include "gui/data/id_info.h"
#include "gui/data/last_seen.h"
#include "gui/data/link_metadata.h"
#include "gui/data/mention_suggest.h"
#include "gui/utils/translator.h"

#include <gtest/gtest.h>

namespace
{
    Data::LastSeen secondsAgo(int64_t seconds)
    {
        return Data::LastSeen{QDateTime::currentSecsSinceEpoch() - seconds, Data::LastSeen::State::normal};
    }
}

TEST(Presence, StatusTexts)
{
    using State = Data::LastSeen::State;
    struct Case
    {
        const char* name;
        Data::LastSeen lastSeen;
        bool withoutPrefix;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"online", Data::LastSeen::online(), false, QStringLiteral("Online")},
        {"online without prefix", Data::LastSeen::online(), true, QStringLiteral("Online")},
        {"nothing known", Data::LastSeen{}, false, QString()},
        {"blocked without a time", Data::LastSeen{std::nullopt, State::blocked}, false, QStringLiteral("Blocked")},
        {"never seen", Data::LastSeen{std::nullopt, State::absent}, false, QStringLiteral("Have never been here")},
        {"bot", Data::LastSeen::bot(), false, QStringLiteral("Bot")},
        {"unavailable", Data::LastSeen::unavailable(), false, QStringLiteral("Status data is not available")},
        {"a negative time", Data::LastSeen{-5, State::normal}, false, QString()},
        {"50 seconds ago", secondsAgo(50), false, QStringLiteral("Seen just now")},
        {"in the future", secondsAgo(-100), false, QStringLiteral("Seen just now")},
        {"61 seconds ago", secondsAgo(61), false, QStringLiteral("Seen 1 minute ago")},
        {"22 minutes ago", secondsAgo(22 * 60 + 5), false, QStringLiteral("Seen 22 minutes ago")},
        {"5 minutes ago without prefix", secondsAgo(5 * 60 + 5), true, QStringLiteral("5 minutes ago")},
        {"59 minutes ago", secondsAgo(3590), false, QStringLiteral("Seen 59 minutes ago")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lastSeen.getStatusString(c.withoutPrefix), c.expected) << c.name;

    const auto hourAgo = secondsAgo(3600);
    EXPECT_EQ(hourAgo.getStatusString(), QStringLiteral("Seen ") + Utils::GetTranslator()->formatRelativeDate(hourAgo.dateTime(), true));
}

TEST(Presence, CountFormsAndReading)
{
    const auto form = [](int n) { return Utils::Translator::getNumberString(n, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("21")); };
    EXPECT_EQ(form(1), QStringLiteral("1"));
    EXPECT_EQ(form(21), QStringLiteral("21"));
    EXPECT_EQ(form(11), QStringLiteral("5"));
    EXPECT_EQ(form(22), QStringLiteral("2"));
    EXPECT_EQ(form(12), QStringLiteral("5"));
    EXPECT_EQ(form(59), QStringLiteral("5"));

    const auto read = Data::unserializeLastSeen(Coll().c("lastseen", Coll().i64("time", 0).s("state", QStringLiteral("Blocked"))));
    EXPECT_EQ(read.time, std::optional<int64_t>(0));
    EXPECT_EQ(read.state, Data::LastSeen::State::normal) << "state names are exact";
    EXPECT_EQ(Data::unserializeLastSeen(Coll().s("lastseen", QStringLiteral("x"))), Data::LastSeen{});
}

TEST(IdInfo, ReadingAndDisplayNames)
{
    auto info = Data::unserializeIdInfo(Coll().c("user", Coll().s("sn", QStringLiteral("u@x")).s("name", QStringLiteral("Nick Name"))
        .s("first_name", QStringLiteral("F")).s("last_name", QStringLiteral("L")).b("bot", true)));
    EXPECT_EQ(info.type, Data::IdInfo::Type::user);
    EXPECT_TRUE(info.isBot);
    auto overrides = std::make_shared<config::external_configuration>();
    overrides->features = {{config::features::allow_contacts_rename, false}};
    config::set_external_configuration(overrides, false);
    EXPECT_EQ(info.displayName(), QStringLiteral("F L"));

    overrides = std::make_shared<config::external_configuration>();
    overrides->features = {{config::features::allow_contacts_rename, false}, {config::features::leading_last_name, true}};
    config::set_external_configuration(overrides, false);
    EXPECT_EQ(info.displayName(), QStringLiteral("L F"));
    overrides = std::make_shared<config::external_configuration>();
    overrides->features = {{config::features::allow_contacts_rename, true}};
    config::set_external_configuration(overrides, false);
    EXPECT_EQ(info.displayName(), QStringLiteral("Nick Name"));
    config::reset_external_configuration();

    const auto chat = Data::unserializeIdInfo(Coll().c("chat", Coll().s("name", QStringLiteral("Team")).s("first_name", QStringLiteral("F")).i64("member_count", 12)));
    EXPECT_EQ(chat.type, Data::IdInfo::Type::chat);
    EXPECT_EQ(chat.memberCount, 12);
    EXPECT_EQ(chat.displayName(), QStringLiteral("Team"));

    EXPECT_EQ(Data::unserializeIdInfo(Coll().i("error", 5).c("user", Coll().s("sn", QStringLiteral("u")))).type, Data::IdInfo::Type::none);
    EXPECT_EQ(Data::unserializeIdInfo(Coll().s("user", QStringLiteral("u")).i("chat", 1)).type, Data::IdInfo::Type::none);
}

TEST(LinkMetadata, KindsSizesAndSuggestions)
{
    const auto link = Data::unserializeLinkMetadata(Coll().s("content_type", QStringLiteral("article-gif")).i("preview_width", 10).i("preview_height", 20));
    EXPECT_EQ(link.getContentKind(), Data::LinkContentKind::articleGif);
    EXPECT_EQ(link.getPreviewSize(), QSize(10, 20));
    EXPECT_FALSE(link.getOriginSize().isValid());
    EXPECT_EQ(link.getFileSize(), -1);
    EXPECT_EQ(Data::LinkMetadata::kindOf(QStringLiteral("Image")), Data::LinkContentKind::none);

    const auto image = Data::unserializeImageMetadata(Coll().s("title", QStringLiteral("t")).i64("file_size", 99).s("content_type", QStringLiteral("image")));
    EXPECT_TRUE(image.getTitle().isEmpty()) << "image metadata carries no title";
    EXPECT_EQ(image.getFileSize(), 99);
    EXPECT_EQ(image.getContentKind(), Data::LinkContentKind::image);

    const Logic::MentionSuggest withAt(Coll().s("aimid", QStringLiteral("a@x")).s("nick", QStringLiteral("nick")));
    EXPECT_EQ(withAt.nick, QStringLiteral("a@x"));
    const Logic::MentionSuggest number(Coll().s("aimid", QStringLiteral("123")).s("nick", QStringLiteral("nick")));
    EXPECT_EQ(number.nick, QStringLiteral("nick"));
    EXPECT_TRUE(Logic::MentionSuggest(QStringLiteral("~threads~"), {}, {}).isServiceEntry());
    EXPECT_TRUE(Logic::MentionSuggest(Coll()).aimId.isEmpty());
}
