#include "core/stickers/stickers.h"

#include <algorithm>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <rapidjson/document.h>

#include "common/config/configuration.h"
#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/tools/json_helper.h"
#include "core/urls/service_urls.h"
#include "libkappel/src/kappel.h"

namespace core::stickers
{
    namespace
    {
        constexpr int32_t meta_ok_code = 20000;
        constexpr int32_t files_preview_service = 4;
        constexpr int32_t files_sticker_service = 18;
        constexpr int32_t default_parallel_downloads = 10;

        // One account's cache exists at a time: its root is held process-wide.
        std::mutex root_mutex;
        QString root;

        QString under_root(const QString& relative) { return root_folder() + QLatin1Char('/') + relative; }

        QString file_part(const tools::filesharing_id& id)
        {
            QString part = QString::fromStdString(id.file_id);
            if (id.source_id)
                part += QLatin1Char('_') + QString::fromStdString(*id.source_id);
            return part;
        }

        std::string source_part(const tools::filesharing_id& id)
        {
            return id.source_id ? "?source=" + *id.source_id : std::string();
        }

        std::string set_icon_url(const set& s, const std::string& size)
        {
            if (is_lottie(s.main_sticker.fs_id))
                return tools::make_url(files_sticker_service, true) + "/" + s.main_sticker.fs_id.file_id;
            return tools::make_url(files_preview_service, true) + "/max/sticker_" + (size == "big" ? std::string("large") : size) + "/" +
                   s.main_sticker.fs_id.file_id;
        }

        std::string sticker_url(int32_t set_id, int32_t sticker_id, const tools::filesharing_id& id, sticker_size size)
        {
            if (id.file_id.empty())
            {
                const QString host = config::get().url(config::urls::sticker_store_host);
                return "https://" + host.toStdString() + "/store/stickers/" + std::to_string(set_id) + "/" + std::to_string(sticker_id) + "/" +
                       size_word(size) + ".png";
            }
            if (is_lottie(id))
                return tools::make_url(files_sticker_service, true) + "/" + id.file_id + source_part(id);
            return tools::make_url(files_preview_service, true) + "/max/sticker_" + size_word(size) + "/" + id.file_id + source_part(id);
        }

        bool matches_sticker(const download_task& t, int32_t set_id, int32_t sticker_id, const tools::filesharing_id& id, sticker_size size)
        {
            return t.size == size && set_id > 0 && set_id == t.set_id && sticker_id == t.sticker_id && !id.file_id.empty() &&
                   full_id(t.fs_id) == full_id(id);
        }

        bool matches_big_icon(const download_task& t, int32_t set_id)
        {
            return t.set_id == set_id && t.sticker_id == -1 && t.fs_id.file_id.empty();
        }

        // A matching task: active gives an empty path; pending moves to the front and does too.
        template <typename Match>
        bool find_queued(std::list<download_task>& active, std::list<download_task>& pending, Match match)
        {
            if (std::any_of(active.begin(), active.end(), match))
                return true;
            if (const auto it = std::find_if(pending.begin(), pending.end(), match); it != pending.end())
            {
                pending.splice(pending.begin(), pending, it);
                return true;
            }
            return false;
        }

        bool write_file(const QString& path, const char* data, int64_t size)
        {
            if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                return false;
            tools::binary_stream bytes;
            if (size > 0)
                bytes.write_bytes(data, size);
            return bytes.save_2_file(path);
        }

        std::string text_of(const rapidjson::Value& object, std::string_view name)
        {
            const auto* value = tools::find_member(object, name);
            return value && value->IsString() ? std::string(tools::string_view_of(*value)) : std::string();
        }

        void add_collection(coll_helper& coll, iarray* array, const coll_helper& item)
        {
            ibase_ptr<ivalue> value(coll->create_value());
            value->set_as_collection(item.get());
            array->push_back(value.get());
        }

        // The sticker collection: "id", "file_id", "source_id", "set_id" and "emoji".
        void serialize_sticker(coll_helper& coll, iarray* array, const sticker& s, int32_t set_id)
        {
            coll_helper item(coll->create_collection(), true);
            item.set_value_as_int("id", s.id);
            if (!s.fs_id.file_id.empty())
                item.set_value_as_string("file_id", s.fs_id.file_id);
            if (s.fs_id.source_id && !s.fs_id.source_id->empty())
                item.set_value_as_string("source_id", *s.fs_id.source_id);
            item.set_value_as_int("set_id", set_id);
            ibase_ptr<iarray> emoji(item->create_array());
            emoji->reserve(static_cast<int32_t>(s.emojis.size()));
            for (const auto& text : s.emojis)
            {
                ibase_ptr<ivalue> value(item->create_value());
                value->set_as_string(text);
                emoji->push_back(value.get());
            }
            item.set_value_as_array("emoji", emoji.get());
            add_collection(coll, array, item);
        }

        bool has_ok_status(const rapidjson::Value& root)
        {
            const auto* status = tools::find_member(root, "status");
            if (!status || !status->IsObject())
                return false;
            const auto* code = tools::find_member(*status, "code");
            return code && code->IsInt() && code->GetInt() == meta_ok_code;
        }

        // The reply's unread bytes, parsed from a copy that ends in a zero character.
        bool parse_document(const tools::binary_stream& data, rapidjson::Document& doc)
        {
            const int64_t size = data.available();
            std::string text(size > 0 ? data.read_available() : "", static_cast<size_t>(std::max<int64_t>(size, 0)));
            doc.Parse(text.c_str(), text.size());
            return !doc.HasParseError();
        }
    }

    std::string size_word(sticker_size size)
    {
        switch (size)
        {
            case sticker_size::small: return "small";
            case sticker_size::medium: return "medium";
            case sticker_size::large: return "large";
            case sticker_size::xlarge: return "xlarge";
            case sticker_size::xxlarge: return "xxlarge";
            default: return {};
        }
    }

    std::string path_key(sticker_size size) { return "path/" + size_word(size); }

    std::string full_id(const tools::filesharing_id& id) { return id.file_id + (id.source_id ? *id.source_id : std::string()); }

    bool is_lottie(const tools::filesharing_id& id) { return !id.file_id.empty() && id.file_id.front() == 'L'; }

    QString root_folder()
    {
        std::lock_guard lock(root_mutex);
        return root;
    }

    QString sticker_path(int32_t set_id, int32_t sticker_id, const tools::filesharing_id& fs_id, sticker_size size)
    {
        if (is_lottie(fs_id))
            return under_root(file_part(fs_id) + QStringLiteral("/sticker.lottie"));
        const QString word = QString::fromStdString(size_word(size));
        if (!fs_id.file_id.empty())
            return under_root(file_part(fs_id) + QLatin1Char('/') + word + QStringLiteral(".png"));
        return under_root(QStringLiteral("%1/%2/%3.png").arg(set_id).arg(sticker_id).arg(word));
    }

    QString set_icon_path(const set& s, const std::string& size)
    {
        QString name = QStringLiteral("_icon");
        if (is_lottie(s.main_sticker.fs_id))
            name += QStringLiteral(".lottie");
        else
        {
            const char* mark = size == "small" ? "32" : size == "medium" ? "48" : size == "big" ? "xset" : "64";
            name += QLatin1Char('_') + QLatin1String(mark) + QStringLiteral(".png");
        }
        return under_root(QString::number(s.id) + QStringLiteral("/icons/") + name);
    }

    bool set::unserialize(const void* json_value, const emoji_map& emojis)
    {
        const auto& node = *static_cast<const rapidjson::Value*>(json_value);
        if (!node.IsObject())
            return false;
        const auto* id_value = tools::find_member(node, "id");
        if (!id_value || !id_value->IsInt())
            return false;
        id = id_value->GetInt();
        store_id = text_of(node, "store_id");
        name = text_of(node, "title");
        description = text_of(node, "description");
        if (const auto* added = tools::find_member(node, "is_added"); added && added->IsBool())
            purchased = added->GetBool();
        if (const auto* main = tools::find_member(node, "main_sticker"); main && main->IsString())
            main_sticker.fs_id = { std::string(tools::string_view_of(*main)), std::nullopt };
        type = text_of(node, "type") == "animated" ? 1 : 0;
        if (const auto* list = tools::find_member(node, "stickers"); list && list->IsArray())
        {
            for (const auto& item : list->GetArray())
            {
                if (!item.IsString())
                    continue;
                auto s = std::make_shared<sticker>();
                s->fs_id = { std::string(tools::string_view_of(item)), std::nullopt };
                if (const auto it = emojis.find(s->fs_id.file_id); it != emojis.end())
                    s->emojis = it->second;
                stickers.push_back(std::move(s));
            }
        }
        return true;
    }

    void set::serialize(coll_helper& coll, const std::string& size) const
    {
        coll.set_value_as_int("set_id", id);
        coll.set_value_as_string("name", name);
        coll.set_value_as_string("store_id", store_id);
        coll.set_value_as_bool("purchased", purchased);
        coll.set_value_as_string("description", description);
        coll.set_value_as_bool("lottie", type == 1);
        if (!size.empty())
        {
            const QString icon = set_icon_path(*this, size);
            if (QFileInfo::exists(icon))
                coll.set_value_as_qstring("icon_path", icon);
        }
        ibase_ptr<iarray> array(coll->create_array());
        array->reserve(static_cast<int32_t>(stickers.size()));
        for (const auto& s : stickers)
            serialize_sticker(coll, array.get(), *s, id);
        coll.set_value_as_array("stickers", array.get());
    }

    void serialize_sets(coll_helper& coll, const sets_list& sets, const std::string& size)
    {
        if (sets.empty())
            return;
        ibase_ptr<iarray> array(coll->create_array());
        array->reserve(static_cast<int32_t>(sets.size()));
        for (const auto& s : sets)
        {
            coll_helper item(coll->create_collection(), true);
            s->serialize(item, size);
            add_collection(coll, array.get(), item);
        }
        coll.set_value_as_array("sets", array.get());
    }

    cache::cache(const QString& folder)
    {
        std::lock_guard lock(root_mutex);
        root = folder;
    }

    cache::~cache() = default;

    std::wstring cache::get_sticker(int32_t set_id, int32_t sticker_id, const tools::filesharing_id& fs_id, sticker_size size)
    {
        qInfo("trying to get sticker from cache: set_id=%d, sticker_id=%d, file_id=%s", set_id, sticker_id, fs_id.file_id.c_str());
        const auto match = [&](const download_task& t) { return matches_sticker(t, set_id, sticker_id, fs_id, size); };
        if (find_queued(active_tasks_, pending_tasks_, match))
            return {};
        const QString path = sticker_path(set_id, sticker_id, fs_id, size);
        if (QFileInfo::exists(path))
            return path.toStdWString();
        qInfo("starting download sticker to cache, set_id: %d, sticker_id: %d", set_id, sticker_id);
        pending_tasks_.push_back(
            { sticker_url(set_id, sticker_id, fs_id, size), "stikersGetSticker", path.toStdWString(), set_id, sticker_id, size, fs_id, is_lottie(fs_id), 0 });
        return path.toStdWString();
    }

    QString cache::get_set_icon_big(int32_t set_id)
    {
        if (find_queued(active_tasks_, pending_tasks_, [set_id](const download_task& t) { return matches_big_icon(t, set_id); }))
            return {};
        const auto it = std::find_if(store_sets_.begin(), store_sets_.end(), [set_id](const auto& s) { return s->id == set_id; });
        if (it == store_sets_.end())
            return {};
        const QString path = set_icon_path(**it, "big");
        if (QFileInfo::exists(path))
            return path;
        pending_tasks_.push_back({ set_icon_url(**it, "big"), "stikersBigIcon", path.toStdWString(), set_id, -1, sticker_size::none, {},
                                   is_lottie((*it)->main_sticker.fs_id), 0 });
        return path;
    }

    void cache::clean_set_icon_big(int32_t set_id)
    {
        const auto it = std::find_if(store_sets_.begin(), store_sets_.end(), [set_id](const auto& s) { return s->id == set_id; });
        if (it == store_sets_.end())
            return;
        const QString path = set_icon_path(**it, "big");
        if (QFileInfo::exists(path))
            QFile::remove(path);
    }

    int32_t cache::make_set_icons_tasks(const std::string& size)
    {
        for (const auto& s : meta_sets_)
        {
            if (!s->purchased)
                continue;
            const QString path = set_icon_path(*s, size);
            if (path.isEmpty() || QFileInfo::exists(path))
                continue;
            pending_tasks_.push_back({ set_icon_url(*s, size), "stikersMeta", path.toStdWString(), s->id, -1, sticker_size::none, {},
                                       is_lottie(s->main_sticker.fs_id), 1 });
        }
        return static_cast<int32_t>(pending_tasks_.size());
    }

    std::vector<download_task> cache::take_download_tasks()
    {
        const auto limit = static_cast<size_t>(std::max(0, kappellib::get_int("max_parallel_sticker_downloads", default_parallel_downloads)));
        std::vector<download_task> taken;
        if (pending_tasks_.empty() || active_tasks_.size() >= limit)
            return taken;
        const size_t count = std::min(pending_tasks_.size(), limit - active_tasks_.size());
        for (size_t i = 0; i < count; ++i)
        {
            taken.push_back(pending_tasks_.front());
            active_tasks_.splice(active_tasks_.end(), pending_tasks_, pending_tasks_.begin());
        }
        return taken;
    }

    int32_t cache::on_task_loaded(const download_task& task)
    {
        const auto same = [&task](const download_task& t) { return t.source_url == task.source_url; };
        if (const auto it = std::find_if(active_tasks_.begin(), active_tasks_.end(), same); it != active_tasks_.end())
            active_tasks_.erase(it);
        if (const auto it = std::find_if(pending_tasks_.begin(), pending_tasks_.end(), same); it != pending_tasks_.end())
            pending_tasks_.erase(it);
        return static_cast<int32_t>(pending_tasks_.size());
    }

    int32_t cache::cancel_download_tasks(const std::vector<tools::filesharing_id>& ids, sticker_size size)
    {
        const auto before = static_cast<int32_t>(pending_tasks_.size());
        pending_tasks_.remove_if([&](const download_task& t) {
            return t.size == size && std::any_of(ids.begin(), ids.end(), [&t](const auto& id) { return full_id(id) == full_id(t.fs_id); });
        });
        return static_cast<int32_t>(pending_tasks_.size()) - before;
    }

    int32_t cache::load_meta()
    {
        tools::binary_stream data;
        if (!data.load_from_file(under_root(QStringLiteral("meta.js"))) || !parse(data))
            return -1;
        tools::binary_stream tag;
        if (tag.load_from_file(under_root(QStringLiteral("etag"))) && tag.available() > 0)
            etag_ = QString::fromLatin1(tag.read_available(), static_cast<int>(tag.available())).toStdString();
        return 0;
    }

    int32_t cache::save_meta(const tools::binary_stream& data)
    {
        return write_file(under_root(QStringLiteral("meta.js")), data.read_available(), data.available()) ? 0 : -1;
    }

    int32_t cache::set_etag(const std::string& etag)
    {
        etag_ = etag;
        const QString path = under_root(QStringLiteral("etag"));
        if (etag.empty())
        {
            QFile::remove(path);
            return 0;
        }
        const QByteArray bytes = QString::fromStdString(etag).toLatin1();
        return write_file(path, bytes.constData(), bytes.size()) ? 0 : -1;
    }

    bool cache::parse(const tools::binary_stream& data)
    {
        rapidjson::Document doc;
        if (!parse_document(data, doc) || !doc.IsObject() || !has_ok_status(doc))
            return false;
        const auto* result = tools::find_member(doc, "result");
        if (!result || !result->IsObject())
            return true;
        const auto* packs = tools::find_member(*result, "sticker_packs");
        if (!packs || !packs->IsArray())
            return true;

        // Every sticker named under "emoji" takes that emoji, in the order of the object.
        set::emoji_map emojis;
        if (const auto* by_emoji = tools::find_member(*result, "emoji"); by_emoji && by_emoji->IsObject())
        {
            for (const auto& entry : by_emoji->GetObject())
            {
                if (!entry.value.IsArray())
                    continue;
                const std::string emoji(tools::string_view_of(entry.name));
                for (const auto& id : entry.value.GetArray())
                    if (id.IsString())
                        emojis[std::string(tools::string_view_of(id))].push_back(emoji);
            }
        }

        sets_list sets;
        for (const auto& item : packs->GetArray())
        {
            auto s = std::make_shared<set>();
            if (s->unserialize(&item, emojis))
                sets.push_back(std::move(s));
        }
        for (auto& s : sets)
            s->purchased = true;
        meta_sets_ = std::move(sets);
        return true;
    }

    bool cache::parse_store(const tools::binary_stream& data)
    {
        rapidjson::Document doc;
        if (!parse_document(data, doc) || !doc.IsObject() || !has_ok_status(doc))
            return false;
        const auto* result = tools::find_member(doc, "result");
        if (!result || !result->IsObject())
            return false;
        const auto* showcase = tools::find_member(*result, "showcase");
        if (!showcase || !showcase->IsArray())
            return false;
        sets_list sets;
        for (const auto& item : showcase->GetArray())
        {
            auto s = std::make_shared<set>();
            if (s->unserialize(&item, {}))
                sets.push_back(std::move(s));
        }
        store_sets_ = std::move(sets);
        return true;
    }
}
