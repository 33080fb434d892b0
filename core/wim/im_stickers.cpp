// The session engine's side of stickers: the user's sets come from the local meta file at once
// and then from the sticker store (with its entity tag); sticker files and set icons are
// answered from the sticker folder or downloaded in batches and answered when they arrive.
// The store, packs, order, suggestions, id lookups, emoji pictures and the themes index are not
// carried by this build: they say so and answer with the failure the GUI knows.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/async_task.h"
#include "core/core_dispatcher.h"
#include "core/stickers/face.h"
#include "core/tools/compression.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/wim/loader/async_loader.h"
#include "core/wim/loader/loader_errors.h"
#include "core/wim/packets/get_stickers_index.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    namespace
    {
        constexpr int32_t not_available = wpie_invalid_request;
        constexpr int32_t download_priority = 100;
        constexpr auto repeat_delay = std::chrono::milliseconds(1000);

        // The size the GUI last asked the meta for; shared by every engine of the process.
        std::string& sticker_size_text()
        {
            static std::string text = "small";
            return text;
        }

        void log_not_available(const char* operation) { qWarning("%s: not available in this build", operation); }

        void post_error(std::string_view message, int64_t seq, int32_t error)
        {
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", error);
            post_to_gui(message, seq, coll);
        }

        QString masked(const std::string& url)
        {
            QString text = QString::fromStdString(url);
            static const QRegularExpression aimsid(QStringLiteral("aimsid=[^&]*"));
            return text.replace(aimsid, QStringLiteral("aimsid=***"));
        }

        // The "stickers/sticker/get/result" of a sticker: its ids, the code and, on success, the
        // path under the key of its size.
        void post_sticker_result(int64_t seq, int32_t set_id, int32_t sticker_id, const tools::filesharing_id& id, int32_t size,
                                 int32_t error, const std::wstring& path)
        {
            auto coll = make_gui_collection();
            if (set_id >= 0)
                coll.set_value_as_int("set_id", set_id);
            coll.set_value_as_int("sticker_id", sticker_id);
            if (!id.file_id.empty())
                coll.set_value_as_string("file_id", id.file_id);
            if (id.source_id)
                coll.set_value_as_string("source_id", *id.source_id);
            coll.set_value_as_int("error", error);
            const auto key = stickers::path_key(static_cast<stickers::sticker_size>(size));
            if (error == 0 && !path.empty() && key != "path/")
                coll.set_value_as_qstring(key, QString::fromStdWString(path));
            post_to_gui("stickers/sticker/get/result", seq, coll);
        }

        void post_set_icon(std::string_view message, int32_t set_id, const QString& path, int32_t error)
        {
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", error);
            coll.set_value_as_int("set_id", set_id);
            if (!path.isEmpty())
                coll.set_value_as_qstring("icon_path", path);
            post_to_gui(message, 0, coll);
        }

        // A packed download into its destination: 0, or the code of the step that failed.
        int32_t unpack(const QString& packed, const QString& destination)
        {
            if (packed.isEmpty())
                return 102;
            if (destination.isEmpty())
                return 110;
            tools::binary_stream source;
            if (!source.load_from_file(packed))
                return 106;
            tools::binary_stream output;
            if (!tools::decompress_zstd(source, std::string(), output))
                return 127;
            if (!QDir().mkpath(QFileInfo(destination).absolutePath()) || !output.save_2_file(destination))
                return 114;
            return 0;
        }
    }

    std::string im::get_stickers_size() { return sticker_size_text(); }

    std::shared_ptr<stickers::face> im::get_stickers_face()
    {
        if (!stickers_face_)
        {
            stickers_face_ = std::make_shared<stickers::face>(get_account_folder() + QStringLiteral("/stickers"));
            add_resume_step([weak = weak_from_this()] {
                if (const auto self = weak.lock())
                    self->resume_download_stickers();
            });
        }
        return stickers_face_;
    }

    void im::get_stickers_meta(int64_t seq, const std::string& size)
    {
        sticker_size_text() = size;
        get_stickers_face()->load_meta_from_local()->on_result = [weak = weak_from_this(), seq, size](const stickers::load_result& result) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (result.result)
                self->post_stickers_meta_to_gui(seq, size);
            self->download_stickers_metafile(seq, size, result.etag);
        };
    }

    void im::reload_stickers_meta(int64_t seq, const std::string& size)
    {
        qInfo("reload stickers meta for size: %s, seq=%lld", size.c_str(), static_cast<long long>(seq));
        get_stickers_face()->get_etag()->on_result = [weak = weak_from_this(), seq, size](const std::string& etag) {
            const auto self = weak.lock();
            if (!self)
                return;
            const auto face = self->get_stickers_face();
            if (face->is_meta_requested())
                face->set_meta_reload_pending(true);
            else
                self->download_stickers_metafile(seq, size, etag);
        };
    }

    void im::download_stickers_metafile(int64_t seq, const std::string& size, const std::string& etag)
    {
        qInfo("download stickers metafile for size: %s with etag '%s', seq: %lld", size.c_str(), etag.c_str(), static_cast<long long>(seq));
        const auto face = get_stickers_face();
        if (face->is_meta_failed() || face->is_meta_requested())
            return;
        face->set_meta_requested(true);
        face->set_meta_reload_pending(false);

        auto request = std::make_shared<get_stickers_index>(make_wim_params(), etag);
        post_packet(request)->on_result_ = [weak = weak_from_this(), request, seq, size](int32_t error) {
            const auto self = weak.lock();
            if (!self)
                return;
            const auto face = self->get_stickers_face();
            const auto finish = [weak, seq, size]() {
                const auto self = weak.lock();
                if (!self)
                    return;
                self->load_stickers_data(seq, size);
                const auto face = self->get_stickers_face();
                face->set_meta_requested(false);
                if (face->is_meta_reload_pending())
                {
                    face->set_meta_reload_pending(false);
                    face->get_etag()->on_result = [weak, seq, size](const std::string& etag) {
                        if (const auto self = weak.lock())
                            self->download_stickers_metafile(seq, size, etag);
                    };
                }
            };

            if (error != 0)
            {
                if (request->get_http_code() == 304)
                    return finish();
                if (is_network_error(error))
                {
                    qWarning("failed to loading stickers metafile seq=%lld", static_cast<long long>(seq));
                    face->set_meta_failed(true);
                }
                else
                {
                    // Any other failure ends this request too: the next meta request asks again.
                    qWarning("stickers metafile request failed seq=%lld error=%d", static_cast<long long>(seq), error);
                }
                face->set_meta_requested(false);
                return;
            }
            if (!request->get_sent_etag().empty() && request->get_sent_etag() == request->get_reply_etag())
                return finish();

            const auto data = request->get_data();
            face->parse(data, false)->on_result = [weak, data, seq, size, etag = request->get_reply_etag(), finish](bool parsed) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (!parsed)
                    return finish();
                self->post_stickers_meta_to_gui(seq, size);
                const auto face = self->get_stickers_face();
                face->save(data)->on_result = [weak, etag, finish](bool) {
                    const auto self = weak.lock();
                    if (!self)
                        return;
                    self->get_stickers_face()->set_etag(etag)->on_result = [finish](bool) { finish(); };
                };
            };
        };
    }

    void im::post_stickers_meta_to_gui(int64_t seq, const std::string& size)
    {
        get_stickers_face()->serialize_meta(make_gui_collection(), size)->on_result = [seq](coll_helper coll) {
            post_to_gui("stickers/meta/get/result", seq, coll);
        };
    }

    void im::load_stickers_data(int64_t, const std::string& size)
    {
        qInfo("load stickers data with size: %s", size.c_str());
        get_stickers_face()->make_set_icons_tasks(size)->on_result = [weak = weak_from_this()](int) {
            if (const auto self = weak.lock())
                self->download_stickers_and_icons();
        };
    }

    void im::download_stickers_and_icons()
    {
        qInfo("starting download stickers and icons");
        get_stickers_face()->take_download_tasks()->on_result = [weak = weak_from_this()](const std::vector<stickers::download_task>& tasks) {
            const auto self = weak.lock();
            if (!self)
                return;
            for (const auto& task : tasks)
            {
                download_params<file_info_handler> params(self->make_wim_params());
                params.priority = download_priority;
                params.url = QString::fromStdString(task.source_url);
                params.statistics_name = QString::fromStdString(task.stat_name);
                params.file_name = QString::fromStdWString(task.dest_file) + (task.lottie ? QStringLiteral("_packed") : QString());
                params.move_into_place = true;
                params.handler = file_info_handler([weak, task](loader_errors error, const transferred_data<downloaded_file_info>&) {
                    const auto self = weak.lock();
                    if (!self)
                        return;
                    self->get_stickers_face()->on_task_loaded(task)->on_result = [weak](int) {
                        if (const auto self = weak.lock())
                            self->download_stickers_and_icons();
                    };
                    qInfo("sticker downloading finished, url = %s", qPrintable(masked(task.source_url)));
                    if (task.is_set_icon == 1)
                        self->on_set_icon_downloaded(task, static_cast<int32_t>(error));
                    else
                        self->on_sticker_downloaded(task, static_cast<int32_t>(error));
                });
                qInfo("start downloading sticker, url = %s", qPrintable(masked(task.source_url)));
                self->get_async_loader()->download_file(std::move(params));
            }
        };
    }

    void im::on_sticker_downloaded(const stickers::download_task& task, int32_t error)
    {
        const auto face = get_stickers_face();
        if (error == static_cast<int32_t>(loader_errors::network_error))
        {
            face->set_download_failed(true);
            return;
        }
        if (error == static_cast<int32_t>(loader_errors::repeat_later))
        {
            if (g_core)
            {
                g_core->add_single_shot_timer(
                    [weak = weak_from_this(), task] {
                        if (const auto self = weak.lock())
                            self->get_sticker(0, task.set_id, task.sticker_id, task.fs_id, static_cast<int32_t>(task.size));
                    },
                    repeat_delay);
            }
            return;
        }
        const auto finish = [weak = weak_from_this(), task](int32_t code) {
            const auto self = weak.lock();
            if (!self)
                return;
            const int32_t size = static_cast<int32_t>(task.size);
            if (code != 0)
                return post_sticker_result(0, task.set_id, task.sticker_id, task.fs_id, size, code, {});
            if (task.sticker_id == -1 && task.fs_id.file_id.empty())
            {
                self->get_stickers_face()->get_set_icon_big(0, task.set_id)->on_result = [set_id = task.set_id](const std::wstring& path) {
                    post_set_icon("stickers/set_icon_big", set_id, QString::fromStdWString(path), 0);
                };
                return;
            }
            self->get_stickers_face()->get_sticker(0, task.set_id, task.sticker_id, task.fs_id, task.size)->on_result =
                [task, size](const std::wstring& path) { post_sticker_result(0, task.set_id, task.sticker_id, task.fs_id, size, 0, path); };
        };
        if (!task.lottie)
            return finish(error);
        const QString destination = QString::fromStdWString(task.dest_file);
        const QString packed = destination + QStringLiteral("_packed");
        auto code = std::make_shared<int32_t>(0);
        async_tasks_->run_async_function([packed, destination, code] {
            *code = unpack(packed, destination);
            QFile::remove(packed);
            return 0;
        })->on_result_ = [finish, code, error](int32_t) { finish(*code != 0 ? *code : error); };
    }

    void im::on_set_icon_downloaded(const stickers::download_task& task, int32_t error)
    {
        int32_t code = 0;
        if (error == static_cast<int32_t>(loader_errors::network_error))
        {
            get_stickers_face()->set_meta_failed(true);
            code = error;
        }
        const QString destination = QString::fromStdWString(task.dest_file);
        const bool lottie = task.lottie && code == 0;
        async_tasks_->run_async_function([task, destination, code, lottie] {
            int32_t result = code;
            if (lottie)
            {
                const QString packed = destination + QStringLiteral("_packed");
                result = unpack(packed, destination);
                QFile::remove(packed);
            }
            post_set_icon("stickers/set_icon", task.set_id, destination, result);
            return 0;
        });
    }

    void im::get_sticker(int64_t seq, int32_t set_id, int32_t sticker_id, const tools::filesharing_id& id, int32_t size)
    {
        qInfo("request to get sticker: set_id=%d, sicker_id=%d", set_id, sticker_id);
        get_stickers_face()->get_sticker(seq, set_id, sticker_id, id, static_cast<stickers::sticker_size>(size))->on_result =
            [weak = weak_from_this(), seq, set_id, sticker_id, id, size](const std::wstring& path) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (!path.empty() && QFileInfo::exists(QString::fromStdWString(path)))
                    post_sticker_result(seq, set_id, sticker_id, id, size, 0, path);
                else
                    self->download_stickers_and_icons();
            };
    }

    void im::cancel_download_sticker(std::vector<tools::filesharing_id> ids, int32_t size)
    {
        for (const auto& id : ids)
            qInfo("try cancel downloading sticker fs_id=%s size=%d", id.file_id.c_str(), size);
        get_stickers_face()->cancel_download_tasks(std::move(ids), static_cast<stickers::sticker_size>(size));
    }

    void im::get_set_icon_big(int64_t seq, int32_t set_id)
    {
        qInfo("get set icon big set_id=%d", set_id);
        get_stickers_face()->get_set_icon_big(seq, set_id)->on_result = [weak = weak_from_this(), set_id](const std::wstring& path) {
            const auto self = weak.lock();
            if (!self)
                return;
            const QString file = QString::fromStdWString(path);
            if (!file.isEmpty() && QFileInfo::exists(file))
                post_set_icon("stickers/set_icon_big", set_id, file, 0);
            else
                self->download_stickers_and_icons();
        };
    }

    void im::clean_set_icon_big(int64_t seq, int32_t set_id)
    {
        qInfo("clean set icon big set_id=%d", set_id);
        get_stickers_face()->clean_set_icon_big(seq, set_id);
    }

    void im::resume_download_stickers()
    {
        if (!stickers_face_)
            return;
        qInfo("resume downloading stickers");
        if (stickers_face_->is_download_failed())
        {
            stickers_face_->set_download_failed(false);
            download_stickers_and_icons();
        }
        if (stickers_face_->is_meta_failed())
        {
            stickers_face_->set_meta_failed(false);
            stickers_face_->get_etag()->on_result = [weak = weak_from_this()](const std::string& etag) {
                if (const auto self = weak.lock())
                    self->download_stickers_metafile(0, sticker_size_text(), etag);
            };
        }
    }

    // Requests whose work this build does not carry.

    void im::get_fs_stickers_by_ids(int64_t seq, std::vector<std::pair<int32_t, int32_t>>)
    {
        log_not_available("get_fs_stickers_by_ids");
        post_error("stickers/fs_by_ids/get/result", seq, not_available);
    }

    void im::get_stickers_pack_info(int64_t seq, int32_t set_id, const std::string& store_id, const tools::filesharing_id& id)
    {
        log_not_available("get_stickers_pack_info");
        auto coll = make_gui_collection();
        coll.set_value_as_bool("result", false);
        coll.set_value_as_int("set_id", set_id);
        if (!store_id.empty())
            coll.set_value_as_string("store_id", store_id);
        if (!id.file_id.empty())
            coll.set_value_as_string("file_id", id.file_id);
        if (id.source_id)
            coll.set_value_as_string("source_id", *id.source_id);
        coll.set_value_as_int("http_code", 0);
        post_to_gui("stickers/pack/info/result", seq, coll);
    }

    void im::add_stickers_pack(int64_t seq, const std::string&)
    {
        log_not_available("add_stickers_pack");
        post_error("stickers/pack/add/result", seq, not_available);
    }

    void im::remove_stickers_pack(int64_t seq, int32_t, const std::string&)
    {
        log_not_available("remove_stickers_pack");
        post_error("stickers/pack/remove/result", seq, not_available);
    }

    // A failed store request posts nothing: the GUI keeps what it shows.
    void im::get_stickers_store(int64_t) { log_not_available("get_stickers_store"); }
    void im::search_stickers_store(int64_t, const std::string&) { log_not_available("search_stickers_store"); }

    void im::set_sticker_order(int64_t seq, std::vector<int32_t>)
    {
        log_not_available("set_sticker_order");
        post_error("stickers/set/order/result", seq, not_available);
    }

    void im::get_sticker_suggests(const std::string& contact, const std::string&)
    {
        log_not_available("get_sticker_suggests");
        auto coll = make_gui_collection();
        coll.set_value_as_string("contact", contact);
        coll.set_value_as_int("error", not_available);
        post_to_gui("stickers/suggests/result", 0, coll);
    }

    // Reports have no answer of their own.
    void im::report_sticker(const std::string&, const std::string&, const std::string&, const std::string&) { log_not_available("report_sticker"); }
    void im::report_stickerpack(int32_t, const std::string&) { log_not_available("report_stickerpack"); }

    void im::get_emoji(int64_t seq, const std::string&, int32_t)
    {
        log_not_available("get_emoji");
        auto coll = make_gui_collection();
        coll.set_value_as_bool("network_error", false);
        post_to_gui("emoji/get/result", seq, coll);
    }

    void im::check_themes_meta_updates(int64_t seq)
    {
        log_not_available("check_themes_meta_updates");
        post_error("themes/meta/check/result", seq, not_available);
    }
}
