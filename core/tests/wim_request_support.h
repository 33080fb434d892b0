#pragma once

// Shared set-up of the server request tests: certificates made at test time and trusted by the
// transport, a linked core (its dispatcher carries the transport and "core main"), the service's
// hosts pointed at a local server, and request parameters of a signed-in account.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/iface.h"
#include "core/tests/configuration_support.h"
#include "core/tests/test_support.h"
#include "core/wim/wim_packet.h"
#include "testing/http/test_http_server.h"
#include "testing/messenger_service/service.h"
#include "testing/tls/test_ca.h"

namespace wim_testing
{
    struct tls_environment
    {
        std::string folder;
        test_support::issued_certificate server_cert;
    };

    // Made once per test program: a temporary folder, the options file and the trusted CA.
    const tls_environment& environment();

    // Points the main API host (and the authentication-service host) at "host:port".
    void set_service_host(const std::string& host_and_port);
    void clear_service_hosts();

    // The body of a request as the client meant it: gzip bodies are unpacked.
    std::string body_of(const test_support::http_request& request);

    // Name -> value of a form body; values stay percent-encoded as sent.
    using form_fields = std::map<std::string, std::string>;
    inline form_fields parse_form(const std::string& body)
    {
        form_fields out;
        size_t start = 0;
        while (start <= body.size())
        {
            const size_t end = std::min(body.find('&', start), body.size());
            const std::string pair = body.substr(start, end - start);
            const size_t eq = pair.find('=');
            out[pair.substr(0, eq)] = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
            start = end + 1;
        }
        return out;
    }

    // A JSON-API answer: its status code and reason, and the results object when one is given.
    inline std::string json_api_reply(int code, const std::string& reason, const std::string& results = std::string())
    {
        return R"({"status":{"code":)" + std::to_string(code) + R"(,"reason":")" + reason + R"("})" +
               (results.empty() ? "" : R"(,"results":)" + results) + "}";
    }

    // Runs `f` on "core main" and waits for it.
    void run_on_core(const std::function<void()>& f);

    // Parameters of an account with a session.
    core::wim::wim_packet_params session_params(const QString& aimsid = QStringLiteral("001.1234.5678:user@tessary.test"));

    class core_fixture : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        core::testing::log_capture logs_;
        transport_testing::configuration_scope configuration_;
        core::icore_interface* instance_ = nullptr;
        core::iconnector* connector_ = nullptr;
        core::testing::recording_connector gui_;
    };

    // A local HTTPS server as the service's host that answers every request with the reply the
    // test sets last.
    class canned_fixture : public core_fixture
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        void answer(const std::string& body, int http_status = 200);
        // The last request the server received.
        test_support::http_request last() const { return server_->requests().back(); }

        std::unique_ptr<test_support::test_http_server> server_;

    private:
        mutable std::mutex mutex_;
        std::string reply_;
        int http_status_ = 200;
    };

    // The local messenger service over HTTPS on a free port, with its demo accounts, reached as
    // the service's ordinary hosts.
    class service_fixture : public core_fixture
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        static messenger_service::service_settings tls_settings();
        QString host() const;

        std::unique_ptr<messenger_service::service> service_;
    };

    // An account signed in and with a started session, as a restarted client would hold it.
    struct signed_in_account
    {
        core::wim::wim_packet_params params;
        QString fetch_url;
    };

    // Password sign-in and session start, run on the calling thread; fails the test on error.
    signed_in_account sign_in(const QString& login, const QString& password);
}
