// Downloading the organisation's host configuration: the document's host sections, its
// download with one retry over the alternative proxy, and the candidate loop of the sign-in.

#include "core/hosts/external_url_config.h"

#include "common/config/configuration.h"
#include "common/files/product_folders.h"
#include "core/archive/storage.h"
#include "core/core_dispatcher.h"
#include "core/http/http_request.h"
#include "core/utils.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace config::hosts
{
    namespace
    {
        using core::ext_url_config_error;

        class document_reader
        {
        public:
            explicit document_reader(external_url_config::config_p& out)
                : out_(out)
                , named_(std::make_shared<named_hosts_map>())
            {
            }

            ~document_reader() { out_.named_hosts = named_; }

            // A member that is a string with a non-empty host adds that host under `id`.
            bool read_host(const QJsonObject& object, const char* name, int32_t id)
            {
                const QString host = host_of(object, name);
                if (host.isEmpty())
                    return false;
                out_.hosts.push_back({ id, host });
                return true;
            }

            bool read_named(const QJsonObject& object, const char* name, const QString& set)
            {
                const QString host = host_of(object, name);
                if (host.isEmpty())
                    return false;
                (*named_)[set].insert(host);
                return true;
            }

            void add_supplementary(int32_t id, const QString& host) { out_.supplementary.emplace(id, host); }
            void add_named(const QString& set, const QString& host) { (*named_)[set].insert(host); }

        private:
            static QString host_of(const QJsonObject& object, const char* name)
            {
                const auto value = object.value(QLatin1String(name));
                if (!value.isString())
                    return {};
                const QString host = extract_host(value.toString());
                if (!host.isEmpty())
                    qInfo().noquote() << QStringLiteral("Extracted host: ") + host;
                return host;
            }

            external_url_config::config_p& out_;
            std::shared_ptr<named_hosts_map> named_;
        };

        QJsonObject object_of(const QJsonObject& parent, const char* name) { return parent.value(QLatin1String(name)).toObject(); }
        bool is_object(const QJsonObject& parent, const char* name) { return parent.value(QLatin1String(name)).isObject(); }

        // Pieces between ";" separators; none after a final separator.
        QStringList split_hosts(const QString& text)
        {
            QStringList pieces = text.split(QLatin1Char(';'));
            if (!pieces.isEmpty() && pieces.back().isEmpty())
                pieces.pop_back();
            return pieces;
        }

        bool read_structured(const QJsonObject& root, document_reader& reader)
        {
            const auto base = object_of(root, "base-urls");
            struct entry
            {
                const char* name;
                int32_t id;
                bool required;
            };
            static constexpr entry entries[] = {
                { "files-parsing", int32_t(host_id::files_parsing), true },
                { "stickerpack-sharing", int32_t(host_id::stickerpack_sharing), true },
                { "profile", int32_t(host_id::profile), true },
                { "zms-room", int32_t(host_id::zms_room), false },
                { "calls", int32_t(host_id::calls), false },
                { "miniapp-sharing", -1, false },
                { "survey", int32_t(host_id::survey), false },
            };
            for (const auto& e : entries)
            {
                if (!is_object(base, e.name))
                {
                    if (e.required)
                        return false;
                    continue;
                }
                const auto section = object_of(base, e.name);
                if (e.id < 0)
                {
                    reader.read_named(section, "main", QString::fromLatin1(e.name));
                    continue;
                }
                reader.read_host(section, "main", e.id);
                for (const auto& item : section.value(QLatin1String("supplementary")).toArray())
                {
                    if (item.isString())
                        reader.add_supplementary(e.id, extract_host(item.toString()));
                }
            }
            if (is_object(root, "templates-urls"))
                reader.read_host(object_of(root, "templates-urls"), "web-view", int32_t(host_id::web_view));
            return true;
        }

        bool read_flat(const QJsonObject& root, document_reader& reader)
        {
            if (!is_object(root, "templates-urls"))
                return false;
            const auto templates = object_of(root, "templates-urls");
            if (!reader.read_host(templates, "files-parsing", int32_t(host_id::files_parsing))
                || !reader.read_host(templates, "stickerpack-sharing", int32_t(host_id::stickerpack_sharing))
                || !reader.read_host(templates, "profile", int32_t(host_id::profile)))
                return false;
            reader.read_named(templates, "miniapp-sharing", QStringLiteral("miniapp-sharing"));
            for (const auto& [name, id] : { std::pair{ "zms-room", host_id::zms_room }, std::pair{ "calls", host_id::calls } })
            {
                const auto value = templates.value(QLatin1String(name));
                if (value.isString())
                {
                    for (const auto& piece : split_hosts(value.toString()))
                        reader.add_supplementary(int32_t(id), piece);
                }
            }
            reader.read_host(templates, "web-view", int32_t(host_id::web_view));
            return true;
        }

        void finish(const config_callback& callback, ext_url_config_error error, const QString& url)
        {
            if (!core::g_core)
            {
                qCritical("external_url_config::load_async: nullptr g_core");
                return;
            }
            core::g_core->execute_core_context([callback, error, url]() { callback(error, url); });
        }

        bool save_document(const std::string& body)
        {
            core::tools::binary_stream data;
            data.write(std::string_view(body));
            return core::archive::storage::write_file(Utils::getExternalConfigPath().toStdWString(), data);
        }
    }

    QString extract_host(const QString& url)
    {
        QString host = url;
        if (host.endsWith(QLatin1Char('/')))
            host.chop(1);
        if (const auto scheme = host.indexOf(QLatin1String("://")); scheme >= 0)
            host.remove(0, scheme + 3);
        return host.trimmed();
    }

    bool external_url_config::parse(const QJsonDocument& document, config_p& out)
    {
        if (!document.isObject())
            return false;
        const auto root = document.object();
        document_reader reader(out);

        if (!is_object(root, "api-urls"))
            return false;
        const auto api = object_of(root, "api-urls");
        if (!api.value(QLatin1String("main-api")).isString())
            return false;
        reader.read_host(api, "main-api", int32_t(host_id::main_api));
        if (!reader.read_host(api, "main-binary-api", int32_t(host_id::main_binary_api)))
            return false;
        reader.read_host(api, "plexa-api", int32_t(host_id::plexa_api));

        if (!(is_object(root, "base-urls") ? read_structured(root, reader) : read_flat(root, reader)))
            return false;

        const auto domains = object_of(root, "template-domains");
        for (auto it = domains.begin(); it != domains.end(); ++it)
        {
            for (const auto& item : it.value().toArray())
            {
                if (item.isString())
                    reader.add_named(it.key(), extract_host(item.toString()));
            }
        }

        if (is_object(root, "vuzi-interop"))
        {
            const auto vuzi = object_of(root, "vuzi-interop");
            if (!reader.read_host(vuzi, "vuzi-auth", int32_t(host_id::vuzi_auth))
                || !reader.read_host(vuzi, "desktop-mail-redirect", int32_t(host_id::vuzi_redirect))
                || !reader.read_host(vuzi, "desktop-mail", int32_t(host_id::vuzi_win))
                || !reader.read_host(vuzi, "desktop-single-mail", int32_t(host_id::vuzi_read)))
                return false;
        }

        if (const auto apps = object_of(root, "apps"); is_object(apps, "win_x64"))
            reader.read_host(object_of(apps, "win_x64"), "url", int32_t(host_id::app_update));
        if (const auto agreement = object_of(root, "user-agreement"); is_object(agreement, "config"))
        {
            reader.read_host(object_of(agreement, "config"), "privacy-policy-url", int32_t(host_id::privacy_policy));
            reader.read_host(object_of(agreement, "config"), "terms-of-use-url", int32_t(host_id::terms_of_use));
        }
        if (const auto oauth = object_of(root, "oauth-authorization"); is_object(oauth, "config"))
            reader.read_host(object_of(oauth, "config"), "auth-url", int32_t(host_id::oauth_authorization));
        reader.read_host(object_of(root, "updates"), "customLandingUrl", int32_t(host_id::custom_update_landing));
        return true;
    }

    bool external_url_config::install(const QJsonDocument& document)
    {
        auto record = std::make_shared<config_p>();
        if (!parse(document, *record))
            return false;
        install(std::shared_ptr<const config_p>(std::move(record)));
        return true;
    }

    void external_url_config::load_async(const QString& url, config_callback callback, int retries)
    {
        if (url.isEmpty())
        {
            finish(callback, ext_url_config_error::failed, url);
            return;
        }
        qInfo("host config: downloading from %s", qUtf8Printable(url));
        auto request = std::make_shared<core::http_request_simple>(core::utils::get_user_agent(), 150);
        request->set_url(url);
        request->set_normalized_url(QStringLiteral("ext_url_cfg"));
        request->set_gzip_only(true);
        request->get_async([this, request, url, callback, retries](core::curl_easy::completion_code code) {
            if (code == core::curl_easy::cancelled)
                return finish(callback, ext_url_config_error::failed, url);
            if (code != core::curl_easy::success)
            {
                if (code == core::curl_easy::failed && request->is_gost_handshake_failed())
                    return finish(callback, ext_url_config_error::gost_handshake_failed, url);
                if (retries <= 0 || !core::g_core)
                    return finish(callback, ext_url_config_error::failed, url);
                // The proxy switch belongs to "core main".
                core::g_core->execute_core_context([this, url, callback, retries]() {
                    if (core::g_core->switch_to_alternative_proxy())
                        load_async(url, callback, retries - 1);
                    else
                        callback(ext_url_config_error::failed, url);
                });
                return;
            }
            if (request->get_response_code() != 200)
                return finish(callback, ext_url_config_error::http_status, url);
            if (request->get_content_type() != core::content_json)
                return finish(callback, ext_url_config_error::not_json_content, url);
            const auto response = request->get_response();
            const std::string body = response && response->available() > 0
                                         ? std::string(response->read_available(), size_t(response->available()))
                                         : std::string();
            if (body.empty())
                return finish(callback, ext_url_config_error::empty_response, url);

            QByteArray json = QByteArray::fromStdString(body);
            if (json.startsWith("\xEF\xBB\xBF"))
                json.remove(0, 3);
            QJsonParseError parse_error;
            const auto document = QJsonDocument::fromJson(json, &parse_error);
            if (parse_error.error != QJsonParseError::NoError)
                return finish(callback, ext_url_config_error::invalid_json, url);
            if (!install(document))
                return finish(callback, ext_url_config_error::rejected, url);
            save_document(body);
            downloaded = true;
            finish(callback, ext_url_config_error::ok, url);
        });
    }

    bool external_url_config::load_saved()
    {
        core::tools::binary_stream data;
        if (!core::archive::storage::read_file(Utils::getExternalConfigPath().toStdWString(), data) || data.available() <= 0)
            return false;
        const QByteArray json(data.read_available(), int(data.available()));
        QJsonParseError parse_error;
        const auto document = QJsonDocument::fromJson(json.startsWith("\xEF\xBB\xBF") ? json.mid(3) : json, &parse_error);
        if (parse_error.error != QJsonParseError::NoError)
            return false;
        return install(document);
    }

    bool load_saved_config()
    {
        if (!config::get().is_on(config::features::external_url_config))
            return true;
        const bool loaded = external_url_config::instance().load_saved();
        qInfo("host config: saved document %s", loaded ? "installed" : "not available");
        return loaded;
    }

    void load_external_config_from_url(const QString& url, config_callback callback)
    {
        external_url_config::instance().load_async(
            url,
            [callback = std::move(callback)](core::ext_url_config_error error, const QString& loaded) {
                if (error == core::ext_url_config_error::ok && core::g_core)
                    core::g_core->on_external_config_loaded();
                callback(error, loaded);
            },
            1);
    }

    void load_external_url_config(QStringList urls, config_callback callback)
    {
        if (urls.isEmpty())
        {
            callback(core::ext_url_config_error::failed, QString());
            return;
        }
        const QString url = urls.takeLast();
        load_external_config_from_url(url, [urls, callback](core::ext_url_config_error error, const QString& loaded) {
            if (error != core::ext_url_config_error::ok && !urls.isEmpty())
                load_external_url_config(urls, callback);
            else
                callback(error, loaded);
        });
    }
}
