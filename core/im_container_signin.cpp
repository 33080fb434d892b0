// Sign-in and session messages of the GUI: password, browser, token, phone, QR and identity
// service sign-in, the organisation's host configuration looked up from the login, the terms
// prompts, logout, the server's session list and the local passcode.

#include "core/im_container.h"

#include "common/app_config/app_config.h"
#include "common/config/configuration.h"
#include "common/files/product_folders.h"
#include "common/log/log_categories.h"
#include "core/configuration/features.h"
#include "core/core_dispatcher.h"
#include "core/hosts/external_url_config.h"
#include "core/stats/stats_events.h"
#include "core/stats/stats_manager.h"
#include "core/wim/im.h"

#include <QUrl>

namespace core
{
    namespace
    {
        // Error of the host configuration lookup when the login names no domain.
        constexpr int32_t lookup_error_no_domain = 1;
        // The browser sign-in reports every lookup failure with this code.
        constexpr int32_t lookup_error_browser = 8;

        const im_login_id new_account{ -1, QString() };

        void post_lookup_error(int32_t error)
        {
            if (!g_core)
                return;
            coll_helper coll(g_core->create_collection(), true);
            coll.set_value_as_int("error", error);
            g_core->post_message_to_gui("external_url_config/error", 0, coll.get());
        }

        QString host_url(config::hosts::host_id id) { return tools::get_host_url(int32_t(id)); }

        // "https://<host>/pellum-config.json?domain=..&email=..", the values percent-encoded so
        // that a login cannot add or change query parameters.
        QString config_url(const QString& host, const QString& domain, const QString& email)
        {
            const auto encode = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
            const QString query = QStringLiteral("domain=%1&email=%2").arg(encode(domain), encode(email));
            return QStringLiteral("https://%1/%2?%3").arg(host, Utils::getExternalConfigFileName(), query);
        }

        QString config_url(const QString& host, const QString& domain)
        {
            const QString query = QStringLiteral("domain=%1").arg(QString::fromLatin1(QUrl::toPercentEncoding(domain)));
            return QStringLiteral("https://%1/%2?%3").arg(host, Utils::getExternalConfigFileName(), query);
        }

        // The candidate hosts of the configuration lookup for a login's parts.
        QStringList candidate_hosts(const QString& explicit_host, const QString& domain)
        {
            const auto& product = config::get();
            const QString preset = product.string(config::values::external_config_preset_url);
            if (product.is_on(config::features::force_use_external_config_preset_url))
                return { preset };
            if (!explicit_host.isEmpty())
                return { explicit_host, QStringLiteral("u.") + explicit_host };
            QString parent;
            if (preset.startsWith(QLatin1String("u.")) || preset.startsWith(QLatin1String("alt-u.")))
                parent = preset.section(QLatin1Char('.'), 1);
            QStringList hosts;
            if (!parent.isEmpty())
                hosts.push_back(parent);
            hosts << preset << domain << QStringLiteral("u.") + domain;
            return hosts;
        }
    }

    void im_container::register_signin_handlers()
    {
        const std::pair<const char*, handler> handlers[] = {
            { "login_by_password", &im_container::on_login_by_password },
            { "login_get_sms_code", &im_container::on_login_get_sms_code },
            { "login_by_phone", &im_container::on_login_by_phone },
            { "login_via_browser", &im_container::on_login_via_browser },
            { "login_by_token", &im_container::on_login_by_token },
            { "auth/qr/master/init", &im_container::on_auth_qr_master_init },
            { "auth/qr/master/poll", &im_container::on_auth_qr_master_poll },
            { "auth/qr/master/allow", &im_container::on_auth_qr_master_allow },
            { "auth/qr/master/deny", &im_container::on_auth_qr_master_deny },
            { "auth/has_superapp_access_token", &im_container::on_has_superapp_access_token },
            { "logout", &im_container::on_logout },
            { "phoneinfo", &im_container::on_phoneinfo },
            { "tovu/get_key", &im_container::on_get_tovu_key },
            { "get_code_by_phone_call", &im_container::on_get_code_by_phone_call },
            { "remove_kapnel_stg", &im_container::on_remove_kappel_storage },
            { "localpin/set", &im_container::on_set_local_pin },
            { "localpin/entered", &im_container::on_local_pin_entered },
            { "kappel/update", &im_container::on_kappel_update },
            { "external_config/update", &im_container::on_external_config_update },
            { "connection/reset", &im_container::on_connection_reset },
            { "sessions/get", &im_container::on_get_sessions },
            { "sessions/reset", &im_container::on_reset_session },
            { "sessions/resetall", &im_container::on_reset_session },
            { "restart_session", &im_container::on_restart_session },
            { "plexa/providers", &im_container::on_plexa_providers },
            { "plexa/auth/callback", &im_container::on_plexa_auth_callback },
            { "plexa/auth/provider_edit/callback", &im_container::on_plexa_provider_edit_callback },
            { "silent_token/get", &im_container::on_get_silent_token },
            { "send_notify_sms", &im_container::on_send_notify_sms },
        };
        for (const auto& [name, h] : handlers)
            messages_map_.emplace(name, h);
    }

    std::shared_ptr<wim::im> im_container::make_signin_engine()
    {
        auto engine = make_im_(new_account);
        ims_.clear();
        return engine;
    }

    // Password sign-in.

    void im_container::on_login_by_password(int64_t seq, coll_helper& params)
    {
        login_info info;
        info.kind_ = login_info::login_kind::password;
        info.login_ = params.get_value_as_qstring("login");
        info.password_ = params.get_value_as_qstring("password");
        info.save_auth_data_ = params.get_value_as_bool("save_auth_data");
        info.token_type_ = params.is_value_exist("token_type") ? params.get_value_as_int("token_type") : 0;

        if (config::get().is_on(config::features::external_url_config) && info.token_type_ == 1)
        {
            login_with_lookup(seq, params, std::move(info), false);
            return;
        }

        // "user@domain#host": the part after "#" names a configuration host, not the login.
        const auto at = info.login_.indexOf(QLatin1Char('@'));
        if (at >= 0)
        {
            if (const auto hash = info.login_.indexOf(QLatin1Char('#'), at + 1); hash >= 0)
                info.login_.truncate(info.login_.indexOf(QLatin1Char('#')));
        }
        sign_in_now(seq, info);
    }

    void im_container::on_login_via_browser(int64_t seq, coll_helper& params)
    {
        login_info info;
        info.kind_ = login_info::login_kind::oauth2;
        info.save_auth_data_ = params.get_value_as_bool("save_auth_data");
        info.token_type_ = params.is_value_exist("token_type") ? params.get_value_as_int("token_type") : 0;
        if (config::get().is_on(config::features::external_url_config) && info.token_type_ == 1)
        {
            login_with_lookup(seq, params, std::move(info), true);
            return;
        }
        sign_in_now(seq, info);
    }

    void im_container::login_with_lookup(int64_t seq, coll_helper& params, login_info info, bool from_browser)
    {
        QStringList urls;
        if (from_browser)
        {
            const QString preset = config::get().string(config::values::external_config_preset_url);
            urls.push_back(config_url(preset, host_url(config::hosts::host_id::oauth_authorization)));
        }
        else
        {
            const QString& login = info.login_;
            const auto hash = login.indexOf(QLatin1Char('#'));
            const QString user = hash >= 0 ? login.left(hash) : login;
            const auto at = user.indexOf(QLatin1Char('@'));
            if (at < 0)
            {
                post_lookup_error(lookup_error_no_domain);
                return;
            }
            const QString domain = user.mid(at + 1);
            const QString explicit_host = hash >= 0 ? login.mid(hash + 1) : QString();
            if (!explicit_host.isEmpty())
                info.login_ = user;

            const QStringList hosts = candidate_hosts(explicit_host, domain);
            qInfo("pellum-config candidate hosts: %s", qUtf8Printable(hosts.join(QStringLiteral(", "))));
            for (const auto& host : hosts)
                urls.push_back(config_url(host, domain, user));
        }

        signin_continuation signin;
        signin.seq = seq;
        signin.gdpr_accepted = params.get_value_as_bool("gdpr_accepted");
        signin.user_agreement_accepted = params.get_value_as_bool("user_agreement_accepted");
        signin.info = std::move(info);

        std::weak_ptr<im_container> weak_this = weak_from_this();
        auto load = [weak_this, signin, from_browser, urls]() {
            config::hosts::load_external_url_config(urls, [weak_this, signin, from_browser](ext_url_config_error error, const QString& url) {
                if (const auto self = weak_this.lock())
                    self->on_external_config_lookup(signin, from_browser, int32_t(error), url);
            });
        };
        // The configuration is looked up once the GOST proxy runs in the chosen mode.
        if (g_core)
            g_core->set_encryption_mode(params.get_value_as_bool("auth_via_gost") ? 0 : 1, false, std::move(load));
        else
            load();
    }

    void im_container::on_external_config_lookup(const signin_continuation& signin, bool from_browser, int32_t error, const QString& url)
    {
        if (error != 0)
        {
            post_lookup_error(from_browser ? lookup_error_browser : error);
            return;
        }
        if (!g_core)
            return;
        // The hosts of the loaded configuration are in force from its installation on.
        g_core->set_external_config_url(url.toStdString());

        if (!config::get().is_on(config::features::kappel_enabled))
        {
            login_after_config(signin, from_browser);
            return;
        }
        g_core->set_pending_login(signin.info.login_);
        g_core->reset_kappel();
        std::weak_ptr<im_container> weak_this = weak_from_this();
        g_core->request_kappel_update([weak_this, signin, from_browser](int status) {
            if (!g_core)
                return;
            g_core->execute_core_context([weak_this, signin, from_browser, status]() {
                const QByteArray login = signin.info.login_.toUtf8();
                if (status == 0)
                    qCInfo(lcKappel, "login: kappel was successfully received for account = '%s'", login.constData());
                else
                    qCWarning(lcKappel, "login: kappel cannot be receive for account = '%s', status = %d", login.constData(), status);
                if (const auto self = weak_this.lock())
                    self->login_after_config(signin, from_browser);
            });
        });
    }

    void im_container::login_after_config(const signin_continuation& signin, bool from_browser)
    {
        login_info info = signin.info;
        if (!from_browser)
        {
            if (is_login_by_oauth2_allowed() && !host_url(config::hosts::host_id::oauth_authorization).isEmpty())
                info.kind_ = login_info::login_kind::oauth2_with_login;
            if (is_plexa_enabled() && !host_url(config::hosts::host_id::plexa_api).isEmpty())
                info.kind_ = login_info::login_kind::identity_provider;
        }

        if (config::get().is_on(config::features::external_user_agreement) && !signin.user_agreement_accepted
            && !GetAppConfig().skipUserAgreementWindow())
        {
            if (g_core)
            {
                g_core->post_qt_message_to_gui("need_external_user_agreement", 0,
                                               { { QStringLiteral("terms_of_use_url"), host_url(config::hosts::host_id::terms_of_use) },
                                                 { QStringLiteral("privacy_policy_url"), host_url(config::hosts::host_id::privacy_policy) } });
            }
            return;
        }

        if (!is_gdpr_enabled() || signin.gdpr_accepted || GetAppConfig().skipGdprWindow())
        {
            const auto statistics = g_core ? g_core->get_statistics() : nullptr;
            if (statistics && !from_browser)
            {
                const auto& login = info.login_;
                const auto at = login.indexOf(QLatin1Char('@'));
                const QString method = info.kind_ == login_info::login_kind::password ? QStringLiteral("otp") : QStringLiteral("idm_web");
                statistics->add_kelvo_event(int32_t(stats_event::auth_login_try),
                                            { { QStringLiteral("email"), login },
                                              { QStringLiteral("domain"), at >= 0 ? login.mid(at + 1) : QString() },
                                              { QStringLiteral("method_type"), method } });
            }
            sign_in_now(signin.seq, info);
            return;
        }

        if (!g_core)
            return;
        coll_helper coll(g_core->create_collection(), true);
        const std::pair<const char*, std::string> texts[] = {
            { "legal_terms", get_gdpr_terms_url() },
            { "legal_license_agreement", get_gdpr_license_agreement_url() },
            { "legal_privacy_policy", get_gdpr_privacy_policy_url() },
        };
        for (const auto& [name, text] : texts)
        {
            if (!text.empty())
                coll.set_value_as_string(name, text);
        }
        g_core->post_message_to_gui("need_external_gdpr", 0, coll.get());
    }

    void im_container::sign_in_now(int64_t seq, const login_info& info)
    {
        auto engine = make_signin_engine();
        engine->login(seq, info);
        ims_.push_back(std::move(engine));
    }

    // Token, phone and identity-service sign-in.

    void im_container::on_login_by_token(int64_t seq, coll_helper& params)
    {
        auto engine = make_signin_engine();
        engine->login_by_token(seq, params.get_value_as_qstring("token"));
        ims_.push_back(std::move(engine));
    }

    void im_container::on_login_get_sms_code(int64_t seq, coll_helper& params)
    {
        const bool is_login = params.is_value_exist("is_login") && params.get_value_as_bool("is_login");
        const QString country = params.get_value_as_qstring("country");
        const QString phone = params.get_value_as_qstring("phone");
        const QString locale = params.get_value_as_qstring("locale");
        if (is_login)
        {
            auto engine = make_signin_engine();
            engine->login_normalize_phone(seq, country, phone, locale, true);
            ims_.push_back(std::move(engine));
        }
        else if (const auto engine = get_im())
        {
            engine->login_normalize_phone(seq, country, phone, locale, false);
        }
    }

    void im_container::on_login_by_phone(int64_t seq, coll_helper& params)
    {
        phone_info info;
        info.phone_ = params.get_value_as_qstring("phone");
        info.sms_code_ = params.get_value_as_qstring("sms_code");
        const bool is_login = params.is_value_exist("is_login") && params.get_value_as_bool("is_login");
        if (const auto engine = get_im())
        {
            if (is_login)
                engine->login_by_phone(seq, info);
            else
                engine->confirm_attach_phone(seq, info);
        }
    }

    void im_container::on_phoneinfo(int64_t seq, coll_helper& params)
    {
        if (ims_.empty())
            ims_.push_back(make_im_(new_account));
        get_im()->phoneinfo(seq, params.get_value_as_qstring("phone"), params.get_value_as_qstring("gui_locale"));
    }

    void im_container::on_get_code_by_phone_call(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_code_by_phone_call(params.get_value_as_qstring("ivr_url"));
    }

    void im_container::on_auth_qr_master_init(int64_t seq, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->auth_qr_master_init(seq);
    }

    void im_container::on_auth_qr_master_poll(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->auth_qr_master_poll(seq, params.get_value_as_qstring("token"));
    }

    void im_container::on_auth_qr_master_allow(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->auth_qr_master_allow(seq, params.get_value_as_qstring("token"), params.get_value_as_qstring("device_code"));
    }

    void im_container::on_auth_qr_master_deny(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->auth_qr_master_deny(seq, params.get_value_as_qstring("token"), params.get_value_as_qstring("device_code"));
    }

    void im_container::on_has_superapp_access_token(int64_t seq, coll_helper&)
    {
        const auto engine = get_im();
        if (!engine || !g_core)
            return;
        coll_helper coll(g_core->create_collection(), true);
        coll.set_value_as_bool("exists", engine->has_superapp_access_token());
        g_core->post_message_to_gui("auth/has_superapp_access_token/result", seq, coll.get());
    }

    void im_container::on_plexa_providers(int64_t seq, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->get_providers_list(seq);
    }

    void im_container::on_plexa_auth_callback(int64_t seq, coll_helper& params)
    {
        auto engine = make_signin_engine();
        engine->provider_auth_callback(seq, params.get_value_as_qstring("code"), params.get_value_as_qstring("state"),
                                       params.get_value_as_qstring("login"));
        ims_.push_back(std::move(engine));
    }

    void im_container::on_plexa_provider_edit_callback(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            engine->provider_edit_auth_callback(seq, params.get_value_as_qstring("code"), params.get_value_as_qstring("state"),
                                                params.get_value_as_qstring("action"), params.get_value_as_qstring("type"));
        }
    }

    void im_container::on_get_silent_token(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_silent_token(seq, params.get_value_as_qstring("miniapp_id"));
    }

    // Logout.

    void im_container::on_logout(int64_t, coll_helper& params)
    {
        const auto engine = get_im();
        if (!engine)
            return;
        const QString login = engine->get_login();
        const bool clear = !params.is_value_exist("clear") || params.get_value_as_bool("clear");
        const QString reason = params.get_value_as_qstring("reason");

        if (g_core)
            g_core->post_message_to_gui("need_login", 0, nullptr);

        std::weak_ptr<wim::im> weak_engine = engine;
        std::weak_ptr<im_container> weak_this = weak_from_this();
        // Runs when the server session has ended; the registry is touched on "core main" only.
        auto ended = [weak_engine, weak_this, clear, reason, login]() {
            auto finish = [weak_engine, weak_this, clear, reason, login]() {
                const auto self = weak_this.lock();
                if (!self)
                    return;
                if (const auto ended_engine = weak_engine.lock())
                    ended_engine->erase_auth_data();
                if (g_core)
                    g_core->set_local_pin_enabled(false);
                self->ims_.clear();
                if (clear)
                    self->logins_->reset();
                if (!g_core)
                    return;
                g_core->execute_core_context([clear, reason, login]() {
                    if (!g_core)
                        return;
                    qInfo("logout: %s", qUtf8Printable(reason));
                    if (clear)
                        g_core->clear_local_data(login, false);
                    if (g_core->get_gui_settings())
                        g_core->post_gui_settings();
                    g_core->on_logout_complete();
                    g_core->post_message_to_gui("session_finished", 0, nullptr);
                });
            };
            if (g_core && !g_core->is_core_thread())
                g_core->execute_core_context(std::move(finish));
            else
                finish();
        };
        // Running calls would end first; the voice/video manager is not part of this build.
        engine->end_session(std::move(ended));
    }

    // The server's sessions, the local passcode and the remote configuration.

    void im_container::on_get_sessions(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->get_sessions();
    }

    void im_container::on_reset_session(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->reset_session(params.get_value_as_qstring("session_id"));
    }

    void im_container::on_restart_session(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            qInfo("start_session_internal requested from ui");
            engine->start_session_internal(params.get_value_as_qstring("trigger"), false);
        }
    }

    void im_container::on_connection_reset(int64_t, coll_helper&)
    {
        if (g_core)
            g_core->reset_connections();
    }

    void im_container::on_set_local_pin(int64_t, coll_helper& params)
    {
        const QString passcode = params.get_value_as_qstring("password");
        if (const auto engine = get_im())
            engine->store_local_pin(passcode);
    }

    void im_container::on_local_pin_entered(int64_t seq, coll_helper& params)
    {
        const QString passcode = params.get_value_as_qstring("password");
        if (const auto engine = get_im())
            engine->verify_local_pin(seq, passcode);
    }

    void im_container::on_kappel_update(int64_t, coll_helper&)
    {
        if (g_core)
            g_core->request_kappel_update({});
    }

    void im_container::on_external_config_update(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->load_external_config();
    }

    void im_container::on_remove_kappel_storage(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->remove_kappel_storage();
    }

    void im_container::on_get_tovu_key(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_tovu_key(seq, params.get_value_as_qstring("email"));
    }

    void im_container::on_send_notify_sms(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->send_notify_sms(params.get_value_as_qstring("smsNotifyContext"));
    }
}
