#include "core/tests/configuration_support.h"

#include "core/urls/service_urls.h"
#include "libkappel/src/kappel.h"

namespace transport_testing
{
    void set_remote_config(const std::string& config_json)
    {
        const std::string answer = R"({"config_v":1,"cond_s":"test","config":)" + config_json + "}";
        kappellib::kappel_config config("https://kappel.invalid/", "test", 2);
        config.set_load_helper([answer](const std::wstring&) { return answer; });
        kappellib::reset(false);
        kappellib::init(config, L"");
    }

    void clear_remote_config()
    {
        kappellib::reset(false);
    }

    void set_product_overrides(const product_overrides& overrides)
    {
        auto external = std::make_shared<config::external_configuration>();
        external->features = overrides.features;
        external->values = overrides.values;
        config::set_external_configuration(std::move(external), false);
        core::get_client_api_versions().refresh_client_api_version();
    }

    void clear_product_overrides()
    {
        config::reset_external_configuration();
        core::get_client_api_versions().refresh_client_api_version();
    }

    configuration_scope::~configuration_scope()
    {
        clear_remote_config();
        clear_product_overrides();
    }
}
