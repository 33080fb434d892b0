#pragma once

namespace core
{
    // The core's answer to the network watcher's announcements: the transport's connections are
    // reset, transfers aborted as failures when the network went down and as cancellations
    // otherwise. This build has no platform watcher that would announce changes.
    class network_change_observer
    {
    public:
        void on_network_down();
        void on_network_up();
        void on_connection_type_changed();
    };
}
