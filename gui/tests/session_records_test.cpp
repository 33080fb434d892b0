// Sessions, linked-account providers, smart-reply suggestions and typing records.
#include "gui/tests/coll_builder.h"
#include "gui/tests/dispatcher_fixture.h"

#include "gui/cache/friendly_container.h"

#include <QtTest/QSignalSpy>

using SessionRecordsTest = DispatcherFixture;

TEST_F(SessionRecordsTest, SessionsAndProvidersReachTheSettings)
{
    std::vector<std::vector<Data::SessionInfo>> sessions;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::activeSessionsList, [&sessions](const std::vector<Data::SessionInfo>& list) { sessions.push_back(list); });
    send("sessions/get/result", 0, [](core::coll_helper& h)
    {
        core::ibase_ptr<core::iarray> array(h->create_array());
        for (const auto& c : {Coll().s("name", QStringLiteral("  Laptop  ")).i64("started", 100).b("current", true), Coll().i("name", 5)})
        {
            core::ibase_ptr<core::ivalue> value(h->create_value());
            value->set_as_collection(c.get());
            array->push_back(value.get());
        }
        h.set_value_as_array("sessions", array.get());
    });
    deliver();
    ASSERT_EQ(sessions.size(), 1u);
    const auto& list = sessions.front();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, QStringLiteral("Laptop"));
    EXPECT_EQ(list[0].started, QDateTime::fromSecsSinceEpoch(100));
    EXPECT_TRUE(list[0].current);
    EXPECT_TRUE(list[1].name.isEmpty()) << "a name of the wrong type reads as empty";
    EXPECT_EQ(list[1].started, QDateTime::fromSecsSinceEpoch(0)) << "no start time shows the epoch";
    EXPECT_TRUE(Data::currentSessionPlaceholder().current);

    QSignalSpy providers(dispatcher_, &Ui::core_dispatcher::receivedProvidersList);
    send("plexa/providers/result", 0, [](core::coll_helper& h)
    {
        core::ibase_ptr<core::iarray> array(h->create_array());
        for (const auto& c : {Coll().s("type", QStringLiteral("ESIA")).b("available", true), Coll().s("type", QStringLiteral("esia"))})
        {
            core::ibase_ptr<core::ivalue> value(h->create_value());
            value->set_as_collection(c.get());
            array->push_back(value.get());
        }
        h.set_value_as_array("providers", array.get());
    });
    deliver();
    ASSERT_EQ(providers.count(), 1);
    const auto found = providers.front().front().value<QList<Data::ProviderInfo>>();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].name, QStringLiteral("Gosuslugi"));
    EXPECT_TRUE(found[0].available);
    EXPECT_EQ(found[1].name, QStringLiteral("esia")) << "kind texts are exact";
    EXPECT_FALSE(found[1].available);
    EXPECT_EQ(Data::providerActionName(QStringLiteral("esia"), true), QStringLiteral("esia"));
    EXPECT_EQ(Data::providerActionName(QStringLiteral("ESIA"), false), QStringLiteral("Gosuslugi unlink action name"));
    EXPECT_EQ(Data::providerActionText(Data::ProviderAction::unlink), QStringLiteral("unlink"));
}

TEST(SmartreplyAndTyping, SuggestionsAndTypingNames)
{
    Data::SmartreplySuggest text;
    Data::SmartreplySuggest::unserialize(text, Coll().i("type", 3).s("data", QStringLiteral("Sure")).i64("msgId", 9));
    ASSERT_TRUE(std::holds_alternative<QString>(text.data));
    EXPECT_TRUE(text.isTextType());

    Data::SmartreplySuggest sticker;
    Data::SmartreplySuggest::unserialize(sticker, Coll().i("type", 2).s("data", QStringLiteral("fs123")).s("contact", QStringLiteral("c@x")));
    ASSERT_TRUE(std::holds_alternative<Utils::FileSharingId>(sticker.data));
    EXPECT_FALSE(std::get<Utils::FileSharingId>(sticker.data).sourceId);
    Coll back;
    sticker.serialize(back.get());
    EXPECT_EQ(back.helper().get_value_as_qstring("data"), QStringLiteral("fs123"));

    Data::SmartreplySuggest empty;
    Data::SmartreplySuggest::unserialize(empty, Coll());
    EXPECT_EQ(empty.msgId, 0);

    Logic::getFriendlyContainer()->updateFriendly(QStringLiteral("peer@x"), QStringLiteral("Peer"), {});
    Logic::getFriendlyContainer()->updateFriendly(QStringLiteral("typer@x"), QStringLiteral("Typer"), {});
    Logic::TypingFires oneToOne{QStringLiteral("peer@x"), {}, {}, 0};
    EXPECT_EQ(oneToOne.getChatterName(), QStringLiteral("Peer"));
    Logic::TypingFires inChat{QStringLiteral("chat@x"), QStringLiteral("typer@x"), {}, 0};
    EXPECT_EQ(inChat.getChatterName(), QStringLiteral("Typer"));
}
