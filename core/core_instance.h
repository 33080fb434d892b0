#pragma once

#include <atomic>

#include "core/iface.h"

namespace core
{
    // The one object the GUI holds of the core: its interface, its connector and its
    // collection factory, sharing one reference count.
    class core_instance : public icore_interface, public iconnector, public icore_factory
    {
    public:
        core_instance();
        ~core_instance() override;

        int32_t add_ref() override;
        int32_t release() override;

        iconnector* get_core_connector() override;
        iconnector* get_gui_connector() override;
        icore_factory* get_factory() override;

        void link(iconnector* connector, const common::core_gui_settings& settings) override;
        void unlink() override;
        void receive_message(std::string_view message, int64_t seq, icollection* collection) override;

        icollection* create_collection() override;

    private:
        iconnector* gui_connector_ = nullptr;
        std::atomic<int32_t> ref_count_ = 1;
    };
}
