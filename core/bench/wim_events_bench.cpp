// A long-poll reply of 1000 mixed events parsed into event objects and handed to the session
// engine, against RapidJSON parsing the same text alone.
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "bench_pair.h"
#include "core/wim/events/fetch_event_list.h"
#include "core/wim/im.h"

namespace
{
    // Mentions wait for the archive, which needs a running core; here they are handed on at once.
    struct bench_engine : core::wim::im
    {
        bench_engine() : im(core::im_login_id{ 1, QStringLiteral("me@uin") }) {}
        void on_event_mention_me(core::wim::fetch_event_mention_me*, std::shared_ptr<core::auto_callback> done) override { done->callback(0); }
    };

    // A reply as the service sends them: mostly dialog states, typing and presence, some chat
    // heads, now and then a mention, a gallery change, a poll, a late answer or app data, and
    // call signalling once at the end.
    std::string mixed_reply(int count)
    {
        const std::string kinds[] = {
            R"({"type":"histDlgState","eventData":{"sn":"ben@uin","lastMsgId":7003,"unreadCnt":2,"unreadMentionMeCount":1,)"
            R"("yours":{"lastRead":7001},"theirs":{"lastRead":7003,"lastDelivered":7003},"patchVersion":"42",)"
            R"("persons":[{"sn":"ben@uin","friendly":"Ben"},{"sn":"ann@uin","friendly":"Ann"}],)"
            R"("tail":{"olderMsgId":7001,"messages":[{"msgId":7003,"time":1700000003,"text":"see you at noon","outgoing":false},)"
            R"({"msgId":7002,"time":1700000002,"text":"lunch?","outgoing":true}]},"lastMessageHeads":[{"sn":"ann@uin"}]}})",
            R"({"type":"chatHeadsUpdate","eventData":{"sn":"crew@chat.sendrik","positions":[{"msgId":10,"heads":[{"sn":"a@uin"},{"sn":"b@uin"}]}],)"
            R"("persons":[{"sn":"a@uin","friendly":"A"}]}})",
            R"({"type":"pollUpdate","eventData":{"id":"P1","type":"public","answers":[{"answerId":"1","text":"yes","votes":3},{"answerId":"2","text":"no","votes":1}]}})",
            R"({"type":"mentionMeMessage","eventData":{"sn":"crew@chat.sendrik","message":{"msgId":77,"time":1700000000,"text":"@[bob@uin] look","mentions":["bob@uin"]},)"
            R"("persons":[{"sn":"bob@uin","friendly":"Bob"}]}})",
            R"({"type":"asyncResponse","eventData":{"reqId":"r-1","payload":{"text":"done","url":"https://example.test","showAlert":true}}})",
            R"({"type":"galleryNotify","eventData":{"sn":"crew@chat.sendrik","galleryState":{"galleryPatchVersion":"p","itemsCount":{"image":2}},)"
            R"("subreqs":[{"entries":[{"id":{"mid":5,"seq":1},"type":"image","url":"https://files/5","sender":"bob@uin","time":1700000000}]}]}})",
            R"({"type":"typing","eventData":{"aimId":"ben@uin","typingStatus":"typing"}})",
            R"({"type":"apps","eventData":{"appsData":{"store":{}}}})",
            R"({"type":"presence","eventData":{"aimId":"ben@uin","friendly":"Ben","userState":{"lastseen":1700000000}}})",
        };
        // Events per hundred, by kind in the order above.
        const int weights[] = { 40, 12, 4, 5, 3, 5, 20, 1, 10 };
        std::vector<int> pattern;
        for (size_t kind = 0; kind < std::size(weights); ++kind)
            pattern.insert(pattern.end(), static_cast<size_t>(weights[kind]), static_cast<int>(kind));
        // Spread the kinds over the reply.
        for (size_t i = 0; i < pattern.size(); ++i)
            std::swap(pattern[i], pattern[(i * 37) % pattern.size()]);
        std::string out = R"({"events":[)";
        for (int i = 0; i < count; ++i)
        {
            if (i)
                out += ',';
            out += kinds[pattern[static_cast<size_t>(i) % pattern.size()]];
        }
        out += R"(,{"type":"webrtcMsg","eventData":{"data":"x"}}],"fetchBaseURL":"http://127.0.0.1/f","ts":1700000000})";
        return out;
    }

    void BM_FetchEventsParseAndDispatch(benchmark::State& state)
    {
        const auto text = mixed_reply(static_cast<int>(state.range(0)));
        const auto body = QByteArray::fromStdString(text);
        // The engine lives until the process ends. Without a core, the results of its archive
        // work are dropped on the archive's thread; were the engine released here, those drops
        // would end it on that thread after the process has begun to exit.
        static const auto* const kept = new std::shared_ptr<bench_engine>(std::make_shared<bench_engine>());
        const auto& engine = *kept;
        int64_t sink = 0;
        core::bench::run_pair(
            state,
            [&] {
                rapidjson::Document doc;
                doc.Parse(text.c_str(), text.size());
                auto events = std::make_shared<core::wim::fetch_event_list>();
                events->read_events(doc, body, QStringLiteral("me@uin"));
                sink += events->get_events_count();
                engine->dispatch_events(events, [&sink](int32_t code) { sink += code; });
            },
            [&] {
                rapidjson::Document doc;
                doc.Parse(text.c_str(), text.size());
                sink += doc["events"].Size();
            });
        benchmark::DoNotOptimize(sink);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    }
}

BENCHMARK(BM_FetchEventsParseAndDispatch)->Arg(1000)->UseManualTime();
