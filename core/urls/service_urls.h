#pragma once

// The client API version carried in the messenger API's paths, and the URL of each service:
// a host (by host kind) and a path.

#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <string>

namespace core
{
    class client_api_versions
    {
    public:
        client_api_versions();

        int32_t configured() const { return configured_; }
        int32_t current() const { return current_; }
        int32_t effective() const { return effective_; }
        // "/api/v%1" with the effective version.
        QString api_path_prefix() const;

        // Re-reads the current version (a downloaded configuration may replace it); rebuilds
        // the service table when the effective version changed, and says whether it did.
        bool refresh_client_api_version();

    private:
        std::atomic<int32_t> configured_;
        std::atomic<int32_t> current_;
        std::atomic<int32_t> effective_;
    };

    client_api_versions& get_client_api_versions();

    int32_t read_configured_api_version();
    int32_t read_current_api_version(int32_t fallback);
    int32_t effective_api_version(int32_t configured, int32_t current);

    namespace tools
    {
        // "https://" (when asked), the host of the service's host kind and its path; empty for
        // an unknown service.
        std::string make_url(int32_t service_id, bool with_scheme);
    }
}
