// What the local messenger service sends a session (own profile, contact list, dialog states)
// read by the core's event reader and records.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "core/wim/contactlist.h"
#include "core/wim/events/fetch_event_contacts.h"
#include "core/wim/events/fetch_event_dlg_state.h"
#include "core/wim/events/fetch_event_list.h"
#include "core/wim/my_info.h"
#include "testing/messenger_service/store.h"
#include "wim_test_support.h"

using namespace core;
using namespace core::wim;
using namespace messenger_service;

namespace
{
    const QString ann = QStringLiteral("ann@tessary.test");
    const QString ben = QStringLiteral("ben@tessary.test");
    const QString chat = QStringLiteral("crew@chat.sendrik");

    fixture make_fixture()
    {
        const auto account = [](const QString& aimid, const QString& friendly) {
            return QJsonObject{ { "aimId", aimid }, { "friendly", friendly }, { "password", password_hash::make("pw", 10).to_json() } };
        };
        QJsonArray messages;
        for (int i = 0; i < 3; ++i)
            messages.append(QJsonObject{ { "from", i % 2 ? ben : ann }, { "text", QString::number(i) } });
        const QJsonObject root{
            { "accounts", QJsonArray{ account(ann, "Ann"), account(ben, "Ben") } },
            { "chats", QJsonArray{ QJsonObject{ { "sn", chat }, { "name", "Crew" }, { "members", QJsonArray{ ann, ben } } } } },
            { "dialogs", QJsonArray{ QJsonObject{ { "members", QJsonArray{ ann, ben } }, { "messages", messages } } } },
        };
        QString error;
        auto parsed = fixture::parse(QJsonDocument(root).toJson(), &error);
        EXPECT_TRUE(parsed) << error.toStdString();
        return parsed ? *parsed : fixture{};
    }

    // The session's queued events as one long-poll reply.
    QByteArray reply_of(const session& s)
    {
        QJsonArray events;
        for (const auto& e : s.events)
            events.append(QJsonObject{ { "type", e.type }, { "eventData", e.data } });
        return QJsonDocument(QJsonObject{ { "events", events }, { "fetchBaseURL", "http://127.0.0.1/" }, { "ts", 1700000000 } }).toJson();
    }

    const queued_event* find_event(const session& s, const QString& type)
    {
        for (const auto& e : s.events)
            if (e.type == type)
                return &e;
        return nullptr;
    }

    rapidjson::Document json_of(const QJsonObject& object)
    {
        return wim_testing::parse_json(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
    }
}

TEST(events_from_the_service, a_new_session_hears_its_profile_contacts_and_dialogs)
{
    store data{ make_fixture(), [] { return qint64(1700000000); }, 100 };
    session& s = data.start_session(ann, {});
    data.greet(s);

    const auto* info_event = find_event(s, "myInfo");
    ASSERT_TRUE(info_event);
    my_info info;
    ASSERT_EQ(info.unserialize(json_of(info_event->data.toObject())), 0);
    EXPECT_EQ(info.get_aimid(), ann);
    EXPECT_EQ(info.get_friendly(), "Ann");
    EXPECT_EQ(info.get_state(), "online");

    const auto* buddies_event = find_event(s, "buddylist");
    ASSERT_TRUE(buddies_event);
    contactlist list;
    ASSERT_EQ(list.unserialize_json(json_of(buddies_event->data.toObject())), 0);
    EXPECT_TRUE(list.exist(ben));
    ASSERT_TRUE(list.get_presence(ben.toStdString()));
    EXPECT_EQ(list.get_presence(ben.toStdString())->friendly, "Ben");
    EXPECT_FALSE(list.exist(ann)) << "the own account is not a contact";

    const auto reply = reply_of(s);
    const auto doc = wim_testing::parse_json(reply.toStdString());
    fetch_event_list events;
    ASSERT_EQ(events.read_events(doc, reply, ann), 0);
    EXPECT_EQ(events.get_events_count(), static_cast<int32_t>(s.events.size()));

    // The own profile and the contact list come first, then the dialog states.
    auto first = events.pop_event();
    ASSERT_TRUE(std::dynamic_pointer_cast<fetch_event_my_info>(first));
    EXPECT_EQ(std::dynamic_pointer_cast<fetch_event_my_info>(first)->get_info()->get_aimid(), ann);
    auto second = events.pop_event();
    ASSERT_TRUE(std::dynamic_pointer_cast<fetch_event_buddy_list>(second));
    EXPECT_TRUE(std::dynamic_pointer_cast<fetch_event_buddy_list>(second)->get_contactlist()->exist(ben));
    std::vector<std::shared_ptr<fetch_event_dlg_state>> states;
    while (auto event = events.pop_event())
    {
        auto state = std::dynamic_pointer_cast<fetch_event_dlg_state>(event);
        ASSERT_TRUE(state) << "after the profile and the contacts, a greeting holds dialog states";
        states.push_back(std::move(state));
    }
    ASSERT_EQ(states.size(), 1u) << "one dialog holds messages";
    const auto& dialog = *states.front();
    EXPECT_EQ(dialog.get_aimid(), ben.toStdString());
    const auto stored = data.messages(ann, ben);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(dialog.get_dlg_state().get_last_msgid(), stored.back().id);
    ASSERT_EQ(dialog.get_tail_messages()->size(), 1u);
    EXPECT_EQ(dialog.get_tail_messages()->front()->msgid, stored.back().id);
    EXPECT_EQ(dialog.get_tail_messages()->front()->prev_msgid, stored[1].id);
    EXPECT_EQ(dialog.get_dlg_state().friendly_, "Ben");
}

TEST(events_from_the_service, a_message_reaches_the_other_side_as_a_dialog_state_with_its_tail)
{
    store data{ make_fixture(), [] { return qint64(1700000000); }, 100 };
    session& a = data.start_session(ann, {});
    session& b = data.start_session(ben, {});
    const auto sent = data.send(b, outgoing_message{ chat, "req-1", "hello crew", {}, {}, 0 });
    ASSERT_EQ(sent.result, send_result::outcome::stored);

    const auto reply = reply_of(a);
    const auto doc = wim_testing::parse_json(reply.toStdString());
    fetch_event_list events;
    ASSERT_EQ(events.read_events(doc, reply, ann), 0);
    const auto state = std::dynamic_pointer_cast<fetch_event_dlg_state>(events.pop_event());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->get_aimid(), chat.toStdString());
    EXPECT_EQ(state->get_dlg_state().get_last_msgid(), sent.id);
    ASSERT_EQ(state->get_tail_messages()->size(), 1u);
    const auto& message = *state->get_tail_messages()->front();
    EXPECT_EQ(message.msgid, sent.id);
    EXPECT_EQ(message.text, "hello crew");
    EXPECT_FALSE(message.is_outgoing());
}
