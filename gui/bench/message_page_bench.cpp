// Reading a page of 50 history messages from the core's collections into message records, run
// back to back with building the same records directly from the same values (the floor).
#include "core/bench/bench_pair.h"
#include "core/collection.h"
#include "core/collection_helper.h"
#include "gui/cache/friendly_container.h"
#include "gui/data/message_reader.h"
#include "gui/gui_coll_helper.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>

#include <vector>

namespace
{
    constexpr int pageSize = 50;

    // The values of one message as the core holds them.
    struct Values
    {
        int64_t id;
        int64_t prev;
        int32_t time;
        bool outgoing;
        QString internalId;
        QString text;
        QString sender;
        QString mention;
        int32_t boldOffset;
        int32_t boldLength;
    };

    std::vector<Values> makeValues()
    {
        std::vector<Values> values;
        for (int i = 0; i < pageSize; ++i)
        {
            values.push_back(Values{1000 + i, 999 + i, 1700000000 + i * 30, i % 3 == 0, QStringLiteral("guid-%1").arg(i),
                                    QStringLiteral("Message number %1: let us meet at noon near the office, @[ann@x] will bring the slides").arg(i),
                                    QStringLiteral("%1@uin.zibbo").arg(100 + i % 5), QStringLiteral("ann@x"), 8, 6});
        }
        return values;
    }

    core::ibase_ptr<core::icollection> makePage(const std::vector<Values>& values)
    {
        core::ibase_ptr<core::icollection> page(new core::collection());
        Ui::gui_coll_helper p(page.get(), false);
        p.set_value_as_qstring("contact", QStringLiteral("chat@chat.sendrik"));
        p.set_value_as_int64("theirs_last_read", 1020);
        p.set_value_as_int64("theirs_last_delivered", 1030);
        core::ibase_ptr<core::iarray> messages(page->create_array());
        for (const auto& v : values)
        {
            Ui::appendCollection(page.get(), messages.get(), [&v](Ui::gui_coll_helper& m)
            {
                m.set_value_as_int64("id", v.id);
                m.set_value_as_int64("prev_id", v.prev);
                m.set_value_as_qstring("internal_id", v.internalId);
                m.set_value_as_bool("outgoing", v.outgoing);
                m.set_value_as_int("time", v.time);
                m.set_value_as_int("server_time", v.time);
                m.set_value_as_qstring("text", v.text);
                Ui::gui_coll_helper chat(m->create_collection(), true);
                chat.set_value_as_qstring("sender", v.sender);
                m.set_value_as_collection("chat", chat.get());
                core::ibase_ptr<core::iarray> mentions(m->create_array());
                Ui::appendCollection(m.get(), mentions.get(), [&v](Ui::gui_coll_helper& x) { x.set_value_as_qstring("sn", v.mention); });
                m.set_value_as_array("mentions", mentions.get());
                core::ibase_ptr<core::iarray> formats(m->create_array());
                Ui::appendCollection(m.get(), formats.get(), [&v](Ui::gui_coll_helper& f)
                {
                    f.set_value_as_uint("type", 1);
                    f.set_value_as_int("offset", v.boldOffset);
                    f.set_value_as_int("length", v.boldLength);
                });
                m.set_value_as_array("format", formats.get());
            });
        }
        p.set_value_as_array("messages", messages.get());
        return page;
    }

    // The same records built field by field, with the same text and format work.
    Data::MessageBuddies buildDirectly(const std::vector<Values>& values, const QString& contact, int64_t lastRead)
    {
        Data::MessageBuddies list;
        list.reserve(int(values.size()));
        for (const auto& v : values)
        {
            auto m = std::make_shared<Data::MessageBuddy>();
            m->id = v.id;
            m->prev = v.prev;
            m->internalId = v.internalId;
            m->aimId = contact;
            m->outgoing = v.outgoing;
            m->notReadByPeer = v.outgoing && v.id > lastRead;
            m->time = v.time;
            m->serverTime = v.time;
            m->text = Data::FString(v.text);
            m->date = QDateTime::fromSecsSinceEpoch(v.time).date();
            m->isChat = true;
            m->chatSender = v.sender;
            m->chatFriendly = v.sender;
            m->mentions.insert(v.mention, Logic::getFriendlyContainer()->getFriendly(v.mention));
            m->text.setFormats(core::data::format_list{core::data::range_format{core::data::format_type::bold, {v.boldOffset, v.boldLength, 1}, {}}});
            list.push_back(std::move(m));
        }
        return list;
    }

    void BM_ReadMessagePage(benchmark::State& state)
    {
        // Debug lines are filtered out, as the logging set-up does outside develop builds.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        Logic::getFriendlyContainer()->updateFriendly(QStringLiteral("ann@x"), QStringLiteral("Ann"), {});
        const auto values = makeValues();
        const auto page = makePage(values);
        const QString contact = QStringLiteral("chat@chat.sendrik");
        const QString me = QStringLiteral("me@x");
        core::bench::run_pair(
            state,
            [&] {
                auto data = Data::unserializeMessages(core::coll_helper(page.get(), false), me);
                benchmark::DoNotOptimize(data.messages.data());
            },
            [&] {
                auto list = buildDirectly(values, contact, 1020);
                benchmark::DoNotOptimize(list.data());
            });
        state.SetItemsProcessed(state.iterations() * pageSize);
    }
    BENCHMARK(BM_ReadMessagePage)->UseManualTime();
}
