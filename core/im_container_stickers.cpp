// Sticker, emoji and themes-index requests of the GUI: each reads its keys and hands them to
// the session engine, which answers.

#include "core/im_container.h"

#include "core/wim/im.h"

namespace core
{
    namespace
    {
        // The identity of a shared file: the source id only when the source text is not empty.
        tools::filesharing_id make_filesharing_id(const std::string& file_id, const std::string& source)
        {
            tools::filesharing_id id{ file_id, std::nullopt };
            if (!source.empty())
                id.source_id = source;
            return id;
        }

        int32_t int_if_present(const coll_helper& params, std::string_view name, int32_t def)
        {
            return params.is_value_exist(name) ? params.get_value_as_int(name) : def;
        }
    }

    void im_container::register_sticker_handlers()
    {
        const std::pair<const char*, handler> handlers[] = {
            { "stickers/meta/get", &im_container::on_get_stickers_meta },
            { "stickers/sticker/get", &im_container::on_get_sticker },
            { "stickers/sticker/get/cancel", &im_container::on_cancel_sticker_download },
            { "stickers/fs_by_ids/get", &im_container::on_get_fs_stickers_by_ids },
            { "stickers/pack/info", &im_container::on_get_stickers_pack_info },
            { "stickers/pack/add", &im_container::on_add_stickers_pack },
            { "stickers/pack/remove", &im_container::on_remove_stickers_pack },
            { "stickers/store/get", &im_container::on_get_stickers_store },
            { "stickers/store/search", &im_container::on_search_stickers_store },
            { "stickers/big_set_icon/get", &im_container::on_get_set_icon_big },
            { "stickers/big_set_icon/clean", &im_container::on_clean_set_icon_big },
            { "stickers/set/order", &im_container::on_set_sticker_order },
            { "stickers/suggests/get", &im_container::on_get_sticker_suggests },
            { "emoji/get", &im_container::on_get_emoji },
            { "themes/meta/check", &im_container::on_check_themes_meta_updates },
            { "report/sticker", &im_container::on_report_sticker },
            { "report/stickerpack", &im_container::on_report_stickerpack },
        };
        for (const auto& [name, h] : handlers)
            messages_map_.emplace(name, h);
    }

    void im_container::on_get_stickers_meta(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_stickers_meta(seq, params.get_value_as_string("size"));
    }

    void im_container::on_get_sticker(int64_t seq, coll_helper& params)
    {
        const auto engine = get_im();
        if (!engine)
            return;
        const auto id = make_filesharing_id(params.get_value_as_string("file_id"), params.get_value_as_string("source_id"));
        engine->get_sticker(seq, int_if_present(params, "set_id", -1), int_if_present(params, "sticker_id", -1), id,
                            params.get_value_as_int("size"));
    }

    void im_container::on_cancel_sticker_download(int64_t, coll_helper& params)
    {
        const auto engine = get_im();
        if (!engine || !params.is_value_exist("ids"))
            return;
        const auto* array = params.get_value_as_array("ids");
        if (!array)
            return;
        std::vector<tools::filesharing_id> ids;
        ids.reserve(static_cast<size_t>(array->size()));
        for (int32_t i = 0; i < array->size(); ++i)
        {
            coll_helper item(array->get_at(i)->get_as_collection(), false);
            ids.push_back(make_filesharing_id(item.get_value_as_string("file_id"), item.get_value_as_string("source_id")));
        }
        if (!ids.empty())
            engine->cancel_download_sticker(std::move(ids), params.get_value_as_int("size"));
    }

    void im_container::on_get_fs_stickers_by_ids(int64_t seq, coll_helper& params)
    {
        const auto engine = get_im();
        if (!engine || !params.is_value_exist("ids"))
            return;
        const auto* array = params.get_value_as_array("ids");
        if (!array)
            return;
        std::vector<std::pair<int32_t, int32_t>> pairs;
        if (array->size() >= 2)
            pairs.reserve(static_cast<size_t>(array->size() / 2));
        for (int32_t i = 0; i + 1 < array->size(); i += 2)
            pairs.emplace_back(array->get_at(i)->get_as_int(), array->get_at(i + 1)->get_as_int());
        engine->get_fs_stickers_by_ids(seq, std::move(pairs));
    }

    void im_container::on_get_stickers_pack_info(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            const auto id = make_filesharing_id(params.get_value_as_string("file_id"), params.get_value_as_string("source"));
            engine->get_stickers_pack_info(seq, params.get_value_as_int("set_id"), params.get_value_as_string("store_id"), id);
        }
    }

    void im_container::on_add_stickers_pack(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->add_stickers_pack(seq, params.get_value_as_string("store_id"));
    }

    void im_container::on_remove_stickers_pack(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->remove_stickers_pack(seq, params.get_value_as_int("set_id"), params.get_value_as_string("store_id"));
    }

    void im_container::on_get_stickers_store(int64_t seq, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->get_stickers_store(seq);
    }

    void im_container::on_search_stickers_store(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->search_stickers_store(seq, params.get_value_as_string("term"));
    }

    void im_container::on_get_set_icon_big(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_set_icon_big(seq, params.get_value_as_int("set_id"));
    }

    void im_container::on_clean_set_icon_big(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->clean_set_icon_big(seq, params.get_value_as_int("set_id"));
    }

    void im_container::on_set_sticker_order(int64_t seq, coll_helper& params)
    {
        const auto engine = get_im();
        if (!engine || !params.is_value_exist("values"))
            return;
        const auto* array = params.get_value_as_array("values");
        if (!array)
            return;
        std::vector<int32_t> values;
        values.reserve(static_cast<size_t>(array->size()));
        for (int32_t i = 0; i < array->size(); ++i)
            values.push_back(array->get_at(i)->get_as_int());
        engine->set_sticker_order(seq, std::move(values));
    }

    void im_container::on_get_sticker_suggests(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_sticker_suggests(params.get_value_as_string("contact"), params.get_value_as_string("text"));
    }

    void im_container::on_get_emoji(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_emoji(seq, params.get_value_as_string("code"), params.get_value_as_int("size"));
    }

    void im_container::on_check_themes_meta_updates(int64_t seq, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->check_themes_meta_updates(seq);
    }

    void im_container::on_report_sticker(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->report_sticker(params.get_value_as_string("id"), params.get_value_as_string("reason"), params.get_value_as_string("contact"),
                                   params.get_value_as_string("chatId"));
    }

    void im_container::on_report_stickerpack(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->report_stickerpack(params.get_value_as_int("id"), params.get_value_as_string("reason"));
    }
}
