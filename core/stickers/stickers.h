#pragma once

// One account's local knowledge of stickers: the user's sets as the server last described
// them, the store's sets, the sticker and set-icon files under the root folder, and the queue
// of downloads still needed. Touched only from the sticker face's worker thread.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/tools/binary_stream.h"
#include "core/tools/filesharing_id.h"

namespace core
{
    class coll_helper;
}

namespace core::stickers
{
    enum class sticker_size : int32_t
    {
        none = 0,
        small = 1,
        medium = 2,
        large = 3,
        xlarge = 4,
        xxlarge = 5,
    };

    // "small" ... "xxlarge"; empty for any other value.
    std::string size_word(sticker_size size);
    // The GUI's result key of the size: "path/" and the size word.
    std::string path_key(sticker_size size);

    // The full id of a file-sharing id: the file id followed directly by the source id.
    std::string full_id(const tools::filesharing_id& id);
    bool is_lottie(const tools::filesharing_id& id);

    struct sticker
    {
        int32_t id = 0;
        tools::filesharing_id fs_id;
        std::vector<std::string> emojis;
    };

    struct set
    {
        int32_t id = -1;
        std::string store_id;
        std::string name;
        std::string description;
        sticker main_sticker;
        int32_t type = 0;
        bool purchased = false;
        std::vector<std::shared_ptr<sticker>> stickers;

        // Sticker file id -> the emoji that name it, in the order of the reply's suggestions.
        using emoji_map = std::map<std::string, std::vector<std::string>>;

        // A set object of the meta or store reply; false when it is skipped.
        bool unserialize(const void* json_value, const emoji_map& emojis);
        // Writes the set collection; "icon_path" only for a non-empty size word whose icon file
        // exists under the root.
        void serialize(coll_helper& coll, const std::string& size) const;
    };

    using sets_list = std::vector<std::shared_ptr<set>>;

    // Writes "sets" with one collection per set; nothing for an empty list.
    void serialize_sets(coll_helper& coll, const sets_list& sets, const std::string& size);

    struct download_task
    {
        std::string source_url;
        std::string stat_name;
        std::wstring dest_file;
        int32_t set_id = 0;
        int32_t sticker_id = 0;
        sticker_size size = sticker_size::none;
        tools::filesharing_id fs_id;
        bool lottie = false;
        int32_t is_set_icon = 0;
    };

    struct load_result
    {
        bool result = false;
        std::string etag;
    };

    class cache
    {
    public:
        explicit cache(const QString& root);
        virtual ~cache();

        std::wstring get_sticker(int32_t set_id, int32_t sticker_id, const tools::filesharing_id& fs_id, sticker_size size);
        QString get_set_icon_big(int32_t set_id);
        void clean_set_icon_big(int32_t set_id);
        int32_t make_set_icons_tasks(const std::string& size);
        std::vector<download_task> take_download_tasks();
        int32_t on_task_loaded(const download_task& task);
        int32_t cancel_download_tasks(const std::vector<tools::filesharing_id>& ids, sticker_size size);
        int32_t load_meta();
        int32_t save_meta(const tools::binary_stream& data);
        int32_t set_etag(const std::string& etag);
        const std::string& get_etag() const { return etag_; }
        bool parse(const tools::binary_stream& data);
        bool parse_store(const tools::binary_stream& data);

        const sets_list& get_meta_sets() const { return meta_sets_; }
        const sets_list& get_store_sets() const { return store_sets_; }
        const std::list<download_task>& pending_tasks() const { return pending_tasks_; }
        const std::list<download_task>& active_tasks() const { return active_tasks_; }

    private:
        std::string etag_;
        sets_list meta_sets_;
        sets_list store_sets_;
        std::list<download_task> pending_tasks_;
        std::list<download_task> active_tasks_;
    };

    // Paths under the root folder.
    QString root_folder();
    QString sticker_path(int32_t set_id, int32_t sticker_id, const tools::filesharing_id& fs_id, sticker_size size);
    QString set_icon_path(const set& s, const std::string& size);
}
