// Tasks and thread parent topics in their JSON, collection, send and stored forms.

#include <QMetaEnum>

#include <gtest/gtest.h>

#include "core/archive/thread_parent_topic.h"
#include "core/tasks/task_data.h"
#include "wim_test_support.h"

using namespace core;
using namespace core::tasks;
using namespace core::wim_testing;

namespace
{
    task_data read_task(std::string_view json)
    {
        task_data task;
        EXPECT_TRUE(task.unserialize(parse_json(json)));
        return task;
    }

    std::string json_of(const task_data& task)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        task.serialize(doc, doc.GetAllocator());
        return json_text(doc);
    }
}

TEST(task_record, json_form)
{
    task_data fresh;
    fresh.params_.label_ = label::none;
    EXPECT_EQ(json_of(fresh), R"({"taskId":"","title":"","assignee":"","endTime":0,"creator":"","threadId":"","createTime":0,)"
                              R"("lastChange":0,"allowedStatuses":[],"lastUsed":0})");

    auto task = read_task(R"({"taskId": "T", "title": "Do", "assignee": "bob", "endTime": 1700000000, "creator": "ann",
        "threadId": "th", "createTime": 10, "lastChange": 20, "status": "in_progress", "priority": "high", "label": "grey",
        "allowedStatuses": ["ready", "bogus"], "tags": ["a", ""], "lastUsed": 30})");
    EXPECT_EQ(task.params_.status_, status::in_progress);
    EXPECT_EQ(task.params_.priority_, priority::high);
    EXPECT_EQ(task.params_.label_, label::gray);
    EXPECT_EQ(task.params_.allowed_statuses, (std::vector<status>{ status::ready, status::new_task }));
    EXPECT_EQ(task.get_end_time(), 1700000000);
    EXPECT_EQ(json_of(task), R"({"taskId":"T","title":"Do","assignee":"bob","endTime":1700000000,"creator":"ann","threadId":"th",)"
                             R"("createTime":10,"lastChange":20,"status":"in_progress","priority":"high","label":"grey",)"
                             R"("allowedStatuses":["ready","new"],"tags":["a",""],"lastUsed":30})");
    EXPECT_EQ(read_task(json_of(task)), task);

    struct case_t
    {
        const char* json;
        std::function<void(const task_params&)> check;
    };
    const case_t cases[] = {
        { R"({"label": "gray", "priority": "urgent", "status": "done"})", [](const task_params& p) {
              EXPECT_EQ(p.label_, label::none) << "another spelling is unknown, and set";
              EXPECT_EQ(p.priority_, priority::medium);
              EXPECT_EQ(p.status_, status::new_task);
          } },
        { R"({"status": "", "priority": "", "endTime": "1700000000", "tags": "a"})", [](const task_params& p) {
              EXPECT_EQ(p.status_, status::closed);
              EXPECT_FALSE(p.priority_);
              EXPECT_EQ(to_seconds(p.end_time), 5);
              EXPECT_TRUE(p.tags.empty());
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        task_params params;
        params.status_ = status::closed;
        params.end_time = from_seconds(5);
        params.tags = { "old" };
        EXPECT_TRUE(params.unserialize(parse_json(c.json)));
        c.check(params);
    }

    task_data rounded;
    rounded.params_.end_time = time_point(std::chrono::milliseconds(1900));
    EXPECT_EQ(rounded.get_end_time(), 1);
}

TEST(task_record, thread_update_travels_only_when_it_names_a_topic)
{
    task_data task;
    task.id_ = "T";
    EXPECT_EQ(json_of(task).find("threadUpdate"), std::string::npos);
    auto coll = new_collection();
    task.serialize(coll);
    const auto task_coll = child(coll, "task");
    EXPECT_TRUE(has_exactly_keys(task_coll, { "id", "params", "thread_update" }));

    task.thread_update_.thread_id = "th";
    task.thread_update_.parent_topic.type = archive::thread_parent_topic::task;
    task.thread_update_.parent_topic.task_id = "T";
    const auto text = json_of(task);
    EXPECT_NE(text.find(R"("threadUpdate":{"threadId":"th")"), std::string::npos) << text;
    EXPECT_EQ(read_task(text).thread_update_.parent_topic, task.thread_update_.parent_topic);
}

TEST(task_record, collection_form)
{
    auto task = read_task(R"({"taskId": "T", "title": "Do", "endTime": 100, "status": "ready", "label": "none",
        "allowedStatuses": ["new"], "tags": ["x"]})");
    auto coll = new_collection();
    task.serialize(coll);
    const auto params = child(child(coll, "task"), "params");
    EXPECT_TRUE(has_exactly_keys(params, { "title", "end_time", "create_time", "last_change", "status", "label", "allowed_statuses", "tags" }));
    EXPECT_EQ(params.get_value_as_int("label"), 0) << "a set label travels, none included";
    EXPECT_EQ(params.get_value_as_int("status"), 3);

    task_data back;
    ASSERT_TRUE(back.unserialize(child(coll, "task")));
    EXPECT_EQ(back.id_, "T");
    EXPECT_EQ(back.params_, task.params_);

    auto no_params = new_collection();
    no_params.set_value_as_string("id", "kept");
    task_data reset = task;
    EXPECT_FALSE(reset.unserialize(no_params));
    EXPECT_EQ(reset.id_, "kept");
    EXPECT_EQ(reset.params_, task_params());

    task_data empty;
    EXPECT_TRUE(empty.is_empty());
    empty.params_.title = "x";
    EXPECT_FALSE(empty.is_empty());
}

TEST(task_record, send_form_and_enumeration_names)
{
    task_params params;
    params.title = "Do";
    params.end_time = from_seconds(50);
    params.creator = "ann";
    params.status_ = status::ready;
    params.label_ = label::none;
    rapidjson::Document bare(rapidjson::kObjectType);
    params.serialize_for_send(bare, bare.GetAllocator());
    EXPECT_EQ(json_text(bare), R"({"title":"Do","endTime":50})");

    params.assignee = "bob";
    params.priority_ = priority::low;
    params.label_ = label::purple;
    params.tags = { "a" };
    rapidjson::Document full(rapidjson::kObjectType);
    params.serialize_for_send(full, full.GetAllocator());
    EXPECT_EQ(json_text(full), R"({"title":"Do","endTime":50,"assignee":"bob","priority":"low","label":"purple","tags":["a"]})");

    EXPECT_STREQ(QMetaEnum::fromType<label>().valueToKey(7), "gray");
    EXPECT_STREQ(QMetaEnum::fromType<priority>().valueToKey(0), "critical");
}

TEST(parent_topic, forms_beyond_the_common_cases)
{
    using archive::thread_parent_topic;
    thread_parent_topic none;
    rapidjson::Document doc(rapidjson::kObjectType);
    none.serialize(doc, doc.GetAllocator());
    EXPECT_EQ(json_text(doc), R"({"type":"","chatId":"","messageId":-1})");
    thread_parent_topic back;
    EXPECT_FALSE(back.unserialize(doc));
    EXPECT_EQ(back.type, 0);

    thread_parent_topic big;
    EXPECT_FALSE(big.unserialize(parse_json(R"({"type": "message", "messageId": 9223372036854775808})")));
    EXPECT_EQ(big.message_id, -1);
    EXPECT_EQ(big.type, thread_parent_topic::message);
    EXPECT_TRUE(big.unserialize(parse_json(R"({"chatId": "c"})")));

    thread_parent_topic untouched;
    untouched.chat_id = "c";
    EXPECT_FALSE(untouched.unserialize(parse_json(R"(["type", "message"])")));
    EXPECT_EQ(untouched.chat_id, "c");

    // A message id record of 4 bytes reads as 0.
    tools::binary_stream stream;
    const uint32_t header[2] = { 2, 4 };
    const int32_t short_id = 77;
    stream.write_bytes(header, 8);
    stream.write_bytes(&short_id, 4);
    thread_parent_topic read;
    EXPECT_FALSE(read.unserialize(stream));
    EXPECT_EQ(read.message_id, 0);

    thread_parent_topic call;
    call.type = thread_parent_topic::call;
    call.conference_id = "conf";
    tools::binary_stream out;
    call.serialize(out);
    thread_parent_topic call_back;
    EXPECT_TRUE(call_back.unserialize(out));
    EXPECT_EQ(call_back, call);
}
