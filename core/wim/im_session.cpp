// The session engine's sign-in, the stored authorisation record and the server session: its
// start, restart after errors, access-token refresh and end.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include "common/config/configuration.h"
#include "common/version/version_info.h"
#include "core/configuration/features.h"
#include "core/core_dispatcher.h"
#include "core/core_settings.h"
#include "core/hosts/external_url_config.h"
#include "core/im_container.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/wim/im_secrets.h"
#include "core/wim/packets/client_login.h"
#include "core/wim/packets/end_session.h"
#include "core/wim/packets/start_session.h"
#include "core/wim/wim_send_thread.h"

namespace core::wim
{
    namespace
    {
        bool is_plexa_on()
        {
            return is_plexa_enabled() && is_plexa_silent_enabled();
        }

        void force_logout(bool is_auth_error, bool clear_data, bool end_session, const std::string& reason, const std::string& stats,
                          bool report)
        {
            if (g_core)
                g_core->forceLogout(is_auth_error, clear_data, end_session, reason, stats, report);
        }

        int64_t now_seconds()
        {
            return QDateTime::currentSecsSinceEpoch();
        }
    }

    QString im::auth_file_path() const
    {
        return get_account_folder() + QStringLiteral("/key/") + QString::fromWCharArray(auth_file_name);
    }

    QString im::fetch_file_path() const
    {
        return get_account_folder() + QStringLiteral("/key/") + QString::fromWCharArray(fetch_file_name);
    }

    void im::store_auth_parameters()
    {
        if (!auth_params_->keep || !auth_params_->is_valid())
            return;
        qInfo("[store_auth_parameters] store begin");
        // The write works on a copy: the live record may change meanwhile.
        const auto copy = std::make_shared<auth_parameters>(*auth_params_);
        const QString path = auth_file_path();
        async_tasks_->run_async_function([copy, path] {
            QDir().mkpath(QFileInfo(path).absolutePath());
            return save_auth_parameters(path.toStdWString(), *copy) ? 0 : 1;
        })->on_result_ = [weak = weak_from_this(), path](int32_t error) {
            if (weak.lock())
                qInfo("[store_auth_parameters] store %s, %s", error == 0 ? "success" : "failed", qPrintable(path));
        };
    }

    void im::store_fetch_parameters()
    {
        const auto copy = std::make_shared<fetch_parameters>(*fetch_params_);
        const QString path = fetch_file_path();
        async_tasks_->run_async_function([copy, path] {
            QDir().mkpath(QFileInfo(path).absolutePath());
            return save_fetch_parameters(path.toStdWString(), *copy) ? 0 : 1;
        });
    }

    bool im::load_auth()
    {
        qInfo("[load_auth] get im %d auth", login_.id);
        qInfo("[load_auth] %s", qPrintable(auth_file_path()));
        auto auth = std::make_shared<auth_parameters>();
        auto fetch = std::make_shared<fetch_parameters>();
        const bool messenger = is_messenger_enabled();

        if (!QFile::exists(auth_file_path()) || !load_auth_parameters(auth_file_path().toStdWString(), messenger, *auth))
        {
            if (g_core)
                g_core->set_local_pin_enabled(false);
            qCritical("[load_auth] failed to load auth");
            return false;
        }
        if (!auth->is_valid())
        {
            qWarning("[load_auth] loaded invalid auth data");
            return false;
        }

        if (messenger && !auth->plexa_login)
            auth->plexa_login = auth->aimid;
        else if (!messenger && auth->plexa_login)
            auth->aimid = *auth->plexa_login;

        qInfo("[load_auth] %s", qPrintable(fetch_file_path()));
        if (!QFile::exists(fetch_file_path()) || !load_fetch_parameters(fetch_file_path().toStdWString(), auth->aimsid, *fetch))
            qCritical("[load_auth] failed to load fetch");

        auth_params_ = std::move(auth);
        fetch_params_ = std::move(fetch);
        return true;
    }

    void im::load_auth_and_fetch_parameters()
    {
        const QString folder = get_account_folder();
        if (g_core && g_core->is_encryption_enabled())
        {
            // An archive written before encryption was switched on cannot be read any more.
            const QDir archive(folder + QStringLiteral("/archive"));
            bool stale = false;
            for (const auto& sub : archive.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                stale = stale || QFile::exists(archive.filePath(sub + QStringLiteral("/_db6_0")));
            if (stale)
            {
                const QDir account(folder);
                for (const auto& entry : account.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                {
                    if (entry.fileName() == QLatin1String("key") || entry.fileName() == QLatin1String("content.cache"))
                        continue;
                    if (entry.isDir())
                        QDir(entry.absoluteFilePath()).removeRecursively();
                    else
                        QFile::remove(entry.absoluteFilePath());
                }
            }
        }

        if (!QFile::exists(auth_file_path()))
        {
            force_logout(false, true, false, "auth file not found", "auth_file_not_found", false);
            return;
        }
        if (!load_auth())
        {
            force_logout(false, true, false, "failed to load auth", "auth_load_failed", true);
            return;
        }

        if (config::get().is_on(config::features::external_url_config))
        {
            const QString address = g_core ? g_core->get_external_config_url() : QString();
            if (address.isEmpty())
            {
                force_logout(false, false, false, "external config url is empty", "external_config_url_empty", true);
                return;
            }
            // This build keeps the host configuration that start-up installed; one that is
            // missing cannot be fetched here, and the account cannot reach its service.
            if (!config::hosts::external_url_config::instance().is_loaded())
            {
                force_logout(false, false, false,
                             QStringLiteral("failed to load external config from %1, error code \"%2\"").arg(address, QStringLiteral("empty response")).toStdString(),
                             "config_load_failed", true);
                return;
            }
        }

        on_auth_loaded();
    }

    void im::on_auth_loaded()
    {
        if (auth_params_->plexa_access_token)
            start_refresh_superapp_token_timer();
        post_auth_data();
        post_time_offset();
        // The cached objects first; then the first poll asks the server for what is new, or,
        // when the caches could not be used, the session starts again.
        load_cached_objects([weak = weak_from_this()](bool loaded) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (loaded)
            {
                self->poll(true, 2, 0);
                return;
            }
            const auto& auth = *self->auth_params_;
            if ((!auth.a_token.isEmpty() && !auth.dev_id.isEmpty()) || auth.has_plexa_tokens())
                self->start_session_internal(QStringLiteral("loadCachedObjectsFailure"), false);
            else
                self->login_by_password(0, auth.login, auth.password, true, true, 0);
        });
    }

    void im::post_auth_data()
    {
        const auto& auth = *auth_params_;
        if (auth.aimsid.isEmpty())
            return;
        auto coll = make_gui_collection();
        coll.set_value_as_qstring("aimsid", auth.aimsid);
        if (!auth.tasks_aimsid.isEmpty())
            coll.set_value_as_qstring("tasks_aimsid", auth.tasks_aimsid);
        if (!auth.tenant_id.isEmpty())
            coll.set_value_as_qstring("tenantId", auth.tenant_id);
        post_to_gui("auth_data", 0, coll);
    }

    void im::post_time_offset()
    {
        if (auth_params_->aimsid.isEmpty())
            return;
        auto coll = make_gui_collection();
        coll.set_value_as_int64("time_offset", auth_params_->time_offset);
        post_to_gui("time/offset", 0, coll);
    }

    void im::start_refresh_superapp_token_timer()
    {
        if (!is_plexa_on() || refresh_superapp_token_timer_id_ != -1 || !g_core)
            return;
        const int64_t seconds = get_token_refresh_period();
        refresh_superapp_token_timer_id_ = g_core->add_timer(
            [weak = weak_from_this()]() {
                if (const auto self = weak.lock())
                    self->refresh_access_token(int32_t(wim_packet::auth_token_t::superapp), false, false);
            },
            std::chrono::seconds(seconds > 0 ? seconds : 300));
    }

    // Sign-in.

    void im::login(int64_t seq, const login_info& info)
    {
        switch (info.kind_)
        {
            case login_info::login_kind::oauth2_with_login:
            case login_info::login_kind::oauth2: {
                auto coll = make_gui_collection();
                const QString host = core::tools::get_host_url(int32_t(config::hosts::host_id::plexa_api));
                if (!host.isEmpty())
                    coll.set_value_as_string("auth_url", (QStringLiteral("https://") + host + QStringLiteral("/auth/oidc/authorize")).toStdString());
                const bool with_login = info.kind_ == login_info::login_kind::oauth2_with_login;
                if (with_login && !info.login_.isEmpty())
                    coll.set_value_as_string("login", info.login_.toStdString());
                post_to_gui(with_login ? "login/require_oauth" : "login/require_oauth_no_login", 0, coll);
                return;
            }
            case login_info::login_kind::identity_provider: {
                auto coll = make_gui_collection();
                coll.set_value_as_qstring("login", info.login_);
                post_to_gui("login/require_provider_login", 0, coll);
                return;
            }
            default:
                login_by_password(seq, info.login_, info.password_, info.save_auth_data_, false, info.token_type_);
                return;
        }
    }

    void im::login_by_password(int64_t seq, const QString& login, const QString& password, bool save_auth, bool report_auth_errors,
                               int32_t token_kind)
    {
        auto request = std::make_shared<client_login>(make_wim_params(), login, password, static_cast<token_type>(token_kind));
        post_packet(request)->on_result_ = [weak = weak_from_this(), request, seq, save_auth, report_auth_errors, token_kind](int32_t error) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (error != 0)
            {
                self->post_login_result(seq, error, report_auth_errors);
                return;
            }
            self->take_sign_in_token(request->get_a_token(), request->get_expires_in(), request->get_time_offset(), request->get_params().dev_id);
            self->auth_params_->keep = save_auth;
            self->post_login_result(seq, 0, report_auth_errors);
            if (token_kind == 0)
                self->start_session_after_login();
            self->post_time_offset();
        };
    }

    void im::take_sign_in_token(const QString& token, uint32_t expires_in, int64_t time_offset, const QString& dev_id)
    {
        auto& auth = *auth_params_;
        auth.a_token = token;
        auth.expired_in = expires_in;
        auth.time_offset = time_offset;
        if (auth.dev_id.isEmpty())
            auth.dev_id = dev_id;
        qDebug("new offset is %lld", static_cast<long long>(auth.time_offset));
    }

    void im::login_by_token(int64_t seq, const QString& token)
    {
        auth_params_->a_token = token;
        post_login_result(seq, 0, false);
        start_session_after_login();
    }

    void im::start_session_after_login()
    {
        // The silent sign-in of the authentication service is not part of this build; its
        // accounts start their session like any other.
        start_session(QStringLiteral("normalLogin"), true);
    }

    void im::post_login_result(int64_t seq, int32_t error, bool report_auth_errors)
    {
        if (error == 0)
        {
            auto coll = make_gui_collection();
            coll.set_value_as_bool("result", true);
            post_to_gui("login_result", seq, coll);
            return;
        }
        if (report_auth_errors && (error == wpie_wrong_login || error == wpie_wrong_login_second_factor))
        {
            auto coll = make_gui_collection();
            coll.set_value_as_bool("is_auth_error", true);
            post_to_gui("need_login", 0, coll);
            return;
        }
        auto coll = make_gui_collection();
        coll.set_value_as_bool("result", false);
        coll.set_value_as_int("error", error == wpie_wrong_login ? 1 : (error == wpie_wrong_login_second_factor ? 9 : 2));
        post_to_gui("login_result", seq, coll);
    }

    // The server session.

    void im::start_session(const QString& reason, bool is_login, const QString& silent_token)
    {
        const bool messenger = is_messenger_enabled();
        if (!messenger)
        {
            if (auth_params_->plexa_access_token)
                start_refresh_superapp_token_timer();
            if (auth_params_->plexa_login)
                auth_params_->aimid = *auth_params_->plexa_login;
            auto coll = make_gui_collection();
            coll.set_value_as_qstring("aimId", auth_params_->aimid);
            post_to_gui("session_started", 0, coll);
            poll(true, 0, 0);
            return;
        }

        qInfo("start session, is_login=%d", is_login ? 1 : 0);
        if (start_session_running_)
        {
            qWarning("already running, skip");
            return;
        }
        start_session_running_ = true;
        send_thread_->clear();
        send_thread_->lock();
        cancel_requests(true);
        last_fetch_reply_ = current_time_ticks() - int64_t(180) * 10'000'000;
        const QString locale = g_core && g_core->get_core_settings() ? g_core->get_core_settings()->get_locale() : QString();
        const QString device_id = g_core ? QString::fromStdString(g_core->get_device_id()) : QString();

        // The token form of the authentication service is not part of this build: every
        // session starts in the classic form.
        Q_UNUSED(silent_token);
        if (start_session_request_)
            start_session_request_->set_params(make_wim_params());
        else
            start_session_request_ = std::make_shared<wim::start_session>(make_wim_params(), device_id, locale, reason);

        const auto request = start_session_request_;
        fetch_thread_->run_async_task(request)->on_result_ = [weak = weak_from_this(), request, is_login, locale, messenger](int32_t error) {
            if (const auto self = weak.lock())
                self->on_session_started(request, error, is_login, locale, messenger);
        };
    }

    void im::on_session_started(const std::shared_ptr<wim::start_session>& request, int32_t error, bool is_login, const QString& locale,
                                bool messenger_enabled)
    {
        send_thread_->unlock();
        if (error == 0)
        {
            start_session_request_.reset();
            session_started_ = true;
            start_session_running_ = false;
            if (auth_params_->plexa_access_token)
                start_refresh_superapp_token_timer();

            auto& auth = *auth_params_;
            auth.aimsid = request->get_aimsid();
            auth.aimid = request->get_aimid();
            auth.tenant_id = request->get_tenant_id();
            fetch_params_->fetch_url = request->get_fetch_url();
            auth.time_offset = now_seconds() - int64_t(request->get_ts());
            qInfo("session started with aimsid \"%s\"", masked_value(auth.aimsid).c_str());
            auth.session_language = locale;
            auth.session_version = common::version_info().to_string();
            auth.tasks_aimsid.clear();
            fetch_params_->suggest_types.clear();
            qDebug("new offset is %lld", static_cast<long long>(auth.time_offset));

            if (messenger_enabled)
                register_account();

            auto coll = make_gui_collection();
            coll.set_value_as_qstring("aimId", auth.aimid);
            post_to_gui("session_started", 0, coll);
            store_auth_parameters();
            store_fetch_parameters();
            post_auth_data();
            if (messenger_enabled)
                post_time_offset();
            poll(true, 0, 0);
            return;
        }

        if (!messenger_enabled)
        {
            qWarning("session start failed - sbm without messenger server");
            return;
        }

        qWarning("start session failed with error=%d", error);
        if (error == wpie_invalid_access_token)
            qWarning("start session auth token was \"%s\"", masked_auth_header(request->get_auth_header_value()).c_str());
        if (is_network_error(error))
            request->decrement_attempt_count();
        else
            request->next_retry_timeout();

        if (error == wpie_start_session_wrong_credentials || error == wpie_invalid_access_token)
        {
            start_session_running_ = false;
            const auto kind = int32_t(request->get_auth_token_type());
            start_session_request_.reset();
            if (auth_params_->plexa_access_token)
            {
                qWarning("%s: need refresh token",
                         error == wpie_invalid_access_token ? "wpie_invalid_access_token" : "wpie_start_session_wrong_credentials");
                refresh_access_token(kind, true, false);
            }
            else
            {
                force_logout(true, false, false, "wim protocol internal error " + std::to_string(error), "start_session_invalid_access_token",
                             true);
            }
            return;
        }

        if (request->need_relogin())
        {
            start_session_running_ = false;
            start_session_request_.reset();
            force_logout(true, false, false, "packet need relogin at session start, wim protocol internal error \"" + std::to_string(error) + "\"",
                         "start_session_need_relogin", true);
            return;
        }
        if (request->need_correct_ts())
        {
            if (request->get_ts() < 1)
            {
                start_session_running_ = false;
                start_session_request_.reset();
                force_logout(false, false, false,
                             "packet need correct ts at session start, wim protocol internal error \"" + std::to_string(error) + "\"",
                             "start_session_need_correct_ts", true);
                return;
            }
            auth_params_->time_offset = now_seconds() - int64_t(request->get_ts());
            store_auth_parameters();
            post_time_offset();
            qInfo("start_session or get_silent_auth after time offset correction, new offset is %lld",
                  static_cast<long long>(auth_params_->time_offset));
            resendStartSessionPacket(QStringLiteral("retryAfterTimeOffsetCorrection"), is_login);
            return;
        }
        qInfo("start_session or get_silent_auth because of unhandled error %d", error);
        resendStartSessionPacket(QStringLiteral("retryDueToUnhandledError"), is_login);
    }

    void im::register_account()
    {
        if (!g_core || !g_core->get_im_container())
            return;
        login_.login = auth_params_->aimid;
        if (!g_core->get_im_container()->update_login(login_))
            post_to_gui("login_new_user", 0, coll_helper(nullptr, false));
    }

    void im::start_session_internal(const QString& reason, bool is_login)
    {
        start_session(reason, is_login);
    }

    void im::refresh_access_token(int32_t token_kind, bool restart_session, bool first_poll, std::shared_ptr<wim_packet> request)
    {
        Q_UNUSED(first_poll);
        Q_UNUSED(request);
        const bool restart = session_started_ ? restart_session : true;
        Q_UNUSED(restart);
        if (!is_plexa_on())
            token_kind = int32_t(wim_packet::auth_token_t::superapp);
        if (token_kind == int32_t(wim_packet::auth_token_t::messenger) && !auth_params_->has_access_tokens())
        {
            qWarning("empty messenger token: token will not be refreshed");
            return;
        }
        if (token_kind == int32_t(wim_packet::auth_token_t::superapp) && !auth_params_->has_plexa_tokens())
        {
            qWarning("empty superapp token: token will not be refreshed");
            return;
        }
        if (refresh_token_running_)
        {
            qCritical("CORE: parallel refresh access token call has been skipped");
            return;
        }
        // The token refresh of the authentication service is not part of this build.
        qWarning("access token refresh is not available: the session keeps its token");
    }

    void im::handle_protocol_error(const std::shared_ptr<wim_packet>& request, int32_t error)
    {
        switch (error)
        {
            case wpie_error_need_relogin:
                qInfo("wpie_error_need_relogin: start_session_internal");
                start_session_internal(QStringLiteral("needReloginError"), false);
                break;
            case wpie_invalid_access_token:
                qWarning("wpie_invalid_access_token: need refresh token, packet auth token was \"%s\"",
                         masked_auth_header(request->get_auth_header_value()).c_str());
                refresh_access_token(int32_t(request->get_auth_token_type()), false, false);
                break;
            case wpie_invalid_refresh_token:
                force_logout(true, false, true, "wim protocol internal error: invalid refresh token", "voip_invalid_refresh_token", true);
                break;
            default:
                on_request_result(request, error);
                break;
        }
    }

    void im::end_session(end_session_completion completion)
    {
        end_session_with(std::move(completion), nullptr);
    }

    void im::end_session_with(end_session_completion completion, std::shared_ptr<wim::end_session> request)
    {
        end_session_running_ = true;
        if (!is_messenger_enabled())
        {
            auth_revoke(std::move(completion));
            end_session_running_ = false;
            qInfo("stop end_session");
            return;
        }
        if (!request)
            request = std::make_shared<wim::end_session>(make_wim_params());
        post_packet(request)->on_result_ = [weak = weak_from_this(), completion, request](int32_t error) {
            const auto self = weak.lock();
            if (!self)
                return;
            // Only a server error is worth repeating; every other answer lets the sign-out go on.
            if (error == wpie_server_error && request->can_retry() && g_core)
            {
                const int32_t delay = request->get_retry_timeout();
                qInfo("retry end_session request in %d msecs (%d of %d)", delay, request->get_attempt_count(),
                      request->get_retry_policy().max_resend_count);
                request->next_retry_timeout();
                g_core->add_single_shot_timer(
                    [weak, completion, request]() {
                        if (const auto self = weak.lock())
                            self->end_session_with(completion, request);
                    },
                    std::chrono::milliseconds(delay));
                return;
            }
            self->auth_revoke(completion);
            self->end_session_running_ = false;
            qInfo("stop end_session");
        };
    }

    void im::auth_revoke(end_session_completion completion)
    {
        // Revoking the superapp refresh token belongs to the authentication service, which this
        // build does not speak: the sign-out goes on at once.
        if (completion)
            completion();
    }
}
