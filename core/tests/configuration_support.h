#pragma once

// Test helpers for code that reads the configurations: the remote configuration set from a JSON
// object, and overrides of the product configuration as a downloaded host configuration would
// install them. Both are process-wide; a scope restores the empty state when it ends.

#include "common/config/configuration.h"

#include <string>
#include <utility>
#include <vector>

namespace transport_testing
{
    // Installs `config_json` (a JSON object) as the remote configuration in force.
    void set_remote_config(const std::string& config_json);
    void clear_remote_config();

    struct product_overrides
    {
        std::vector<std::pair<config::features, bool>> features;
        std::vector<std::pair<config::values, config::value_type>> values;
    };
    // Installs the overrides and recomputes the client API version from them.
    void set_product_overrides(const product_overrides& overrides);
    void clear_product_overrides();

    class configuration_scope
    {
    public:
        configuration_scope() = default;
        ~configuration_scope();
        configuration_scope(const configuration_scope&) = delete;
        configuration_scope& operator=(const configuration_scope&) = delete;
    };
}
