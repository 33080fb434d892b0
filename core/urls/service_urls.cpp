#include "core/urls/service_urls.h"

#include "common/config/configuration.h"
#include "core/hosts/external_url_config.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace core
{
    namespace
    {
        constexpr int32_t minimal_api_version = 71;

        struct service_row
        {
            int32_t service_id;
            int32_t host_kind;
            QString path;
        };

        using service_table = std::vector<service_row>;

        std::shared_ptr<const service_table> build_table(int32_t version)
        {
            const QString api = QStringLiteral("/api/v%1").arg(version);
            return std::make_shared<const service_table>(service_table{
                {0, 0, api + "/wim/"},
                {1, 0, api + "/zendi/"},
                {2, 0, api + "/store"},
                {3, 0, api + "/files"},
                {5, 0, api + "/smsreg"},
                {6, 0, api + "/wapi"},
                {7, 0, api + "/misc/www"},
                {8, 0, api + "/misc/preview"},
                {9, 0, api + "/misc"},
                {10, 0, api + "/smsapi"},
                {11, 0, api + "/wim"},
                {17, 1, api + "/misc/preview/getURLContent"},
                {15, 0, api + "/files/info/"},
                {4, 1, api + "/files/preview"},
                {16, 1, api + "/files/avatar"},
                {18, 1, api + "/files/sticker"},
                {19, 1, QStringLiteral("/images/wallpapers/")},
                {20, 0, api + "/tasks/"},
                {12, 17, QString()},
                {13, 18, QString()},
                {14, 19, QString()},
                {21, 25, QString()},
                {22, 26, api + "/idm/"},
                {23, 26, api + "/"},
            });
        }

        std::mutex table_mutex;
        std::shared_ptr<const service_table> table;

        std::shared_ptr<const service_table> current_table()
        {
            std::lock_guard lock(table_mutex);
            if (!table)
                table = build_table(get_client_api_versions().effective());
            return table;
        }

        int32_t integer_value(config::values v, int32_t fallback)
        {
            const auto value = config::get().value(v);
            if (const auto* i = std::get_if<int64_t>(&value))
                return int32_t(*i);
            return fallback;
        }
    }

    int32_t read_configured_api_version()
    {
        return integer_value(config::values::client_api_version, minimal_api_version);
    }

    int32_t read_current_api_version(int32_t fallback)
    {
        return integer_value(config::values::api_version, fallback);
    }

    int32_t effective_api_version(int32_t configured, int32_t current)
    {
        return std::max(std::min(configured, current), minimal_api_version);
    }

    client_api_versions::client_api_versions()
        : configured_(read_configured_api_version())
        , current_(read_current_api_version(configured_))
        , effective_(effective_api_version(configured_, current_))
    {
    }

    QString client_api_versions::api_path_prefix() const
    {
        return QStringLiteral("/api/v%1").arg(effective());
    }

    bool client_api_versions::refresh_client_api_version()
    {
        current_ = read_current_api_version(configured_);
        const int32_t effective = effective_api_version(configured_, current_);
        if (effective_.exchange(effective) == effective)
            return false;
        auto rebuilt = build_table(effective);
        std::lock_guard lock(table_mutex);
        table = std::move(rebuilt);
        return true;
    }

    client_api_versions& get_client_api_versions()
    {
        static client_api_versions versions;
        return versions;
    }

    namespace tools
    {
        std::string make_url(int32_t service_id, bool with_scheme)
        {
            const auto rows = current_table();
            const auto row = std::find_if(rows->begin(), rows->end(), [service_id](const auto& r) { return r.service_id == service_id; });
            if (row == rows->end())
                return {};
            const QString url = (with_scheme ? QStringLiteral("https://") : QString()) + get_host_url(row->host_kind) + row->path;
            return url.toStdString();
        }
    }
}
