#include "gui/tests/dispatcher_fixture.h"

#include "gui/utils/inter_connector.h"

#include <QtTest/QSignalSpy>

namespace
{
    struct Msg
    {
        int64_t id;
        int64_t prev = -1;
        bool outgoing = false;
        QString internalId = {};
    };

    void setMessages(core::coll_helper& h, std::string_view name, const QList<Msg>& messages)
    {
        core::ibase_ptr<core::iarray> array(h->create_array());
        for (const auto& m : messages)
        {
            core::ibase_ptr<core::icollection> message(h->create_collection());
            core::coll_helper c(message.get(), false);
            c.set_value_as_int64("id", m.id);
            c.set_value_as_int64("prev_id", m.prev);
            c.set_value_as_bool("outgoing", m.outgoing);
            if (!m.internalId.isEmpty())
                c.set_value_as_string("internal_id", m.internalId.toStdString());
            c.set_value_as_string("text", "hi \u202E there");
            core::ibase_ptr<core::ivalue> value(h->create_value());
            value->set_as_collection(message.get());
            array->push_back(value.get());
        }
        h.set_value_as_array(name, array.get());
    }

    QList<int64_t> ids(const Data::MessageBuddies& list)
    {
        QList<int64_t> result;
        for (const auto& m : list)
            result << m->id;
        return result;
    }

    using HistoryMessagesTest = DispatcherFixture;
}

TEST_F(HistoryMessagesTest, MessageListsCarryTheirOption)
{
    QList<Ui::MessagesBuddiesOpt> options;
    QList<QList<int64_t>> lists;
    QStringList order;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::messageBuddies,
                     [&](const Data::MessageBuddies& list, const QString& aimId, Ui::MessagesBuddiesOpt option, bool, qint64, qint64)
    {
        EXPECT_EQ(aimId, QStringLiteral("chat@x"));
        options << option;
        lists << ids(list);
        order << QStringLiteral("buddies");
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::messagesSuccessfullySent, [&]() { order << QStringLiteral("sent"); });

    struct Case
    {
        const char* name;
        std::function<void(core::coll_helper&)> extra;
        Ui::MessagesBuddiesOpt option;
    };
    const Case cases[] = {
        {"archive/messages/get/result", {}, Ui::MessagesBuddiesOpt::Requested},
        {"archive/buddies/get/result", {}, Ui::MessagesBuddiesOpt::RequestedByIds},
        {"archive/buddies/get/result", [](core::coll_helper& h) { h.set_value_as_bool("updated", true); }, Ui::MessagesBuddiesOpt::Updated},
        {"archive/messages/pending", {}, Ui::MessagesBuddiesOpt::Pending},
        {"messages/received/dlg_state", {}, Ui::MessagesBuddiesOpt::DlgState},
        {"messages/received/init", {}, Ui::MessagesBuddiesOpt::Init},
        {"messages/received/search_mode", {}, Ui::MessagesBuddiesOpt::Search},
        {"messages/received/context", {}, Ui::MessagesBuddiesOpt::Context},
        {"messages/received/message_status", {}, Ui::MessagesBuddiesOpt::MessageStatus},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        options.clear();
        order.clear();
        send(c.name, 0, [&](core::coll_helper& h)
        {
            h.set_value_as_string("contact", "chat@x");
            setMessages(h, "messages", {{1}, {2, 1, true}, {3, 2, true}});
            if (c.extra)
                c.extra(h);
        });
        deliver();
        EXPECT_EQ(options, QList<Ui::MessagesBuddiesOpt>{c.option});
        EXPECT_EQ(order.size(), c.option == Ui::MessagesBuddiesOpt::MessageStatus ? 2 : 1);
        if (c.option == Ui::MessagesBuddiesOpt::MessageStatus)
        {
            EXPECT_EQ(order.front(), QStringLiteral("sent"));
        }
    }
    EXPECT_EQ(Ui::messagesBuddiesOptText(Ui::MessagesBuddiesOpt::MessageStatus), QStringLiteral("MessageStatus option"));
    EXPECT_EQ(Ui::messagesBuddiesOptText(Ui::MessagesBuddiesOpt(42)), QStringLiteral("invalid option"));
}

TEST_F(HistoryMessagesTest, ErrorsIntroJoinAndDeletedLists)
{
    QList<int> errors;
    QList<QList<int64_t>> lists;
    QList<bool> havePending;
    QList<QList<int64_t>> deleted;
    QList<bool> deletedPending;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::messageAccessError, [&](int e) { errors << e; });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::messageBuddies,
                     [&](const Data::MessageBuddies& list, const QString&, Ui::MessagesBuddiesOpt, bool pending, qint64, qint64)
    {
        lists << ids(list);
        havePending << pending;
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::messagesDeleted, [&](const QString&, const Data::MessageBuddies& list)
    {
        deleted << ids(list);
        for (const auto& m : list)
            deletedPending << m->pending;
    });

    send("archive/messages/get/result", 1, [](core::coll_helper& h) { h.set_value_as_int("error", 5); setMessages(h, "messages", {{1}}); });
    deliver();
    EXPECT_EQ(errors, QList<int>{5});
    EXPECT_TRUE(lists.isEmpty());

    // Intro messages join when the last intro message precedes the first message.
    send("archive/messages/get/result", 1, [](core::coll_helper& h)
    {
        setMessages(h, "intro_messages", {{10}, {11, 10}});
        setMessages(h, "messages", {{12, 11}, {13, 12}});
    });
    send("archive/messages/get/result", 1, [](core::coll_helper& h)
    {
        setMessages(h, "intro_messages", {{10}, {11, 10}});
        setMessages(h, "messages", {{20, 19}});
    });
    // Pending messages follow the others; an empty "deleted" still reports.
    send("archive/messages/pending", 1, [](core::coll_helper& h)
    {
        setMessages(h, "messages", {{1}});
        setMessages(h, "pending_messages", {{-1, -1, true, QStringLiteral("abc-17")}});
        setMessages(h, "deleted", {{7}});
    });
    send("archive/messages/get/result", 1, [](core::coll_helper& h) { setMessages(h, "deleted", {}); });
    send("archive/messages/get/result", 1);
    deliver();
    ASSERT_EQ(lists.size(), 5);
    EXPECT_EQ(lists[0], (QList<int64_t>{10, 11, 12, 13}));
    EXPECT_EQ(lists[1], (QList<int64_t>{20}));
    EXPECT_EQ(lists[2], (QList<int64_t>{1, -1}));
    EXPECT_EQ(havePending, (QList<bool>{false, false, true, false, false}));
    EXPECT_EQ(deleted, (QList<QList<int64_t>>{{7}, {}}));
    EXPECT_EQ(deletedPending, QList<bool>{true});
}

TEST_F(HistoryMessagesTest, ChangesErrorsAndNotices)
{
    QStringList seen;
    auto d = dispatcher_;
    QObject::connect(d, &Ui::core_dispatcher::messageIdsFromServer, [&](const QList<int64_t>& i, const QString& a, qint64) { seen << QStringLiteral("server %1 %2").arg(a).arg(i.size()); });
    QObject::connect(d, &Ui::core_dispatcher::messageIdsUpdated, [&](const QList<int64_t>& i, const QString& a, qint64) { seen << QStringLiteral("updated %1 %2").arg(a).arg(i.size()); });
    QObject::connect(d, &Ui::core_dispatcher::messagesModified, [&](const QString& a, const Data::MessageBuddies& l) { seen << QStringLiteral("modified %1 %2").arg(a).arg(l.size()); });
    QObject::connect(d, &Ui::core_dispatcher::messagesDeleted, [&](const QString& a, const Data::MessageBuddies& l) { seen << QStringLiteral("deleted %1 %2").arg(a).arg(l.size()); });
    QObject::connect(d, &Ui::core_dispatcher::messagesPatched, [&](const Data::PatchedMessageIds& p) { seen << QStringLiteral("patched %1 %2").arg(p.contact).arg(p.ids.size()); });
    QObject::connect(d, &Ui::core_dispatcher::messagesReceived, [&](const QString& a, const QStringList& s) { seen << QStringLiteral("senders %1 [%2]").arg(a, s.join(QLatin1Char(','))); });
    QObject::connect(d, &Ui::core_dispatcher::messageContextError, [&](const QString& a, qint64 seq, qint64 id, Ui::MessagesNetworkError e) { seen << QStringLiteral("context %1 %2 %3 %4").arg(a).arg(seq).arg(id).arg(int(e)); });
    QObject::connect(d, &Ui::core_dispatcher::messageLoadAfterSearchError, [&](const QString& a, qint64, qint64 from, qint64 later, qint64 early, Ui::MessagesNetworkError e)
    {
        seen << QStringLiteral("after_search %1 %2 %3 %4 %5").arg(a).arg(from).arg(later).arg(early).arg(int(e));
    });
    QObject::connect(d, &Ui::core_dispatcher::messagesDeletedUpTo, [&](const QString& a, int64_t id) { seen << QStringLiteral("del_up_to %1 %2").arg(a).arg(id); });
    QObject::connect(d, &Ui::core_dispatcher::messagesClear, [&](const QString& a, qint64 seq) { seen << QStringLiteral("clear %1 %2").arg(a).arg(seq); });
    QObject::connect(d, &Ui::core_dispatcher::messagesEmpty, [&](const QString& a, qint64 seq) { seen << QStringLiteral("empty %1 %2").arg(a).arg(seq); });
    QObject::connect(d, &Ui::core_dispatcher::activeDialogHide, [&](const QString& a, Ui::ClosePage c) { seen << QStringLiteral("hide %1 %2").arg(a).arg(int(c)); });
    QObject::connect(&Utils::InterConnector::instance(), &Utils::InterConnector::showRecentsPlaceholder, [&]() { seen << QStringLiteral("show placeholder"); });
    QObject::connect(&Utils::InterConnector::instance(), &Utils::InterConnector::hideRecentsPlaceholder, [&]() { seen << QStringLiteral("hide placeholder"); });

    struct Case
    {
        const char* name;
        int64_t seq;
        std::function<void(core::coll_helper&)> fill;
        QStringList expected;
    };
    const auto contact = [](core::coll_helper& h) { h.set_value_as_string("contact", "c@x"); };
    const Case cases[] = {
        {"messages/received/server", 4, [&](core::coll_helper& h)
            {
                contact(h);
                core::ibase_ptr<core::iarray> a(h->create_array());
                for (int64_t id : {5, 6})
                {
                    core::ibase_ptr<core::ivalue> v(h->create_value());
                    v->set_as_int64(id);
                    a->push_back(v.get());
                }
                h.set_value_as_array("ids", a.get());
                setMessages(h, "deleted", {{5}});
                setMessages(h, "modified", {{6}});
            }, {QStringLiteral("server c@x 2"), QStringLiteral("deleted c@x 1"), QStringLiteral("modified c@x 1")}},
        {"messages/received/updated", 4, [&](core::coll_helper& h) { contact(h); setMessages(h, "modified", {{6}}); }, {QStringLiteral("modified c@x 1")}},
        {"messages/received/server", 4, [&](core::coll_helper& h) { contact(h); h.set_value_as_bool("result", false); setMessages(h, "modified", {{6}}); }, {}},
        {"messages/received/patched/modified", 0, [&](core::coll_helper& h) { contact(h); }, {QStringLiteral("patched c@x 0")}},
        {"messages/received/senders", 0, [&](core::coll_helper& h)
            {
                h.set_value_as_string("aimid", "c@x");
                setStrings(h, "senders", {QStringLiteral("  Ann  "), QString(), QStringLiteral(" ")});
            }, {QStringLiteral("senders c@x [Ann]")}},
        {"messages/received/senders", 0, {}, {QStringLiteral("senders  []")}},
        {"messages/context/error", 8, [&](core::coll_helper& h) { contact(h); h.set_value_as_int64("id", 77); h.set_value_as_bool("is_network_error", true); }, {QStringLiteral("context c@x 8 77 1")}},
        {"messages/load_after_search/error", 8, [&](core::coll_helper& h)
            {
                contact(h);
                h.set_value_as_int64("from", 1);
                h.set_value_as_int64("count_later", 2);
                h.set_value_as_int64("count_early", 3);
            }, {QStringLiteral("after_search c@x 1 2 3 0")}},
        {"messages/del_up_to", 0, [&](core::coll_helper& h) { contact(h); h.set_value_as_int64("id", 9); }, {QStringLiteral("del_up_to c@x 9")}},
        {"messages/clear", 3, contact, {QStringLiteral("clear c@x 3")}},
        {"messages/empty", 3, contact, {QStringLiteral("empty c@x 3")}},
        {"active_dialogs_hide", 0, contact, {QStringLiteral("hide c@x 1")}},
        {"active_dialogs_hide", 0, [&](core::coll_helper& h) { contact(h); h.set_value_as_bool("close_page", false); }, {QStringLiteral("hide c@x 0")}},
        {"active_dialogs_are_empty", 0, {}, {QStringLiteral("show placeholder")}},
        {"active_dialogs_sent", 0, [](core::coll_helper& h) { h.set_value_as_int("dialogs_count", 3); }, {}},
        {"active_dialogs_sent", 0, {}, {QStringLiteral("hide placeholder")}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        seen.clear();
        send(c.name, c.seq, c.fill);
        deliver();
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(HistoryMessagesTest, DialogStatesAndDrafts)
{
    QStringList drafts;
    QList<QStringList> states;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::draft, [&](const QString& contact, const Data::Draft&) { drafts << contact; });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::dlgStates, [&](const QList<Data::DlgState>& list)
    {
        QStringList names;
        for (const auto& s : list)
            names << s.aimid;
        states << names;
    });

    send("dlg_states", 0, [](core::coll_helper& h)
    {
        h.set_value_as_string("my_aimid", "me@x");
        core::ibase_ptr<core::iarray> array(h->create_array());
        for (const char* id : {"A@x", "b@x", "c@x"})
        {
            core::ibase_ptr<core::icollection> state(h->create_collection());
            core::coll_helper s(state.get(), false);
            s.set_value_as_string("contact", id);
            if (std::string_view(id) == "b@x")
            {
                core::ibase_ptr<core::icollection> draft(h->create_collection());
                core::ibase_ptr<core::icollection> message(h->create_collection());
                core::coll_helper(message.get(), false).set_value_as_string("text", "unsent words");
                core::coll_helper(draft.get(), false).set_value_as_collection("message", message.get());
                s.set_value_as_collection("draft", draft.get());
            }
            core::ibase_ptr<core::ivalue> value(h->create_value());
            value->set_as_collection(state.get());
            array->push_back(value.get());
        }
        h.set_value_as_array("dlg_states", array.get());
    });
    send("dlg_states", 0); // no array: nothing at all
    send("dlg_states", 0, [](core::coll_helper& h) { setMessages(h, "dlg_states", {}); });
    deliver();
    EXPECT_EQ(drafts, (QStringList{QStringLiteral("a@x"), QStringLiteral("c@x")}));
    EXPECT_EQ(states, (QList<QStringList>{{QStringLiteral("a@x"), QStringLiteral("b@x"), QStringLiteral("c@x")}, {}}));
}

TEST_F(HistoryMessagesTest, HistoryRequestsWriteTheirKeys)
{
    Ui::GetMessagesParams params;
    params.countEarly = 30;
    params.countLater = 5;
    params.from = 123;
    params.isFirstRequest = true;
    const qint64 seq = dispatcher_->getMessages(QStringLiteral("c@x"), params);
    dispatcher_->setLastRead(QStringLiteral("c@x"), 99, 2);
    dispatcher_->setDialogOpened(QStringLiteral("c@x"), true);
    dispatcher_->setDialogOpened(QStringLiteral("c@x"), false);

    const auto get = core_->postsNamed("archive/messages/get");
    ASSERT_EQ(get.size(), 1);
    EXPECT_EQ(get.front().seq, seq);
    core::coll_helper g(get.front().collection, false);
    EXPECT_EQ(g.get_value_as_int64("count_early"), 30);
    EXPECT_EQ(g.get_value_as_int64("count_later"), 5);
    EXPECT_EQ(g.get_value_as_int64("from"), 123);
    EXPECT_TRUE(g.get_value_as_bool("is_first_request"));
    EXPECT_FALSE(g.get_value_as_bool("need_prefetch"));
    const auto read = core_->postsNamed("dlg_state/set_last_read");
    ASSERT_EQ(read.size(), 1);
    EXPECT_FALSE(core::coll_helper(read.front().collection, false).get_value_as_bool("read_all"));
    EXPECT_EQ(core::coll_helper(read.front().collection, false).get_value_as_int64("message"), 99);
    EXPECT_EQ(core_->postsNamed("dialogs/add").size(), 1);
    EXPECT_EQ(core_->postsNamed("dialogs/remove").size(), 1);
}

TEST(MessageReader, PendingScheduledAndReadMarks)
{
    core::ibase_ptr<core::icollection> collection(new core::collection());
    core::coll_helper c(collection.get(), false);
    c.set_value_as_int64("id", 5);
    c.set_value_as_bool("outgoing", true);
    EXPECT_TRUE(Data::unserializeMessage(c, {}, {}, -1, 4, {})->notReadByPeer);
    EXPECT_FALSE(Data::unserializeMessage(c, {}, {}, -1, 5, {})->notReadByPeer);

    c.set_value_as_int64("id", -1);
    c.set_value_as_string("internal_id", "guid-17");
    auto pending = Data::unserializeMessage(c, QStringLiteral("c@x"), {}, -1, -1, QStringLiteral("pending_messages"));
    EXPECT_TRUE(pending->pending);
    EXPECT_EQ(pending->pendingId, 17);
    EXPECT_FALSE(pending->notReadByPeer);

    core::ibase_ptr<core::icollection> meta(new core::collection());
    core::coll_helper(meta.get(), false).set_value_as_int64("id", 555);
    core::coll_helper(meta.get(), false).set_value_as_int64("time", 1000);
    c.set_value_as_collection("scheduled_meta", meta.get());
    c.set_value_as_string("text", "a\u202Eb");
    auto scheduled = Data::unserializeMessage(c, {}, {}, -1, -1, {});
    EXPECT_TRUE(scheduled->isScheduled);
    EXPECT_EQ(scheduled->id, 555);
    EXPECT_EQ(scheduled->time, 1000);
    EXPECT_EQ(scheduled->text, QStringLiteral("ab"));
}
