#include "core/http/network_change_observer.h"

#include "core/http/curl_handler.h"

namespace core
{
    void network_change_observer::on_network_down() { curl_handler::instance().on_network_changed(true); }

    void network_change_observer::on_network_up() { curl_handler::instance().on_network_changed(false); }

    void network_change_observer::on_connection_type_changed() { curl_handler::instance().on_network_changed(false); }
}
