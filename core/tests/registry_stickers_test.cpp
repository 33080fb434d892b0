// Sticker, emoji and themes-index requests through the real core channel: what each GUI message
// hands to the session engine, with the keys' defaults and the arrays' edge cases.

#include <gtest/gtest.h>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/core_dispatcher.h"
#include "core/im_container.h"
#include "core/wim/im.h"
#include "registry_test_support.h"
#include "services_test_support.h"

using core::coll_helper;
using core::ibase_ptr;
using namespace core::testing;

namespace
{
    std::string id_text(const core::tools::filesharing_id& id)
    {
        return id.file_id + (id.source_id ? '+' + *id.source_id : std::string());
    }

    class stickers_engine : public recording_engine
    {
    public:
        using recording_engine::recording_engine;

        void get_stickers_meta(int64_t seq, const std::string& size) override { record("get_stickers_meta " + std::to_string(seq) + ' ' + size); }
        void get_sticker(int64_t seq, int32_t set_id, int32_t sticker_id, const core::tools::filesharing_id& id, int32_t size) override
        {
            record("get_sticker " + std::to_string(seq) + ' ' + std::to_string(set_id) + ' ' + std::to_string(sticker_id) + " <" + id_text(id) + "> " +
                   std::to_string(size));
        }
        void cancel_download_sticker(std::vector<core::tools::filesharing_id> ids, int32_t size) override
        {
            std::string text = "cancel_download_sticker";
            for (const auto& id : ids)
                text += " <" + id_text(id) + '>';
            record(text + ' ' + std::to_string(size));
        }
        void get_set_icon_big(int64_t seq, int32_t set_id) override { record("get_set_icon_big " + std::to_string(seq) + ' ' + std::to_string(set_id)); }
        void clean_set_icon_big(int64_t seq, int32_t set_id) override { record("clean_set_icon_big " + std::to_string(seq) + ' ' + std::to_string(set_id)); }
        void get_fs_stickers_by_ids(int64_t seq, std::vector<std::pair<int32_t, int32_t>> ids) override
        {
            std::string text = "get_fs_stickers_by_ids " + std::to_string(seq);
            for (const auto& [set, sticker] : ids)
                text += " (" + std::to_string(set) + ',' + std::to_string(sticker) + ')';
            record(text);
        }
        void get_stickers_pack_info(int64_t seq, int32_t set_id, const std::string& store_id, const core::tools::filesharing_id& id) override
        {
            record("get_stickers_pack_info " + std::to_string(seq) + ' ' + std::to_string(set_id) + ' ' + store_id + " <" + id_text(id) + '>');
        }
        void add_stickers_pack(int64_t seq, const std::string& store_id) override { record("add_stickers_pack " + std::to_string(seq) + ' ' + store_id); }
        void remove_stickers_pack(int64_t seq, int32_t set_id, const std::string& store_id) override
        {
            record("remove_stickers_pack " + std::to_string(seq) + ' ' + std::to_string(set_id) + ' ' + store_id);
        }
        void get_stickers_store(int64_t seq) override { record("get_stickers_store " + std::to_string(seq)); }
        void search_stickers_store(int64_t seq, const std::string& term) override { record("search_stickers_store " + std::to_string(seq) + ' ' + term); }
        void set_sticker_order(int64_t seq, std::vector<int32_t> values) override
        {
            std::string text = "set_sticker_order " + std::to_string(seq);
            for (auto v : values)
                text += ' ' + std::to_string(v);
            record(text);
        }
        void get_sticker_suggests(const std::string& contact, const std::string& text) override { record("get_sticker_suggests " + contact + ' ' + text); }
        void report_sticker(const std::string& id, const std::string& reason, const std::string& contact, const std::string& chat) override
        {
            record("report_sticker " + id + ' ' + reason + ' ' + contact + ' ' + chat);
        }
        void report_stickerpack(int32_t id, const std::string& reason) override { record("report_stickerpack " + std::to_string(id) + ' ' + reason); }
        void get_emoji(int64_t seq, const std::string& code, int32_t size) override
        {
            record("get_emoji " + std::to_string(seq) + ' ' + code + ' ' + std::to_string(size));
        }
        void check_themes_meta_updates(int64_t seq) override { record("check_themes_meta_updates " + std::to_string(seq)); }
    };

    // "ids": one collection per (file id, source id) pair.
    void set_ids(coll_helper& c, std::initializer_list<std::pair<std::string_view, std::string_view>> ids)
    {
        ibase_ptr<core::iarray> array(c->create_array());
        for (const auto& [file, source] : ids)
        {
            coll_helper item(c->create_collection(), true);
            set(item, "file_id", file);
            set(item, "source_id", source);
            ibase_ptr<core::ivalue> value(c->create_value());
            value->set_as_collection(item.get());
            array->push_back(value.get());
        }
        c.set_value_as_array("ids", array.get());
    }

    class registry_stickers : public registry_test<stickers_engine>
    {
    };

    using calls = std::vector<std::string>;
}

TEST_F(registry_stickers, requests_reach_the_engine_with_their_keys)
{
    struct request_case
    {
        const char* name;
        std::function<void(coll_helper&)> fill;
        calls expected;
    };
    const request_case cases[] = {
        { "stickers/meta/get", [](coll_helper& c) { set(c, "size", "medium"); }, { "get_stickers_meta 6 medium" } },
        // Only the shared file: both ids are -1.
        { "stickers/sticker/get",
          [](coll_helper& c) {
              set(c, "file_id", "0abc");
              c.set_value_as_int("size", 4);
          },
          { "get_sticker 6 -1 -1 <0abc> 4" } },
        { "stickers/sticker/get",
          [](coll_helper& c) {
              set(c, "file_id", "0abc");
              set(c, "source_id", "s1");
              c.set_value_as_int("set_id", 7);
              c.set_value_as_int("sticker_id", 3);
          },
          { "get_sticker 6 7 3 <0abc+s1> 0" } },
        // An empty source text gives no source id.
        { "stickers/sticker/get",
          [](coll_helper& c) {
              set(c, "file_id", "0abc");
              set(c, "source_id", "");
              c.set_value_as_int("size", 1);
          },
          { "get_sticker 6 -1 -1 <0abc> 1" } },
        // A set id of another kind is present and reads as 0.
        { "stickers/sticker/get", [](coll_helper& c) { set(c, "set_id", "7"); }, { "get_sticker 6 0 -1 <> 0" } },
        { "stickers/sticker/get/cancel",
          [](coll_helper& c) {
              set_ids(c, { { "0a", "" }, { "0b", "s2" } });
              c.set_value_as_int("size", 2);
          },
          { "cancel_download_sticker <0a> <0b+s2> 2" } },
        { "stickers/sticker/get/cancel", [](coll_helper& c) { set_ids(c, {}); }, {} },
        { "stickers/sticker/get/cancel", [](coll_helper& c) { set(c, "ids", "0a"); }, {} },
        { "stickers/sticker/get/cancel", {}, {} },
        { "stickers/fs_by_ids/get", [](coll_helper& c) { set_ints(c, "ids", { 5, 7, 9 }); }, { "get_fs_stickers_by_ids 6 (5,7)" } },
        { "stickers/fs_by_ids/get", [](coll_helper& c) { set_ints(c, "ids", {}); }, { "get_fs_stickers_by_ids 6" } },
        { "stickers/fs_by_ids/get", [](coll_helper& c) { set_ints(c, "ids", { 5 }); }, { "get_fs_stickers_by_ids 6" } },
        { "stickers/fs_by_ids/get", {}, {} },
        // The pack's source comes from "source", not "source_id".
        { "stickers/pack/info",
          [](coll_helper& c) {
              set(c, "file_id", "0f");
              set(c, "source", "s");
              set(c, "source_id", "wrong");
              set(c, "store_id", "st");
              c.set_value_as_int("set_id", 4);
          },
          { "get_stickers_pack_info 6 4 st <0f+s>" } },
        { "stickers/pack/add", [](coll_helper& c) { set(c, "store_id", "st"); }, { "add_stickers_pack 6 st" } },
        { "stickers/pack/remove",
          [](coll_helper& c) {
              set(c, "store_id", "st");
              c.set_value_as_int("set_id", 9);
          },
          { "remove_stickers_pack 6 9 st" } },
        { "stickers/store/get", {}, { "get_stickers_store 6" } },
        { "stickers/store/search", [](coll_helper& c) { set(c, "term", "cat"); }, { "search_stickers_store 6 cat" } },
        { "stickers/big_set_icon/get", [](coll_helper& c) { c.set_value_as_int("set_id", 12); }, { "get_set_icon_big 6 12" } },
        { "stickers/big_set_icon/clean", [](coll_helper& c) { c.set_value_as_int("set_id", 12); }, { "clean_set_icon_big 6 12" } },
        { "stickers/set/order", [](coll_helper& c) { set_ints(c, "values", { 3, 1, 2 }); }, { "set_sticker_order 6 3 1 2" } },
        { "stickers/set/order", [](coll_helper& c) { set_ints(c, "values", {}); }, { "set_sticker_order 6" } },
        { "stickers/set/order", [](coll_helper& c) { set(c, "values", "3"); }, {} },
        { "stickers/set/order", {}, {} },
        { "stickers/suggests/get",
          [](coll_helper& c) {
              set(c, "contact", "bob");
              set(c, "text", "hi");
          },
          { "get_sticker_suggests bob hi" } },
        { "emoji/get",
          [](coll_helper& c) {
              set(c, "code", "1f600");
              c.set_value_as_int("size", 64);
          },
          { "get_emoji 6 1f600 64" } },
        { "themes/meta/check", {}, { "check_themes_meta_updates 6" } },
        { "report/sticker",
          [](coll_helper& c) {
              set(c, "id", "0s");
              set(c, "reason", "spam");
              set(c, "contact", "bob");
              set(c, "chatId", "chat");
          },
          { "report_sticker 0s spam bob chat" } },
        { "report/stickerpack",
          [](coll_helper& c) {
              c.set_value_as_int("id", 5);
              set(c, "reason", "porn");
          },
          { "report_stickerpack 5 porn" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(c.name, c.fill), c.expected);
    }
}
