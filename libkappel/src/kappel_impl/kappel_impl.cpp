#include "libkappel/src/kappel_impl/kappel_impl.h"
#include "common/files/file_utils.h"
#include "common/log/log_categories.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <system_error>
#include <thread>

#include <pthread.h>

namespace kappellib
{
    namespace
    {
        std::string compact(const rapidjson::Value& value)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            value.Accept(writer);
            return std::string(buffer.GetString(), buffer.GetSize());
        }

        // Answers are logged on one line: white space trimmed and inner runs made one blank.
        QByteArray for_log(const std::string& text)
        {
            return QString::fromUtf8(text.data(), qsizetype(text.size())).simplified().toUtf8();
        }

        // The application key is a secret of the service: its value never reaches the log.
        std::string mask_kelvo_id(std::string url)
        {
            static const std::string marker = "kelvo_id=";
            const size_t start = url.find(marker);
            if (start == std::string::npos)
                return url;
            for (size_t i = start + marker.size(); i < url.size() && url[i] != '&'; ++i)
                url[i] = '*';
            return url;
        }
    }

    kappel_impl& kappel_impl::instance()
    {
        // Never destroyed: a detached update thread may still finish after static destruction.
        static kappel_impl* const impl = new kappel_impl();
        return *impl;
    }

    kappel_impl::kappel_impl()
        : document_(std::make_shared<rapidjson::Document>(rapidjson::kObjectType))
    {
    }

    kappel_code kappel_impl::init(const kappel_config& config, const std::wstring& file_name)
    {
        qCInfo(lcKappel).noquote() << "initializing. filename =" << QString::fromStdWString(file_name);
        {
            std::lock_guard lock(update_mutex_);
            config_ = std::make_unique<kappel_config>(config);
            file_name_ = file_name;
            update_function_ = config.update_callback;
        }
        if (load())
            notify_updated();
        return kappel_code::success;
    }

    bool kappel_impl::load()
    {
        load_helper_function loader;
        std::wstring file_name;
        {
            std::lock_guard lock(update_mutex_);
            if (!config_) {
                qCWarning(lcKappel) << "no configuration";
                return false;
            }
            if (!config_->load_helper) {
                qCWarning(lcKappel) << "load helper is not defined";
                return false;
            }
            loader = config_->load_helper;
            file_name = file_name_;
        }
        const std::string text = loader(file_name);
        bool ok;
        {
            std::lock_guard lock(update_mutex_);
            ok = parse_response(text);
        }
        if (ok)
            qCInfo(lcKappel).noquote() << "loaded data from the cache:" << for_log(text);
        else
            qCWarning(lcKappel).noquote() << "load wrong data:" << for_log(text);
        return ok;
    }

    bool kappel_impl::save(const std::string& text)
    {
        // Called with the update mutex held.
        if (!config_) {
            qCWarning(lcKappel) << "no configuration";
            return false;
        }
        if (!config_->save_helper) {
            qCWarning(lcKappel) << "save helper is not defined";
            return false;
        }
        return config_->save_helper(file_name_, text);
    }

    bool kappel_impl::parse_response(const std::string& text)
    {
        // Called with the update mutex held (or before any update can run, from init).
        if (text.empty() || !config_)
            return false;
        rapidjson::Document answer;
        answer.Parse(text.data(), text.size());
        if (answer.HasParseError() || !answer.IsObject())
            return false;

        kappel_config copy = *config_;

        const auto version = answer.FindMember("config_v");
        if (version == answer.MemberEnd() || !version->value.IsInt())
            return false;
        copy.config_v = std::to_string(version->value.GetInt());

        const auto condition = answer.FindMember("cond_s");
        if (condition == answer.MemberEnd() || !condition->value.IsString())
            return false;
        copy.cond_s.assign(condition->value.GetString(), condition->value.GetStringLength());
        copy.segments.clear();

        const auto segments = answer.FindMember("segments");
        if (segments != answer.MemberEnd()) {
            if (!segments->value.IsObject())
                return false;
            for (const auto& m : segments->value.GetObject()) {
                if (!m.value.IsString())
                    continue;
                std::string name(m.name.GetString(), m.name.GetStringLength());
                std::string value(m.value.GetString(), m.value.GetStringLength());
                if (!name.empty() && !value.empty())
                    copy.segments[std::move(name)] = std::move(value);
            }
        }

        const auto config = answer.FindMember("config");
        if (config == answer.MemberEnd() || !config->value.IsObject())
            return false;
        auto document = std::make_shared<rapidjson::Document>();
        document->CopyFrom(config->value, document->GetAllocator());

        *config_ = std::move(copy);
        {
            std::lock_guard lock(data_mutex_);
            document_ = std::move(document);
            loaded_ = true;
        }
        return true;
    }

    std::string url_encode(std::string_view text)
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string out;
        out.reserve(text.size() * 3);
        for (const unsigned char c : text) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
                out += char(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 0x0f];
            }
        }
        return out;
    }

    std::string kappel_impl::make_url() const
    {
        std::lock_guard lock(update_mutex_);
        return config_ ? make_url_locked() : std::string();
    }

    std::string kappel_impl::make_url_locked() const
    {
        std::string url = config_->url;
        url += "?kelvo_id=";
        url += url_encode(config_->kelvo_id);
        url += "&app_env=";
        url += url_encode(env_name(config_->environment));
        if (!config_->config_v.empty())
            url += "&config_v=" + config_->config_v;
        // The condition string is the service's opaque text: encoded, it stays one value.
        if (!config_->cond_s.empty())
            url += "&cond_s=" + url_encode(config_->cond_s);
        for (const auto& [key, value] : config_->parameters)
            url += '&' + url_encode(key) + '=' + url_encode(value);
        if (!config_->segments.empty()) {
            url += "&segments=";
            bool first = true;
            for (const auto& segment : config_->segments) {
                if (!first)
                    url += ',';
                url += url_encode(segment.second);
                first = false;
            }
        }
        return url;
    }

    kappel_code kappel_impl::get_kappel_data(std::string& body)
    {
        std::string url;
        send_helper_function send;
        {
            std::lock_guard lock(update_mutex_);
            if (!config_)
                return kappel_code::no_configuration;
            if (!config_->send_helper)
                return kappel_code::no_send_helper;
            url = make_url_locked();
            send = config_->send_helper;
        }
        qCInfo(lcKappel).noquote() << "send request:" << QString::fromStdString(mask_kelvo_id(url));
        int32_t status = -1;
        const bool sent = send(url, body, status);
        if (sent && status == 200)
            return kappel_code::new_data;
        if (sent && status == 304) {
            qCInfo(lcKappel) << "data is not changed";
            return kappel_code::success;
        }
        qCWarning(lcKappel, "request failed with HTTP status %ld", long(status));
        return kappel_code::request_failed;
    }

    int kappel_impl::update_data(std::function<void(int)> callback)
    {
        int seq;
        {
            std::lock_guard lock(update_mutex_);
            seq = ++counter_;
            queue_.push_back({seq, std::move(callback)});
            qCInfo(lcKappel, "append record to queue. seq = %d, current queue size = %d", seq, int(queue_.size()));
        }
        process_next_update();
        return seq;
    }

    void kappel_impl::process_next_update()
    {
        for (;;) {
            update_record failed;
            {
                std::lock_guard lock(update_mutex_);
                if (busy_)
                    return;
                if (queue_.empty()) {
                    current_seq_ = 0;
                    return;
                }
                busy_ = true;
                update_record record = std::move(queue_.front());
                queue_.pop_front();
                current_seq_ = record.seq;
                qCInfo(lcKappel, "read record from queue. seq = %d, current queue size = %d", record.seq, int(queue_.size()));
                try {
                    ++threads_;
                    std::thread([this, r = std::move(record)]() mutable {
                        run_update(std::move(r));
                        std::lock_guard ended(update_mutex_);
                        --threads_;
                        threads_ended_.notify_all();
                    }).detach();
                    return;
                } catch (const std::system_error&) {
                    // No update thread: the record fails and the queue moves on.
                    --threads_;
                    busy_ = false;
                    current_seq_ = 0;
                    failed = std::move(record);
                    qCCritical(lcKappel, "cannot start the update thread. seq = %d", failed.seq);
                }
            }
            if (failed.callback)
                failed.callback(kappel_code::request_failed);
        }
    }

    void kappel_impl::run_update(update_record record)
    {
        pthread_setname_np(pthread_self(), "kappel_update");

        std::string body;
        int status = get_kappel_data(body);
        bool cancel;
        {
            std::lock_guard lock(update_mutex_);
            cancel = record.seq != current_seq_;
            if (!cancel && status == kappel_code::new_data) {
                if (parse_response(body)) {
                    qCInfo(lcKappel).noquote() << "get new data:" << for_log(body);
                    if (!save(body))
                        qCCritical(lcKappel) << "failure to write data to disk";
                    notify_updated();
                    status = kappel_code::success;
                } else {
                    qCWarning(lcKappel).noquote() << "get wrong data:" << for_log(body);
                    status = kappel_code::wrong_data;
                }
            }
            busy_ = false;
        }
        qCInfo(lcKappel, "receive kappel finished. seq = %d, cancel = %d, status = %d", record.seq, int(cancel), status);
        if (record.callback) {
            const int arg = cancel ? int(kappel_code::cancelled) : status;
            qCInfo(lcKappel, "execute callback. seq = %d, arg = %d", record.seq, arg);
            record.callback(arg);
        }
        process_next_update();
    }

    bool kappel_impl::wait_for_updates(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(update_mutex_);
        return threads_ended_.wait_for(lock, bound, [this] { return threads_ == 0; });
    }

    void kappel_impl::notify_updated()
    {
        if (update_function_)
            update_function_(get_config_json());
    }

    void kappel_impl::reset(bool clean_cache)
    {
        qCInfo(lcKappel, "reseting. clean_cache = %d", int(clean_cache));
        std::list<update_record> dropped;
        {
            std::lock_guard lock(update_mutex_);
            dropped.swap(queue_);
            current_seq_ = 0;
            loaded_ = false;
            if (config_) {
                config_->config_v.clear();
                config_->cond_s.clear();
                config_->segments.clear();
            }
            {
                std::lock_guard data_lock(data_mutex_);
                document_ = std::make_shared<rapidjson::Document>(rapidjson::kObjectType);
            }
            if (clean_cache && !file_name_.empty()) {
                qCInfo(lcKappel) << "try to remove kappel config file";
                Utils::removeFile(QString::fromStdWString(file_name_));
            }
            if (update_function_)
                update_function_(std::string());
        }
        // Told after the lock is released, so a callback may queue a new update.
        for (auto& record : dropped)
            if (record.callback)
                record.callback(kappel_code::cancelled);
    }

    void kappel_impl::add_parameter(const std::string& key, const std::string& value)
    {
        std::lock_guard lock(update_mutex_);
        if (config_)
            config_->add_parameter(key, value);
    }

    void kappel_impl::remove_parameter(const std::string& key)
    {
        std::lock_guard lock(update_mutex_);
        if (config_)
            config_->parameters.erase(key);
    }

    QVariantMap kappel_impl::get_segments() const
    {
        QVariantMap out;
        std::lock_guard lock(update_mutex_);
        if (config_)
            for (const auto& [name, value] : config_->segments)
                out.insert(QString::fromStdString(name), QString::fromStdString(value));
        return out;
    }

    std::string kappel_impl::get_config_json() const
    {
        if (!loaded_)
            return "{}";
        std::lock_guard lock(data_mutex_);
        return compact(*document_);
    }

    template <typename F>
    auto kappel_impl::with_member(const char* key, F&& f) const
    {
        const rapidjson::Value* member = nullptr;
        std::lock_guard lock(data_mutex_);
        if (loaded_ && key) {
            const auto it = document_->FindMember(key);
            if (it != document_->MemberEnd())
                member = &it->value;
        }
        return f(member);
    }

    bool kappel_impl::get_bool(const char* key, bool default_value) const
    {
        return with_member(key, [&](const rapidjson::Value* v) { return v && v->IsBool() ? v->GetBool() : default_value; });
    }

    int kappel_impl::get_int(const char* key, int default_value) const
    {
        return with_member(key, [&](const rapidjson::Value* v) { return v && v->IsInt() ? v->GetInt() : default_value; });
    }

    uint32_t kappel_impl::get_uint(const char* key, uint32_t default_value) const
    {
        return with_member(key, [&](const rapidjson::Value* v) { return v && v->IsInt() ? uint32_t(v->GetInt()) : default_value; });
    }

    int64_t kappel_impl::get_int64(const char* key, int64_t default_value) const
    {
        return with_member(key, [&](const rapidjson::Value* v) { return v && v->IsInt64() ? v->GetInt64() : default_value; });
    }

    uint64_t kappel_impl::get_uint64(const char* key, uint64_t default_value) const
    {
        return with_member(key, [&](const rapidjson::Value* v) { return v && v->IsInt64() ? uint64_t(v->GetInt64()) : default_value; });
    }

    double kappel_impl::get_double(const char* key, double default_value) const
    {
        return with_member(key, [&](const rapidjson::Value* v) { return v && v->IsDouble() ? v->GetDouble() : default_value; });
    }

    std::string kappel_impl::get_string(const char* key, std::string default_value) const
    {
        auto value = find_string(key);
        return value ? std::move(*value) : std::move(default_value);
    }

    std::optional<std::string> kappel_impl::find_string(const char* key) const
    {
        return with_member(key, [](const rapidjson::Value* v) -> std::optional<std::string> {
            if (v && v->IsString())
                return std::string(v->GetString(), v->GetStringLength());
            return std::nullopt;
        });
    }

    std::string kappel_impl::get_json(const char* key, std::string default_value) const
    {
        return with_member(key, [&](const rapidjson::Value* v) {
            return v && (v->IsObject() || v->IsArray()) ? compact(*v) : std::move(default_value);
        });
    }
}
