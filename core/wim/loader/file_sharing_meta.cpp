#include "core/wim/loader/file_sharing_meta.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/log/log_categories.h"
#include "core/tools/binary_stream.h"
#include "core/tools/file_tools.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    namespace
    {
        using tools::find_member;
        using allocator_t = rapidjson::Document::AllocatorType;

        bool is_accepted(int32_t status)
        {
            return status == 200 || status == 20000 || status == 20002;
        }

        // A JSON boolean, or an integer where any value but 0 is true.
        void read_flag(const rapidjson::Value& node, const char* name, bool& out)
        {
            const auto* v = find_member(node, name);
            if (!v)
                return;
            if (v->IsBool())
                out = v->GetBool();
            else if (v->IsInt64())
                out = v->GetInt64() != 0;
            else if (v->IsUint64())
                out = v->GetUint64() != 0;
        }

        void read_string(const rapidjson::Value& node, const char* name, std::string& out)
        {
            tools::unserialize_value(node, name, out);
        }

        uint64_t read_duration(const rapidjson::Value& node)
        {
            const auto* v = find_member(node, "duration");
            return v && v->IsUint64() ? v->GetUint64() : 0;
        }

        void read_info(const rapidjson::Value& node, file_sharing_meta::info_t& info)
        {
            read_flag(node, "has_previews", info.is_previewable);
            read_flag(node, "trustRequired", info.trust_required);
            read_string(node, "dlink", info.dlink);
            read_string(node, "mime", info.mime);
            read_string(node, "file_name", info.file_name);
            read_string(node, "md5", info.md5);
            tools::unserialize_value(node, "file_size", info.file_size);

            const auto* antivirus = find_member(node, "antivirus");
            if (antivirus && antivirus->IsObject())
                antivirus_from_json(*antivirus, info.antivirus);
            else
                info.antivirus.result_ = antivirus::check::result::unchecked;

            const auto* cloud = find_member(node, "cloudFileStatus");
            if (cloud && cloud->IsObject())
            {
                if (const auto* status = find_member(*cloud, "status"); status && status->IsString())
                    info.cloud_status = cloud_status_from_word(tools::string_view_of(*status));
            }
            else
            {
                info.cloud_status = cloud::download_status::not_saved;
            }

            info.dlp_check_result = FileDlpCheckResult::none;
            if (const auto* dlp = find_member(node, "dlp"); dlp && dlp->IsObject())
            {
                if (const auto* result = find_member(*dlp, "check_result"); result && result->IsString())
                    info.dlp_check_result = dlp_check_result_from_word(tools::string_view_of(*result));
            }
        }

        void read_extra(const rapidjson::Value& node, file_sharing_meta::extra_t& extra)
        {
            read_string(node, "file_type", extra.file_type);
            if (const auto* ptt = find_member(node, "ptt"); ptt && ptt->IsObject())
            {
                file_sharing_meta::ptt_t p;
                p.duration = read_duration(*ptt);
                read_string(*ptt, "language", p.language);
                read_string(*ptt, "text", p.text);
                extra.ptt = std::move(p);
            }
            else if (const auto* video = find_member(node, "video"); video && video->IsObject())
            {
                file_sharing_meta::video_t v;
                v.duration = read_duration(*video);
                read_flag(*video, "has_audio", v.has_audio);
                extra.video = v;
            }
            else if (const auto* audio = find_member(node, "audio"); audio && audio->IsObject())
            {
                extra.audio = file_sharing_meta::audio_t{ read_duration(*audio) };
            }
        }

        rapidjson::Value text_value(const std::string& text, allocator_t& a)
        {
            return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), a);
        }

        rapidjson::Value word_value(std::string_view word)
        {
            return rapidjson::Value(rapidjson::StringRef(word.data(), static_cast<rapidjson::SizeType>(word.size())));
        }

        // The information line written once parsing ends past the status.
        class meta_log_line
        {
        public:
            explicit meta_log_line(int32_t status) : text_(QStringLiteral("file_sharing_meta; status: %1; ").arg(status)) {}
            ~meta_log_line() { qCInfo(lcFileLoad).noquote() << text_; }
            void add(const QString& part) { text_ += part + QStringLiteral("; "); }
            void append(const QString& part) { text_ += part; }

        private:
            QString text_;
        };
    }

    std::unique_ptr<file_sharing_meta> file_sharing_meta::parse_json(std::string_view text)
    {
        auto meta = std::make_unique<file_sharing_meta>();

        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError())
            return meta;
        const auto* status = find_member(doc, "status");
        if (!status || !status->IsObject())
            return meta;
        const auto* code = find_member(*status, "code");
        if (!code || !code->IsInt())
            return meta;
        meta->status = code->GetInt();

        meta_log_line line(meta->status);
        if (!is_accepted(meta->status))
            return meta;

        const auto* result = find_member(doc, "result");
        if (!result || !result->IsObject())
            return meta;
        const auto* info = find_member(*result, "info");
        if (!info || !info->IsObject())
            return meta;
        read_info(*info, meta->info);

        const auto* extra = find_member(*result, "extra");
        if (!extra || !extra->IsObject())
            return meta;
        read_extra(*extra, meta->extra);

        if (const auto* local = find_member(doc, "local"); local && local->IsObject())
        {
            local_t l;
            read_string(*local, "local_path", l.local_path);
            if (const auto* modified = find_member(*local, "last_modified"); modified && modified->IsInt64() && modified->GetInt64() >= 0)
                l.last_modified = modified->GetInt64();
            meta->local = std::move(l);
        }
        if (const auto* previews = find_member(*result, "previews"); previews && previews->IsObject())
            meta->previews = previews_t{};

        const auto& i = meta->info;
        line.add(QStringLiteral("mime: ") + QString::fromStdString(i.mime));
        line.add(QStringLiteral("filename: ") + QString::fromStdString(i.file_name));
        line.add(QStringLiteral("filesize: %1").arg(i.file_size));
        line.add(QStringLiteral("dlink exist: ") + (i.dlink.empty() ? QStringLiteral("no") : QStringLiteral("yes")));
        line.add(QStringLiteral("file_dlp_check_result: %1").arg(static_cast<int32_t>(i.dlp_check_result)));
        line.add(QStringLiteral("is_previewable: %1").arg(i.is_previewable ? 1 : 0));
        line.add(QStringLiteral("file_type: ") + QString::fromStdString(meta->extra.file_type));
        const auto& e = meta->extra;
        if (e.ptt)
        {
            line.add(QStringLiteral("duration: %1").arg(e.ptt->duration));
            if (!e.ptt->language.empty())
                line.append(QStringLiteral("language: ") + QString::fromStdString(e.ptt->language));
        }
        else if (e.video)
        {
            line.add(QStringLiteral("duration: %1").arg(e.video->duration));
            line.append(QStringLiteral("has_audio: %1").arg(e.video->has_audio ? 1 : 0));
        }
        else if (e.audio)
        {
            line.append(QStringLiteral("duration: %1").arg(e.audio->duration));
        }
        return meta;
    }

    void file_sharing_meta::serialize(rapidjson::Value& node, allocator_t& a) const
    {
        rapidjson::Value status_node(rapidjson::kObjectType);
        status_node.AddMember("code", status, a);
        node.AddMember("status", status_node, a);

        if (local)
        {
            rapidjson::Value local_node(rapidjson::kObjectType);
            local_node.AddMember("local_path", text_value(local->local_path, a), a);
            local_node.AddMember("last_modified", local->last_modified, a);
            node.AddMember("local", local_node, a);
        }

        rapidjson::Value info_node(rapidjson::kObjectType);
        info_node.AddMember("has_previews", info.is_previewable, a);
        info_node.AddMember("dlink", text_value(info.dlink, a), a);
        info_node.AddMember("mime", text_value(info.mime, a), a);
        info_node.AddMember("file_name", text_value(info.file_name, a), a);
        info_node.AddMember("file_size", info.file_size, a);
        info_node.AddMember("md5", text_value(info.md5, a), a);
        info_node.AddMember("trustRequired", info.trust_required, a);
        rapidjson::Value antivirus_node(rapidjson::kObjectType);
        antivirus_to_json(info.antivirus, antivirus_node, a);
        info_node.AddMember("antivirus", antivirus_node, a);
        rapidjson::Value cloud_node(rapidjson::kObjectType);
        cloud_node.AddMember("status", word_value(cloud_status_word(info.cloud_status)), a);
        info_node.AddMember("cloudFileStatus", cloud_node, a);
        if (info.dlp_check_result != FileDlpCheckResult::none)
        {
            rapidjson::Value dlp_node(rapidjson::kObjectType);
            dlp_node.AddMember("check_result", word_value(dlp_check_result_word(info.dlp_check_result)), a);
            info_node.AddMember("dlp", dlp_node, a);
        }

        rapidjson::Value extra_node(rapidjson::kObjectType);
        extra_node.AddMember("file_type", text_value(extra.file_type, a), a);
        if (extra.ptt)
        {
            rapidjson::Value ptt(rapidjson::kObjectType);
            ptt.AddMember("duration", extra.ptt->duration, a);
            ptt.AddMember("language", text_value(extra.ptt->language, a), a);
            ptt.AddMember("text", text_value(extra.ptt->text, a), a);
            extra_node.AddMember("ptt", ptt, a);
        }
        else if (extra.video)
        {
            rapidjson::Value video(rapidjson::kObjectType);
            video.AddMember("duration", extra.video->duration, a);
            video.AddMember("has_audio", extra.video->has_audio, a);
            extra_node.AddMember("video", video, a);
        }
        else if (extra.audio)
        {
            rapidjson::Value audio(rapidjson::kObjectType);
            audio.AddMember("duration", extra.audio->duration, a);
            extra_node.AddMember("audio", audio, a);
        }

        rapidjson::Value result_node(rapidjson::kObjectType);
        result_node.AddMember("info", info_node, a);
        result_node.AddMember("extra", extra_node, a);
        if (previews)
            result_node.AddMember("previews", rapidjson::Value(rapidjson::kObjectType), a);
        node.AddMember("result", result_node, a);
    }

    std::string file_sharing_meta::to_json_text() const
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        serialize(doc, doc.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    std::unique_ptr<file_sharing_meta> load_file_sharing_meta(const QString& path)
    {
        const QByteArray data = tools::read_file(path);
        if (data.isEmpty())
            return nullptr;
        return file_sharing_meta::parse_json(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    }

    bool drop_service_local_record(const QString& path)
    {
        const auto meta = load_file_sharing_meta(path);
        if (!meta || !meta->local)
            return true;
        meta->local.reset();
        tools::binary_stream out;
        out.write(meta->to_json_text());
        if (out.save_2_file(path))
            return true;
        tools::remove_file(path);
        return false;
    }
}
