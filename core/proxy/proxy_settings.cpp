#include "core/proxy/proxy_settings.h"

#include "common/files/file_utils.h"
#include "common/utils/top_level_domains.h"
#include "core/collection_helper.h"
#include "core/core_settings.h"
#include "core/tools/binary_stream.h"
#include "core/tools/tlv.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QUrl>

namespace core
{
    namespace
    {
        enum inner_type : uint32_t
        {
            type_proxy_type = 1,
            type_server = 2,
            type_port = 3,
            type_username = 4,
            type_password = 5,
            type_need_auth = 6,
            type_auth_type = 7,
            type_use_sys_proxy = 8,
        };

        // The entry trimmed and cut at its first blank.
        QString first_word(const QString& entry)
        {
            const QString trimmed = entry.trimmed();
            const int blank = trimmed.indexOf(QLatin1Char(' '));
            return blank < 0 ? trimmed : trimmed.left(blank);
        }

        // Checks the dotted number part at the start of an entry: up to four parts of at most
        // three digits, without leading zeros, each at most 255. `complete` is set when exactly
        // four non-empty parts were read.
        bool dotted_numbers_ok(const QString& entry, bool& complete)
        {
            int parts = 0;
            int digits = 0;
            int value = 0;
            bool leading_zero = false;
            complete = false;
            int i = 0;
            for (; i < entry.size(); ++i) {
                const QChar c = entry[i];
                if (c.isDigit() && c.unicode() < 128) {
                    if (digits == 1 && value == 0)
                        leading_zero = true;
                    value = value * 10 + (c.unicode() - '0');
                    if (++digits > 3 || leading_zero || value > 255)
                        return false;
                } else if (c == QLatin1Char('.')) {
                    if (digits == 0)
                        return false;
                    if (++parts > 3)
                        return false;
                    digits = 0;
                    value = 0;
                    leading_zero = false;
                } else {
                    break;
                }
            }
            complete = parts == 3 && digits > 0;
            return true;
        }

        // The host part of a bypass entry: before the first "/", after an "@", up to ":", "?" or "#".
        QString host_part(const QString& entry)
        {
            QString host = entry.left(entry.indexOf(QLatin1Char('/')) < 0 ? entry.size() : entry.indexOf(QLatin1Char('/')));
            const int at = host.indexOf(QLatin1Char('@'));
            if (at >= 0)
                host = host.mid(at + 1);
            for (const QChar end : {QLatin1Char(':'), QLatin1Char('?'), QLatin1Char('#')}) {
                const int pos = host.indexOf(end);
                if (pos >= 0)
                    host = host.left(pos);
            }
            return host;
        }

        // The host of a request URL: after "//" and an optional "user:password@", up to ":",
        // "/", "?" or "#".
        QString url_host(const std::string& url)
        {
            QString text = QString::fromStdString(url);
            const int slashes = text.indexOf(QStringLiteral("//"));
            if (slashes >= 0)
                text = text.mid(slashes + 2);
            int end = text.size();
            for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
                const int pos = text.indexOf(c);
                if (pos >= 0 && pos < end)
                    end = pos;
            }
            text = text.left(end);
            const int at = text.lastIndexOf(QLatin1Char('@'));
            if (at >= 0)
                text = text.mid(at + 1);
            const int colon = text.indexOf(QLatin1Char(':'));
            return colon >= 0 ? text.left(colon) : text;
        }

        bool tlv_bool(const tools::tlv& record)
        {
            const auto& value = record.value_stream();
            return value.available() > 0 && value.read_available()[0] != 0;
        }

        bool is_true(const QString& text)
        {
            return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        }
    }

    QString proxy_type_name(int32_t type, bool for_gost_proxy)
    {
        switch (type) {
        case 0: return QStringLiteral("http");
        case 4: return QStringLiteral("socks4");
        case 5: return QStringLiteral("socks5");
        default: return for_gost_proxy || type != -1 ? QStringLiteral("none") : QStringLiteral("auto");
        }
    }

    QString proxy_auth_type_name(int32_t auth_type)
    {
        switch (auth_type) {
        case 1: return QStringLiteral("digest");
        case 2: return QStringLiteral("negotiate");
        case 3: return QStringLiteral("ntlm");
        default: return QStringLiteral("basic");
        }
    }

    // ------------------------------------------------------------------------------------------
    // proxy_settings

    void proxy_settings::serialize(tools::binary_stream& stream) const
    {
        tools::tlvpack inner;
        inner.push_child(tools::tlv(type_proxy_type, proxy_type));
        if (!server.isEmpty())
            inner.push_child(tools::tlv(type_server, server));
        inner.push_child(tools::tlv(type_port, port));
        if (!username.isEmpty())
            inner.push_child(tools::tlv(type_username, username));
        if (!password.isEmpty())
            inner.push_child(tools::tlv(type_password, password));
        inner.push_child(tools::tlv(type_need_auth, need_auth));
        inner.push_child(tools::tlv(type_auth_type, auth_type));
        inner.push_child(tools::tlv(type_use_sys_proxy, use_sys_proxy));

        tools::tlv record;
        record.set_type(0);
        record.set_value(inner);
        tools::tlvpack outer;
        outer.push_child(std::move(record));
        outer.serialize(stream);
    }

    bool proxy_settings::unserialize(tools::binary_stream& stream)
    {
        tools::tlvpack outer;
        if (!outer.unserialize(stream))
            return false;
        const auto record = outer.get_item(0);
        if (!record)
            return false;
        tools::binary_stream inner_bytes = record->get_value<tools::binary_stream>();
        tools::tlvpack inner;
        if (!inner.unserialize(inner_bytes))
            return false;
        const auto type = inner.get_item(type_proxy_type);
        const auto port_record = inner.get_item(type_port);
        const auto need_auth_record = inner.get_item(type_need_auth);
        if (!type || !port_record || !need_auth_record)
            return false;

        proxy_type = type->get_value<int32_t>();
        port = port_record->get_value<int32_t>();
        need_auth = tlv_bool(*need_auth_record);
        server = inner.get_item(type_server) ? inner.get_item(type_server)->get_value<QString>() : QString();
        username = inner.get_item(type_username) ? inner.get_item(type_username)->get_value<QString>() : QString();
        password = inner.get_item(type_password) ? inner.get_item(type_password)->get_value<QString>() : QString();
        if (const auto auth = inner.get_item(type_auth_type))
            auth_type = auth->get_value<int32_t>();
        if (const auto sys = inner.get_item(type_use_sys_proxy))
            use_sys_proxy = tlv_bool(*sys);
        use_proxy = proxy_type != -1;
        return true;
    }

    void proxy_settings::serialize_to_coll(icollection* collection) const
    {
        coll_helper coll(collection, false);
        coll.set_value_as_int("settings_proxy_type", proxy_type);
        coll.set_value_as_qstring("settings_proxy_server", server);
        coll.set_value_as_int("settings_proxy_port", port);
        coll.set_value_as_qstring("settings_proxy_username", username);
        coll.set_value_as_qstring("settings_proxy_password", password);
        coll.set_value_as_bool("settings_proxy_need_auth", need_auth);
        coll.set_value_as_int("settings_proxy_auth_type", auth_type);
        coll.set_value_as_bool("is_system", is_system);
        coll.set_value_as_bool("settings_proxy_use_sys_proxy", use_sys_proxy);
    }

    QString proxy_settings::to_string() const
    {
        if (!use_proxy)
            return {};
        QString out;
        if (need_auth)
            out += username + QStringLiteral(":****@");
        out += server;
        if (port != -1)
            out += QLatin1Char(':') + QString::number(port);
        out += QStringLiteral("; ignore list: [ ");
        for (const auto& h : bypass_hosts)
            out += h + QLatin1Char(' ');
        for (const auto& s : bypass_suffixes)
            out += QLatin1Char('*') + s + QLatin1Char(' ');
        for (const auto& a : bypass_addresses)
            out += a + QLatin1Char(' ');
        for (const auto& p : bypass_prefixes)
            out += p + QLatin1Char(' ');
        out += QLatin1Char(']');
        return out;
    }

    void proxy_settings::add_bypass_entry(const QString& raw)
    {
        const QString entry = first_word(raw);
        if (entry.isEmpty())
            return;
        if (entry.startsWith(QLatin1String("*."))) {
            bypass_suffixes.push_back(entry.mid(1));
            return;
        }
        if (common::tools::host_ends_with_top_level_domain(host_part(entry).toStdString())) {
            bypass_hosts.push_back(entry);
            return;
        }
        bool complete = false;
        if (!dotted_numbers_ok(entry, complete))
            return; // malformed dotted numbers: dropped
        if (complete)
            bypass_addresses.push_back(entry);
        else
            bypass_prefixes.push_back(entry);
    }

    bool proxy_settings::parse_proxy_server_entry(const QString& raw)
    {
        QString entry = first_word(raw);
        if (entry.isEmpty())
            return false;
        const int equals = entry.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            const QString scheme = entry.left(equals);
            if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
                return false;
            entry = entry.mid(equals + 1);
        }
        const int scheme_end = entry.indexOf(QStringLiteral("://"));
        if (scheme_end >= 0)
            entry = entry.mid(scheme_end + 3);
        const int colon = entry.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            bool ok = false;
            const int value = entry.mid(colon + 1).toInt(&ok);
            if (ok)
                port = value;
            entry = entry.left(colon);
        }
        server = entry;
        use_proxy = true;
        proxy_type = 0;
        return true;
    }

    bool proxy_settings::uses_proxy(const std::string& url, const std::string& address) const
    {
        if (!use_proxy)
            return false;
        const QString host = url_host(url);
        const QString ip = QString::fromStdString(address);
        if (bypass_hosts.contains(host))
            return false;
        if (bypass_addresses.contains(ip))
            return false;
        for (const auto& prefix : bypass_prefixes)
            if (ip.startsWith(prefix))
                return false;
        for (const auto& suffix : bypass_suffixes)
            if (host.endsWith(suffix))
                return false;
        return true;
    }

    // ------------------------------------------------------------------------------------------
    // the system's proxy

    system_proxy_source read_system_proxy_source()
    {
        const auto variable = [](const char* lower, const char* upper) {
            const QByteArray value = qgetenv(lower);
            return QString::fromLocal8Bit(value.isEmpty() ? qgetenv(upper) : value).trimmed();
        };
        system_proxy_source source;
        QStringList servers;
        for (const auto& [scheme, lower, upper] : {std::tuple{"http", "http_proxy", "HTTP_PROXY"}, std::tuple{"https", "https_proxy", "HTTPS_PROXY"}}) {
            const QString value = variable(lower, upper);
            if (value.isEmpty())
                continue;
            // The variable is a URL that may carry the credentials.
            const QUrl url = QUrl::fromUserInput(value);
            if (!url.isValid() || url.host().isEmpty())
                continue;
            servers.push_back(QStringLiteral("%1=%2%3").arg(QLatin1String(scheme), url.host(), url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString()));
            if (source.user.isEmpty() && !url.userName().isEmpty()) {
                source.user = url.userName();
                source.password = url.password();
            }
        }
        source.enabled = !servers.isEmpty();
        source.server_text = servers.join(QLatin1Char(';'));
        source.override_text = variable("no_proxy", "NO_PROXY").split(QLatin1Char(','), Qt::SkipEmptyParts).join(QLatin1Char(';'));
        return source;
    }

    proxy_settings proxy_settings_manager::read_system_proxy()
    {
        proxy_settings settings;
        settings.is_system = true;
        const auto source = read_system_proxy_source();
        if (!source.enabled)
            return settings;
        bool found = false;
        for (const auto& entry : source.server_text.split(QLatin1Char(';'))) {
            if (settings.parse_proxy_server_entry(entry)) {
                found = true;
                break;
            }
        }
        if (!found)
            return settings;
        for (const auto& entry : source.override_text.split(QLatin1Char(';')))
            settings.add_bypass_entry(entry);
        settings.username = source.user;
        if (!settings.username.isEmpty()) {
            settings.need_auth = true;
            settings.password = source.password;
        }
        return settings;
    }

    // ------------------------------------------------------------------------------------------
    // proxy_settings_manager

    proxy_settings_manager::proxy_settings_manager(core_settings& settings, const QString& ini_path)
        : settings_(settings)
        , ini_path_(ini_path)
    {
        proxy_settings imported;
        if (load_from_ini(imported))
            settings_.set_user_proxy_settings(imported);
        records_[0] = settings_.get_user_proxy_settings();
        records_[1] = proxy_settings();
        records_[1].use_sys_proxy = records_[0].use_sys_proxy;
        records_[2] = read_system_proxy();
        qInfo().noquote() << QStringLiteral("System proxy: %1").arg(records_[2].use_proxy ? records_[2].to_string() : QStringLiteral("disabled"));
        if (records_[0].proxy_type == -1)
            current_settings_ = 1;
    }

    proxy_settings proxy_settings_manager::get_current_settings() const
    {
        std::lock_guard lock(mutex_);
        return records_[current_settings_];
    }

    void proxy_settings_manager::set_user_settings(const proxy_settings& settings)
    {
        {
            std::lock_guard lock(mutex_);
            if (settings.proxy_type == -1) {
                records_[1].use_sys_proxy = settings.use_sys_proxy;
                current_settings_ = 1;
            } else {
                records_[0] = settings;
                current_settings_ = 0;
            }
        }
        settings_.set_user_proxy_settings(settings);
    }

    bool proxy_settings_manager::try_use_system_proxy()
    {
        std::lock_guard lock(mutex_);
        if (current_settings_ == 0 || !records_[current_settings_].use_sys_proxy || current_settings_ >= 2)
            return false;
        ++current_settings_;
        qInfo() << "Try to use System proxy: current_settings=system";
        return true;
    }

    bool proxy_settings_manager::load_from_ini(proxy_settings& settings) const
    {
        if (ini_path_.isEmpty()) {
            qCritical() << "[proxy settings] failed to retrieve ini filename";
            return false;
        }
        if (!QFile::exists(ini_path_))
            return false;
        qInfo() << "[proxy settings] ini-file detected";
        const QSettings ini(ini_path_, QSettings::IniFormat);

        const QString type = ini.value(QStringLiteral("proxy_type"), QStringLiteral("auto")).toString().toLower();
        int32_t type_number = -2;
        for (const int32_t candidate : {-1, 0, 4, 5})
            if (proxy_type_name(candidate, false) == type)
                type_number = candidate;
        if (type_number == -2) {
            qCritical().noquote() << QStringLiteral("[proxy settings] wrong proxy type: %1").arg(type);
            return false;
        }

        proxy_settings record;
        if (type_number != -1) {
            record.use_proxy = true;
            record.proxy_type = type_number;
            record.server = ini.value(QStringLiteral("host")).toString();
            record.port = ini.value(QStringLiteral("port")).toString().toInt();
            record.need_auth = is_true(ini.value(QStringLiteral("need_auth")).toString());
            if (record.need_auth) {
                record.username = ini.value(QStringLiteral("username")).toString();
                record.password = ini.value(QStringLiteral("password")).toString();
                if (type == QLatin1String("http")) {
                    const QString auth = ini.value(QStringLiteral("auth_type"), QStringLiteral("basic")).toString().toLower();
                    int32_t auth_number = -1;
                    for (const int32_t candidate : {0, 1, 2, 3})
                        if (proxy_auth_type_name(candidate) == auth)
                            auth_number = candidate;
                    if (auth_number < 0) {
                        qCritical().noquote() << QStringLiteral("[proxy settings] wrong auth type: %1").arg(auth);
                        return false;
                    }
                    record.auth_type = auth_number;
                }
            }
        }
        record.use_sys_proxy = is_true(ini.value(QStringLiteral("use_system")).toString());

        if (!QFile::remove(ini_path_)) {
            qCritical().noquote() << QStringLiteral("[proxy settings] failed to remove %1").arg(ini_path_);
            return false;
        }
        qInfo() << "[proxy settings] loaded from ini-file";
        settings = record;
        return true;
    }
}
