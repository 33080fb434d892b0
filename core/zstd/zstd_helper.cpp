#include "core/zstd/zstd_helper.h"

#include "core/configuration/features.h"
#include "core/core_dispatcher.h"
#include "core/im_container.h"
#include "core/tools/folder_tools.h"
#include "core/zstd/zstd_compression_state.h"

// ZSTD_findDecompressedSize and ZSTD_decompressBound: exported by the shared library too.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <QtCore/QDebug>
#include <QtCore/QString>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace core
{
    namespace builtin_dicts
    {
        extern const unsigned char request_dict[];
        extern const size_t request_dict_size;
        extern const unsigned char response_dict[];
        extern const size_t response_dict_size;
    }

    namespace
    {
        constexpr std::string_view request_pattern = "im-zstd-dict-desktop-request";
        constexpr std::string_view response_pattern = "im-zstd-dict-desktop-response";
        constexpr const char* builtin_request_name = "im-zstd-dict-desktop-request-210720.zdict";
        constexpr const char* builtin_response_name = "im-zstd-dict-desktop-response-210720.zdict";
        constexpr std::chrono::milliseconds first_update_delay{10'000};
        constexpr std::chrono::milliseconds update_period{86'400'000};

        std::mutex compression_mutex;
        std::mutex decompression_mutex;

        void log_line(const std::string& line)
        {
            if (g_core)
                qInfo().noquote() << QStringLiteral("zstd_helper: %1").arg(QString::fromStdString(line));
        }

        zstd_helper::dict_info builtin_request()
        {
            return {zstd_helper::dict_info::builtin, builtin_request_name, builtin_dicts::request_dict, builtin_dicts::request_dict_size};
        }

        zstd_helper::dict_info builtin_response()
        {
            return {zstd_helper::dict_info::builtin, builtin_response_name, builtin_dicts::response_dict, builtin_dicts::response_dict_size};
        }

        void sort_by_version(zstd_helper::dict_list& list)
        {
            std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.version < b.version; });
        }

        bool contains_name(const zstd_helper::dict_list& list, const std::string& name)
        {
            return std::any_of(list.begin(), list.end(), [&name](const auto& d) { return d.name == name; });
        }
    }

    zstd_helper::dict_info::dict_info(uint32_t type, std::string path, const void* data, size_t size)
        : type(type)
        , path(std::move(path))
        , data(data)
        , size(size)
    {
        if (this->path.empty())
            return;
        name = type == file ? tools::to_utf8(tools::from_utf8(this->path).filename()) : this->path;
        version = version_of(name);
    }

    std::string zstd_helper::version_of(const std::string& name)
    {
        // A date written DDMMYY after the last "-" becomes YYMMDD, so that dates sort.
        const size_t d = name.rfind('-');
        const size_t f = name.rfind('.');
        if (d == std::string::npos || f == std::string::npos || d >= f || f - d - 1 < 6)
            return {};
        std::string version = name.substr(d + 1, f - d - 1);
        std::swap(version[0], version[4]);
        std::swap(version[1], version[5]);
        return version;
    }

    int zstd_helper::list_of(const std::string& name)
    {
        if (name.find(request_pattern) != std::string::npos)
            return 0;
        if (name.find(response_pattern) != std::string::npos)
            return 1;
        return -1;
    }

    std::shared_ptr<zstd_helper> zstd_helper::create(const std::wstring& dicts_folder)
    {
        std::shared_ptr<zstd_helper> helper(new zstd_helper(dicts_folder));
        helper->weak_self_ = helper;
        return helper;
    }

    zstd_helper::zstd_helper(std::wstring dicts_folder)
        : dicts_folder_(std::move(dicts_folder))
        , request_dicts_(std::make_shared<dict_list>())
        , response_dicts_(std::make_shared<dict_list>())
    {
        tools::ensure_directory_exists(dicts_folder_);
        load_dicts();
    }

    zstd_helper::~zstd_helper()
    {
        stop_auto_updater();
    }

    std::shared_ptr<const zstd_helper::dict_list> zstd_helper::list(bool response) const
    {
        auto& lock = response ? response_lock_ : request_lock_;
        std::lock_guard guard(lock);
        return response ? response_dicts_ : request_dicts_;
    }

    void zstd_helper::set_list(bool response, std::shared_ptr<const dict_list> list)
    {
        auto& lock = response ? response_lock_ : request_lock_;
        std::lock_guard guard(lock);
        (response ? response_dicts_ : request_dicts_) = std::move(list);
    }

    void zstd_helper::load_dicts()
    {
        auto requests = std::make_shared<dict_list>(dict_list{builtin_request()});
        auto responses = std::make_shared<dict_list>(dict_list{builtin_response()});
        try {
            for (const auto& entry : std::filesystem::directory_iterator(dicts_folder_)) {
                if (!entry.is_regular_file())
                    continue;
                const auto& path = entry.path();
                if (path.extension() != ".zdict")
                    continue;
                dict_info info(dict_info::file, tools::to_utf8(std::filesystem::absolute(path)));
                const int which = list_of(info.name);
                if (which < 0)
                    continue;
                auto& target = which == 0 ? *requests : *responses;
                if (!contains_name(target, info.name))
                    target.push_back(std::move(info));
            }
        } catch (const std::exception&) {
            // A listing that fails keeps what was gathered.
        }
        sort_by_version(*requests);
        sort_by_version(*responses);
        set_list(false, std::move(requests));
        set_list(true, std::move(responses));
    }

    std::optional<zstd_helper::dict_info> zstd_helper::find_dict(const std::string& name) const
    {
        const int which = list_of(name);
        if (which < 0)
            return std::nullopt;
        const auto dicts = list(which == 1);
        for (const auto& d : *dicts)
            if (d.name == name)
                return d;
        return std::nullopt;
    }

    bool zstd_helper::add_dict(bool response, const dict_info& info)
    {
        auto copy = std::make_shared<dict_list>(*list(response));
        if (contains_name(*copy, info.name))
            return false;
        copy->push_back(info);
        sort_by_version(*copy);
        set_list(response, std::move(copy));
        return true;
    }

    bool zstd_helper::add_dict(const dict_info& info)
    {
        const int which = list_of(info.name);
        return which >= 0 && add_dict(which == 1, info);
    }

    bool zstd_helper::has_dict(const std::string& name) const
    {
        return find_dict(name).has_value();
    }

    std::shared_ptr<const zstd_helper::dict_list> zstd_helper::get_request_dicts() const
    {
        return list(false);
    }

    std::shared_ptr<const zstd_helper::dict_list> zstd_helper::get_response_dicts() const
    {
        return list(true);
    }

    std::string zstd_helper::get_request_dict_name() const
    {
        const auto dicts = list(false);
        return dicts->empty() ? std::string() : dicts->back().name;
    }

    std::string zstd_helper::get_response_dict_name() const
    {
        const auto dicts = list(true);
        return dicts->empty() ? std::string() : dicts->back().name;
    }

    int zstd_helper::compress(const char* src, size_t src_size, char* dst, size_t dst_size, size_t& written, const std::string& dict_name, int level) const
    {
        const auto dict = find_dict(dict_name);
        if (!dict)
            return -1;
        if (level < 0)
            level = get_zstd_compression_level();
        return dict_compress(src, src_size, dst, dst_size, written, dict->path, dict->data, dict->size, level);
    }

    int zstd_helper::decompress(const char* src, size_t src_size, char* dst, size_t dst_size, size_t& written, const std::string& dict_name) const
    {
        if (dict_name.empty())
            return dict_decompress(src, src_size, dst, dst_size, written, std::string(), nullptr, 0);
        const auto dict = find_dict(dict_name);
        if (!dict)
            return -1;
        return dict_decompress(src, src_size, dst, dst_size, written, dict->path, dict->data, dict->size);
    }

    void zstd_helper::reinit_dicts(const std::string& reason)
    {
        if (reinit_pending_.exchange(true))
            return;
        if (!reason.empty())
            log_line("failure " + reason + "\r\n" + dicts_to_string());
        if (!g_core) {
            reinit_pending_ = false;
            return;
        }
        g_core->execute_core_context([weak = weak_self_]() {
            if (auto self = weak.lock()) {
                self->load_dicts();
                self->reinit_pending_ = false;
                log_line("reinitialization of dictionaries\r\n" + self->dicts_to_string());
            }
        });
    }

    void zstd_helper::start_auto_updater(std::weak_ptr<im_container> container)
    {
        if (timer_id_ != 0 || !g_core)
            return;
        container_ = std::move(container);
        // The first pass comes 10 seconds after start, then one a day.
        timer_id_ = g_core->add_timer(
            [weak = weak_self_]() {
                const auto self = weak.lock();
                if (!self || !g_core)
                    return;
                g_core->stop_timer(self->timer_id_);
                self->timer_id_ = 0;
                self->update_dicts();
                self->timer_id_ = g_core->add_timer(
                    [weak]() {
                        if (const auto again = weak.lock())
                            again->update_dicts();
                    },
                    update_period);
            },
            first_update_delay);
        log_line("start auto-update dictionaries\r\n" + dicts_to_string());
    }

    void zstd_helper::stop_auto_updater()
    {
        if (timer_id_ != 0 && g_core)
            g_core->stop_timer(timer_id_);
        timer_id_ = 0;
    }

    void zstd_helper::update_dicts()
    {
        const auto container = container_.lock();
        if (!container)
            return;
        for (const std::string& address : {get_zstd_dict_request(), get_zstd_dict_response()}) {
            const size_t slash = address.rfind('/');
            const std::string name = (slash != std::string::npos && slash + 1 < address.size()) ? address.substr(slash + 1) : address;
            if (find_dict(name))
                continue;
            const std::string destination = tools::to_utf8(std::filesystem::path(dicts_folder_)) + "/" + name;
            container->download_file(200, QString::fromStdString(address), QString::fromStdString(destination), QStringLiteral("zdictsDownload"), true,
                                     [weak = weak_self_, name, destination](bool success) {
                                         const auto self = weak.lock();
                                         if (!self)
                                             return;
                                         if (!success) {
                                             log_line("failed to download " + name);
                                             return;
                                         }
                                         self->add_dict(dict_info(dict_info::file, destination));
                                         log_line("downloaded " + name + "\r\n" + self->dicts_to_string());
                                     });
        }
    }

    std::string zstd_helper::dicts_to_string() const
    {
        std::string out = "dicts: ";
        for (const bool response : {false, true})
            for (const auto& d : *list(response))
                out += (d.type == dict_info::builtin ? "*" : "") + d.name + "; ";
        return out;
    }

    // ------------------------------------------------------------------------------------------

    namespace
    {
        int error_result(size_t code, size_t& written, size_t needed)
        {
            written = needed;
            const auto error = ZSTD_getErrorCode(code);
            return error == ZSTD_error_dstSize_tooSmall ? 1 : 100 + int(error);
        }
    }

    int dict_compress(const char* src, size_t src_size, char* dst, size_t dst_size, size_t& written, const std::string& key,
                      const void* dict_data, size_t dict_size, int level)
    {
        written = 0;
        std::lock_guard lock(compression_mutex);
        auto& state = zstd_compression_state::instance();
        const bool with_dict = !key.empty() || dict_data;
        if (with_dict && state.load_compression_dict(key, dict_data, dict_size, level) != 0)
            return 2;
        const size_t result = with_dict ? ZSTD_compress_usingCDict(state.cctx(), dst, dst_size, src, src_size, state.cdict())
                                        : ZSTD_compressCCtx(state.cctx(), dst, dst_size, src, src_size, level);
        if (ZSTD_isError(result))
            return error_result(result, written, ZSTD_COMPRESSBOUND(src_size));
        written = result;
        return 0;
    }

    int dict_decompress(const char* src, size_t src_size, char* dst, size_t dst_size, size_t& written, const std::string& key,
                        const void* dict_data, size_t dict_size)
    {
        written = 0;
        std::lock_guard lock(decompression_mutex);
        auto& state = zstd_compression_state::instance();
        const bool with_dict = !key.empty() || dict_data;
        if (with_dict && state.load_decompression_dict(key, dict_data, dict_size) != 0)
            return 2;
        const size_t result = with_dict ? ZSTD_decompress_usingDDict(state.dctx(), dst, dst_size, src, src_size, state.ddict())
                                        : ZSTD_decompressDCtx(state.dctx(), dst, dst_size, src, src_size);
        if (!ZSTD_isError(result)) {
            written = result;
            return 0;
        }
        unsigned long long needed = ZSTD_findDecompressedSize(src, src_size);
        if (needed == ZSTD_CONTENTSIZE_ERROR)
            return 4;
        if (needed == ZSTD_CONTENTSIZE_UNKNOWN) {
            // Frames that do not record their size: the bound of what their blocks can hold.
            needed = ZSTD_decompressBound(src, src_size);
            if (needed == ZSTD_CONTENTSIZE_ERROR)
                return 4;
        }
        return error_result(result, written, size_t(needed));
    }
}
