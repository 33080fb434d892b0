#include "gui/tests/dispatcher_fixture.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/data/chat_info.h"
#include "gui/search/info_storage.h"

#include <QtTest/QSignalSpy>

#include <algorithm>

namespace
{
    using Fill = std::function<void(core::coll_helper&)>;

    // One group of a contact-list collection: its keys and its contacts' keys.
    struct GroupSpec
    {
        int id;
        const char* name;
        bool removed;
        std::vector<Fill> contacts;
    };

    Fill contact(const char* id, const Fill& more = {})
    {
        return [id, more](core::coll_helper& c)
        {
            if (id)
                c.set_value_as_string("aimId", id);
            if (more)
                more(c);
        };
    }

    class ContactListModelTest : public DispatcherFixture
    {
    protected:
        void TearDown() override
        {
            Logic::resetContactListModel();
            deliver();
            DispatcherFixture::TearDown();
        }

        static void addCollection(core::coll_helper& h, core::iarray* array, const Fill& fill)
        {
            core::ibase_ptr<core::icollection> element(h->create_collection());
            core::coll_helper e(element.get(), false);
            fill(e);
            core::ibase_ptr<core::ivalue> value(h->create_value());
            value->set_as_collection(element.get());
            array->push_back(value.get());
        }

        void sendList(const char* name, const char* type, const std::vector<GroupSpec>& groups)
        {
            send(name, 0, [&](core::coll_helper& h)
            {
                h.set_value_as_string("type", type);
                core::ibase_ptr<core::iarray> array(h->create_array());
                for (const auto& group : groups)
                {
                    addCollection(h, array.get(), [&](core::coll_helper& g)
                    {
                        g.set_value_as_int("group_id", group.id);
                        g.set_value_as_string("group_name", group.name);
                        g.set_value_as_bool("removed", group.removed);
                        core::ibase_ptr<core::iarray> contacts(h->create_array());
                        for (const auto& fill : group.contacts)
                            addCollection(h, contacts.get(), fill);
                        g.set_value_as_array("contacts", contacts.get());
                    });
                }
                h.set_value_as_array("groups", array.get());
            });
            deliver();
        }

        static QStringList sortedIds()
        {
            auto ids = Logic::getContactListModel()->contactIds();
            ids.sort();
            return ids;
        }
    };
}

// Lists and diffs go through the dispatcher's own handlers; each step states the ids the model
// then holds and the answers for the ids it names.
TEST_F(ContactListModelTest, ListsAndDiffsFillAndEmptyTheModel)
{
    auto model = Logic::getContactListModel();
    QSignalSpy removed(model, &Logic::ContactListModel::contactRemoved);
    QSignalSpy mutes(model, &Logic::ContactListModel::muteChanged);

    struct Expect
    {
        const char* id;
        bool muted;
        bool channel;
        bool chat;
        bool isPublic;
        bool bot;
        QString friendly;
    };
    struct Step
    {
        const char* name;
        const char* message;
        const char* type;
        std::vector<GroupSpec> groups;
        QStringList ids;
        std::vector<Expect> expects;
        QStringList removedIds;
        int muteSignals;
    };
    const Step steps[] = {
        {"full list; sms entries and entries without an id are left out", "contactlist", "full",
            {{1, "Friends", false, {
                contact("anna@x", [](core::coll_helper& c) { c.set_value_as_string("friendly", "Anna"); c.set_value_as_bool("mute", true); }),
                contact("sms@x", [](core::coll_helper& c) { c.set_value_as_string("userType", "sms"); }),
                contact(nullptr, [](core::coll_helper& c) { c.set_value_as_string("friendly", "Nobody"); }),
             }},
             {2, "Work", false, {
                contact("news@chat.x", [](core::coll_helper& c) { c.set_value_as_bool("is_chat", true); c.set_value_as_bool("channel", true); c.set_value_as_bool("public", true); }),
                contact("helper@x", [](core::coll_helper& c) { c.set_value_as_bool("bot", true); }),
             }}},
            {"anna@x", "helper@x", "news@chat.x"},
            {{"anna@x", true, false, false, false, false, "Anna"}, {"news@chat.x", false, true, true, true, false, "news@chat.x"}, {"helper@x", false, false, false, false, true, "helper@x"}},
            {}, 0},
        {"diff: a known id is merged, a new deleted record never arrives, is-chat never changes", "contactlist/diff", "diff",
            {{1, "Friends", false, {
                contact("anna@x", [](core::coll_helper& c) { c.set_value_as_bool("mute", false); }),
                contact("ghost@x", [](core::coll_helper& c) { c.set_value_as_bool("deleted", true); }),
             }},
             {2, "Work", false, {
                contact("news@chat.x", [](core::coll_helper& c) { c.set_value_as_bool("channel", true); c.set_value_as_bool("public", true); }),
             }}},
            {"anna@x", "helper@x", "news@chat.x"},
            {{"anna@x", false, false, false, false, false, "anna@x"}, {"ghost@x", false, false, false, false, false, {}}, {"news@chat.x", false, true, true, true, false, "news@chat.x"}},
            {}, 1},
        {"wrong-typed keys read as their defaults", "contactlist/diff", "diff",
            {{1, "Friends", false, {
                contact("anna@x", [](core::coll_helper& c) { c.set_value_as_string("mute", "yes"); c.set_value_as_int("friendly", 7); }),
             }}},
            {"anna@x", "helper@x", "news@chat.x"},
            {{"anna@x", false, false, false, false, false, "anna@x"}},
            {}, 0},
        {"a known record marked deleted leaves", "contactlist/diff", "diff",
            {{2, "Work", false, {contact("helper@x", [](core::coll_helper& c) { c.set_value_as_bool("deleted", true); c.set_value_as_bool("bot", true); })}}},
            {"anna@x", "news@chat.x"},
            {{"helper@x", false, false, false, false, true, {}}},
            {"helper@x"}, 0},
        {"type deleted removes what it names, and the members of removed groups", "contactlist/diff", "deleted",
            {{1, "Friends", true, {contact("nobody@x")}}},
            {"news@chat.x"},
            {{"anna@x", false, false, false, false, false, {}}},
            {"nobody@x", "anna@x", "1"}, 0},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        removed.clear();
        mutes.clear();
        sendList(step.message, step.type, step.groups);
        EXPECT_EQ(sortedIds(), step.ids);
        EXPECT_EQ(model->rowCount(), step.ids.size()) << "contact groups are not rows while groups are off";
        for (const auto& e : step.expects)
        {
            const QString id = QString::fromLatin1(e.id);
            SCOPED_TRACE(e.id);
            EXPECT_EQ(model->isMuted(id), e.muted);
            EXPECT_EQ(model->isChannel(id), e.channel);
            EXPECT_EQ(model->isChat(id), e.chat);
            EXPECT_EQ(model->isPublic(id), e.isPublic);
            EXPECT_EQ(model->isBot(id), e.bot);
            const auto item = model->getContactItem(id);
            EXPECT_EQ(item ? item->get()->getFriendly() : QString(), e.friendly);
        }
        QStringList removedIds;
        for (const auto& args : removed)
            removedIds << args.at(0).toString();
        EXPECT_EQ(removedIds, step.removedIds);
        EXPECT_EQ(mutes.size(), step.muteSignals);
    }
}

TEST_F(ContactListModelTest, PresenceMergesIntoKnownContactsOnly)
{
    auto model = Logic::getContactListModel();
    sendList("contactlist", "full", {{5, "Friends", false, {contact("anna@x", [](core::coll_helper& c)
    {
        c.set_value_as_string("abContactName", "Anna Book");
        c.set_value_as_string("friendly", "Anna");
    })}}});
    model->setCheckedItem(QStringLiteral("anna@x"), true);
    QSignalSpy changed(model, &Logic::ContactListModel::contactChanged);

    send("contact/presence", 0, [](core::coll_helper& c)
    {
        c.set_value_as_string("aimid", "anna@x");
        c.set_value_as_string("friendly", "Anna K");
        c.set_value_as_bool("is_chat", true);
    });
    send("contact/presence", 0, [](core::coll_helper& c) { c.set_value_as_string("aimid", "stranger@x"); });
    sendNull("contact/presence", 0);
    deliver();

    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model->contactIds(), QStringList{QStringLiteral("anna@x")}) << "presence never creates an item";
    const auto item = model->getContactItem(QStringLiteral("anna@x"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->get()->getFriendly(), QStringLiteral("Anna K"));
    EXPECT_EQ(item->get()->groupId, 5) << "a buddy without a group keeps the contact's group";
    EXPECT_EQ(item->get()->abContactName, QStringLiteral("Anna Book"));
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(item->isChat());
}

// The removal result and the outgoing count arrive as their own core messages.
TEST_F(ContactListModelTest, RemovalResultAndOutgoingCount)
{
    auto model = Logic::getContactListModel();
    sendList("contactlist", "full", {{1, "g", false, {contact("anna@x"), contact("bob@x")}}});
    QSignalSpy removed(model, &Logic::ContactListModel::contactRemoved);

    send("contact/outgoing_count", 0, [](core::coll_helper& h) { h.set_value_as_string("aimid", "bob@x"); h.set_value_as_int("outgoing_count", 12); });
    send("contacts/remove/result", 0, [](core::coll_helper& h) { h.set_value_as_string("contact", "anna@x"); });
    deliver();

    EXPECT_EQ(model->contactIds(), QStringList{QStringLiteral("bob@x")});
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(model->getOutgoingMsgCount(QStringLiteral("bob@x")), 12);
    EXPECT_EQ(model->getOutgoingMsgCount(QStringLiteral("anna@x")), -2);
    EXPECT_EQ(model->indexOf(QStringLiteral("bob@x")), 0) << "the index is rebuilt after a removal";
    const auto row = model->data(model->contactIndex(QStringLiteral("bob@x")), Qt::DisplayRole).value<Data::Contact*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->aimId, QStringLiteral("bob@x"));
}

// Roles come from the item when the chat is in the list, else from the chat info storage.
TEST_F(ContactListModelTest, ByIdAnswersFollowRolesAndChatInfo)
{
    auto model = Logic::getContactListModel();
    sendList("contactlist", "full", {{1, "g", false, {
        contact("group@chat.x", [](core::coll_helper& c) { c.set_value_as_bool("is_chat", true); }),
        contact("news@chat.x", [](core::coll_helper& c) { c.set_value_as_bool("is_chat", true); c.set_value_as_bool("channel", true); }),
    }}});
    QSignalSpy roles(model, &Logic::ContactListModel::yourRoleChanged);

    Data::ChatInfo info;
    info.aimId = QStringLiteral("group@chat.x");
    info.yourRole = QStringLiteral("moder");
    info.youMember = true;
    info.stamp = QStringLiteral("grp");
    model->updateChatInfo(info);
    Data::ChatInfo outside;
    outside.aimId = QStringLiteral("outside@chat.x");
    outside.yourRole = QStringLiteral("readonly");
    outside.defaultRole = QStringLiteral("readonly");
    outside.isPublic = true;
    dispatcher_->getInfoStorage()->updateChatInfo(outside);
    dispatcher_->getInfoStorage()->addBot(QStringLiteral("stored-bot@x"));
    model->setYourRole(QStringLiteral("news@chat.x"), QString());

    struct Case
    {
        const char* id;
        QString role;
        bool adminOrModer;
        bool readonly;
        bool channel;
        bool isPublic;
        bool bot;
    };
    const Case cases[] = {
        {"group@chat.x", QStringLiteral("moder"), true, false, false, false, false},
        {"news@chat.x", QString(), false, true, true, false, false},
        {"outside@chat.x", QStringLiteral("readonly"), false, true, true, true, false},
        {"stored-bot@x", QString(), false, false, false, false, true},
        {"", QString(), false, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        const QString id = QString::fromLatin1(c.id);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(model->getRole(id), c.role);
        EXPECT_EQ(model->isAdminOrModerator(id), c.adminOrModer);
        EXPECT_EQ(model->isReadonly(id), c.readonly);
        EXPECT_EQ(model->isChannel(id), c.channel);
        EXPECT_EQ(model->isPublic(id), c.isPublic);
        EXPECT_EQ(model->isBot(id), c.bot);
    }
    EXPECT_EQ(model->getChatStamp(QStringLiteral("group@chat.x")), QStringLiteral("grp"));
    EXPECT_EQ(roles.size(), 2);

    // A chat whose info says the user is not a member is read-only, whatever role it names.
    info.youMember = false;
    model->updateChatInfo(info);
    EXPECT_EQ(model->getRole(QStringLiteral("group@chat.x")), QStringLiteral("notamember"));
    EXPECT_TRUE(model->isReadonly(QStringLiteral("group@chat.x")));
}

TEST_F(ContactListModelTest, RowsDataAndFlags)
{
    auto model = Logic::getContactListModel();
    // Two messages, so that anna is the first item.
    sendList("contactlist", "full", {{1, "g", false, {contact("anna@x")}}});
    sendList("contactlist/diff", "diff", {{1, "g", false, {contact("bob@x")}}});
    model->addTemporaryContact(QStringLiteral("temp@x"), QStringLiteral("Temp"), true);

    EXPECT_EQ(model->rowCount(), 2) << "neither the group nor the temporary contact is a row";
    EXPECT_TRUE(model->contains(QStringLiteral("temp@x")));
    EXPECT_FALSE(model->isInContactList(QStringLiteral("temp@x")));
    EXPECT_EQ(model->findContactByDisplayName(QStringLiteral("Temp")), QStringLiteral("temp@x"));

    // A view's index past the shown rows but below the item count shows the first item.
    const QModelIndex second = model->index(1);
    model->setContactVisible(QStringLiteral("anna@x"), false);
    ASSERT_EQ(model->rowCount(), 1);
    const auto first = model->data(model->index(0), Qt::DisplayRole).value<Data::Contact*>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->aimId, QStringLiteral("bob@x"));
    const auto past = model->data(second, Qt::DisplayRole).value<Data::Contact*>();
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(past->aimId, QStringLiteral("anna@x"));
    model->setContactVisible(QStringLiteral("anna@x"), true);

    EXPECT_FALSE(model->flags(model->index(0)).testFlag(Qt::ItemIsSelectable));
    EXPECT_TRUE(model->flags(model->index(1)).testFlag(Qt::ItemIsEnabled));
    EXPECT_FALSE(model->flags(model->index(1)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(model->flags(QModelIndex()), Qt::ItemIsEnabled);

    QSignalSpy removed(model, &Logic::ContactListModel::contactRemoved);
    model->removeTemporaryContacts();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_FALSE(model->contains(QStringLiteral("temp@x")));
    EXPECT_EQ(model->rowCount(), 2);
}
