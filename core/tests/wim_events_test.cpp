// Long-poll replies turned into event objects, and their hand-over to the session engine.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "core/auto_callback.h"
#include "core/wim/events/fetch_event_chat_heads.h"
#include "core/wim/events/fetch_event_dlg_state.h"
#include "core/wim/events/fetch_event_gallery_notify.h"
#include "core/wim/events/fetch_event_mention_me.h"
#include "core/wim/events/fetch_event_small.h"
#include "core/wim/events/fetch_event_list.h"
#include "core/wim/events/webrtc_event.h"
#include "core/wim/im.h"
#include "test_support.h"

using namespace core;
using namespace core::wim;

namespace
{
    rapidjson::Document parse_json(const std::string& text)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }

    // A name per event class, so a whole list can be compared at once.
    std::string kind_of(const fetch_event& event)
    {
        if (dynamic_cast<const webrtc_event*>(&event))
            return "webrtc";
        if (dynamic_cast<const fetch_event_dlg_state*>(&event))
            return "histDlgState";
        if (dynamic_cast<const fetch_event_mention_me*>(&event))
            return "mentionMeMessage";
        if (dynamic_cast<const fetch_event_chat_heads*>(&event))
            return "chatHeadsUpdate";
        if (dynamic_cast<const fetch_event_gallery_notify*>(&event))
            return "galleryNotify";
        if (dynamic_cast<const fetch_event_poll_update*>(&event))
            return "pollUpdate";
        if (dynamic_cast<const fetch_event_async_response*>(&event))
            return "asyncResponse";
        if (dynamic_cast<const fetch_event_appsdata*>(&event))
            return "apps";
        return "?";
    }

    struct read_result
    {
        std::vector<std::string> kinds;
        int32_t events_count = 0;
        session_end ended = session_end::none;
        int32_t code = 0;
    };

    read_result read_reply(const std::string& reply)
    {
        const auto doc = parse_json(reply);
        fetch_event_list list;
        read_result out;
        out.code = list.read_events(doc, QByteArray::fromStdString(reply), QStringLiteral("me@uin"));
        out.events_count = list.get_events_count();
        out.ended = list.get_session_ended();
        while (const auto event = list.pop_event())
            out.kinds.push_back(kind_of(*event));
        return out;
    }

    class recording_engine : public im
    {
    public:
        recording_engine()
            : im(im_login_id{ 1, QStringLiteral("me@uin") })
        {
        }

        void on_server_signalling(const std::string& uid, bool allocate, const char* data, size_t size,
                                  std::shared_ptr<auto_callback> on_complete) override
        {
            signalling.push_back({ uid, allocate, std::string(data, size) });
            on_complete->callback(0);
        }

        struct signal
        {
            std::string uid;
            bool allocate = false;
            std::string body;
        };
        std::vector<signal> signalling;
    };

    // An event whose handler is the test's: it records the order and decides when to call back.
    class scripted_event : public fetch_event
    {
    public:
        using handler = std::function<void(std::shared_ptr<im>, std::shared_ptr<auto_callback>)>;
        explicit scripted_event(handler h)
            : handler_(std::move(h))
        {
        }
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override
        {
            handler_(std::move(engine), std::move(on_complete));
        }

    private:
        handler handler_;
    };
}

TEST(auto_callback, runs_once_and_with_minus_one_when_dropped)
{
    std::vector<int32_t> codes;
    {
        auto cb = std::make_shared<auto_callback>([&](int32_t code) { codes.push_back(code); });
        cb->callback(7);
        cb->callback(8);
    }
    {
        auto cb = std::make_shared<auto_callback>([&](int32_t code) { codes.push_back(code); });
        auto copy = cb;
        cb.reset();
        EXPECT_TRUE(codes.size() == 1) << "a held copy keeps it uncalled";
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{ 7, -1 }));
}

TEST(fetch_event_reader, replies_become_events_in_order)
{
    struct case_t
    {
        const char* name;
        std::string reply;
        std::vector<std::string> kinds;
        int32_t events_count;
        session_end ended;
    };
    const std::vector<case_t> cases = {
        { "events is an object", R"({"events": {"type": "webrtcMsg", "eventData": {}}, "ts": 5})", {}, 0, session_end::none },
        { "events is a string", R"({"events": "x"})", {}, 0, session_end::none },
        { "malformed entries are counted and skipped",
          R"({"events": [1, "x", {"eventData": {}}, {"type": 5, "eventData": {}}, {"type": "webrtcMsg"}]})", {}, 5,
          session_end::none },
        { "unknown kinds and other capitals are skipped",
          R"({"events": [{"type": "Typing", "eventData": {}}, {"type": "WebrtcMsg", "eventData": {}}, {"type": "nothing", "eventData": 1}]})",
          {}, 3, session_end::none },
        { "three signalling entries give one event, after all others",
          R"({"events": [{"type": "webrtcMsg", "eventData": {}}, {"type": "histDlgState", "eventData": {"sn": "a", "lastMsgId": 1}},
                         {"type": "webrtcMsg", "eventData": []}, {"type": "webrtcMsg", "eventData": null}]})",
          { "histDlgState", "webrtc" }, 4, session_end::none },
        { "a kind without eventData is skipped; with null data it is made and its parse fails",
          R"({"events": [{"type": "histDlgState"}, {"type": "histDlgState", "eventData": null}]})", { "histDlgState" }, 2,
          session_end::none },
        { "each kind by its type text, in reply order",
          R"({"events": [{"type": "apps", "eventData": {}}, {"type": "asyncResponse", "eventData": {}},
                         {"type": "pollUpdate", "eventData": {}}, {"type": "galleryNotify", "eventData": {}},
                         {"type": "chatHeadsUpdate", "eventData": {}}, {"type": "mentionMeMessage", "eventData": {}},
                         {"type": "histDlgState", "eventData": {}}]})",
          { "apps", "asyncResponse", "pollUpdate", "galleryNotify", "chatHeadsUpdate", "mentionMeMessage", "histDlgState" }, 7,
          session_end::none },
        { "session end without eventData is skipped",
          R"({"events": [{"type": "sessionEnded"}]})", {}, 1, session_end::none },
        { "session end", R"({"events": [{"type": "sessionEnded", "eventData": {}}]})", {}, 1, session_end::ended },
        { "session end code 26", R"({"events": [{"type": "sessionEnded", "eventData": {"endCode": 26}}]})", {}, 1,
          session_end::ended_by_code },
        { "session end code 142", R"({"events": [{"type": "sessionEnded", "eventData": {"endCode": 142}}]})", {}, 1,
          session_end::ended_by_code },
        { "session end code 143", R"({"events": [{"type": "sessionEnded", "eventData": {"endCode": 143}}]})", {}, 1,
          session_end::ended_by_code_143 },
        { "session end with a text code", R"({"events": [{"type": "sessionEnded", "eventData": {"endCode": "143"}}]})", {}, 1,
          session_end::ended },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = read_reply(c.reply);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.kinds, c.kinds);
        EXPECT_EQ(result.events_count, c.events_count);
        EXPECT_EQ(result.ended, c.ended);
    }
}

TEST(fetch_event_reader, signalling_event_carries_the_whole_reply_to_the_voice_bridge)
{
    const std::string reply = R"({"events": [{"type": "webrtcMsg", "eventData": {"a": 1}}, {"type": "webrtcMsg", "eventData": {}}], "ts": 1})";
    const auto doc = parse_json(reply);
    auto list = std::make_shared<fetch_event_list>();
    ASSERT_EQ(list->read_events(doc, QByteArray::fromStdString(reply), QStringLiteral("me@uin")), 0);
    ASSERT_EQ(list->size(), 1u);

    auto engine = std::make_shared<recording_engine>();
    int32_t completed = -100;
    engine->dispatch_events(list, [&](int32_t code) { completed = code; });
    EXPECT_EQ(completed, 0);
    ASSERT_EQ(engine->signalling.size(), 1u);
    EXPECT_EQ(engine->signalling[0].uid, "me@uin");
    EXPECT_FALSE(engine->signalling[0].allocate);
    EXPECT_EQ(engine->signalling[0].body, reply);
}

TEST(fetch_event_reader, default_signalling_entry_completes_and_reports_an_empty_account)
{
    core::testing::log_capture log;
    auto engine = std::make_shared<im>(im_login_id{ 1, QString() });
    auto list = std::make_shared<fetch_event_list>();
    list->push_event(std::make_shared<webrtc_event>(QByteArray("{}")));
    int32_t completed = -100;
    engine->dispatch_events(list, [&](int32_t code) { completed = code; });
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("uid is empty")));
}

TEST(event_dispatch, one_at_a_time_in_order_and_only_after_each_callback)
{
    auto engine = std::make_shared<recording_engine>();
    auto list = std::make_shared<fetch_event_list>();
    std::vector<int> order;
    std::vector<std::shared_ptr<auto_callback>> held;
    for (int i = 0; i < 4; ++i)
    {
        list->push_event(std::make_shared<scripted_event>([&, i](std::shared_ptr<im>, std::shared_ptr<auto_callback> cb) {
            order.push_back(i);
            if (i == 0)
                held.push_back(cb);  // completes later
            else if (i == 1)
                cb->callback(3);     // completes at once
            // i == 2 drops its callback: the dispatch goes on with -1
        }));
    }

    int completions = 0;
    engine->dispatch_events(list, [&](int32_t code) {
        EXPECT_EQ(code, 0);
        ++completions;
    });
    EXPECT_EQ(order, (std::vector<int>{ 0 }));
    EXPECT_EQ(completions, 0);

    held.front()->callback(0);
    EXPECT_EQ(order, (std::vector<int>{ 0, 1, 2, 3 }));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(list->has_events());
}

TEST(event_dispatch, an_engine_destroyed_meanwhile_drops_the_remaining_events)
{
    auto engine = std::make_shared<recording_engine>();
    auto list = std::make_shared<fetch_event_list>();
    std::shared_ptr<auto_callback> held;
    int handled = 0;
    for (int i = 0; i < 3; ++i)
        list->push_event(std::make_shared<scripted_event>([&](std::shared_ptr<im>, std::shared_ptr<auto_callback> cb) {
            ++handled;
            held = cb;
        }));

    bool completed = false;
    engine->dispatch_events(list, [&](int32_t) { completed = true; });
    engine.reset();
    held->callback(0);
    held.reset();
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(completed);
    EXPECT_EQ(list->size(), 2u);
}

TEST(event_dispatch, a_huge_reply_of_handlers_that_call_back_at_once_does_not_deepen_the_stack)
{
    auto engine = std::make_shared<recording_engine>();
    auto list = std::make_shared<fetch_event_list>();
    constexpr int count = 300000;
    int handled = 0;
    const auto counting = [&](std::shared_ptr<im>, std::shared_ptr<auto_callback> cb) {
        ++handled;
        if (handled % 2)
            cb->callback(0);
    };
    for (int i = 0; i < count; ++i)
        list->push_event(std::make_shared<scripted_event>(counting));

    int32_t completed = -100;
    engine->dispatch_events(list, [&](int32_t code) { completed = code; });
    EXPECT_EQ(handled, count);
    EXPECT_EQ(completed, 0);
}
