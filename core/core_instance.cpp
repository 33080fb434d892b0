#include "core/core_instance.h"

#include "core/collection.h"
#include "core/core_dispatcher.h"

namespace core
{
    bool get_core_instance(icore_interface** core)
    {
        *core = new core_instance();
        return true;
    }

    core_instance::core_instance()
    {
        g_core = std::make_unique<core_dispatcher>();
    }

    core_instance::~core_instance()
    {
        if (gui_connector_)
            gui_connector_->release();
        g_core.reset();
    }

    int32_t core_instance::add_ref() { return ++ref_count_; }

    int32_t core_instance::release()
    {
        const int32_t count = --ref_count_;
        if (count == 0)
            delete this;
        return count;
    }

    iconnector* core_instance::get_core_connector()
    {
        add_ref();
        return this;
    }

    iconnector* core_instance::get_gui_connector()
    {
        if (!gui_connector_)
            return nullptr;
        gui_connector_->add_ref();
        return gui_connector_;
    }

    icore_factory* core_instance::get_factory()
    {
        add_ref();
        return this;
    }

    void core_instance::link(iconnector* connector, const common::core_gui_settings& settings)
    {
        if (gui_connector_)
            gui_connector_->release();
        gui_connector_ = connector;
        if (gui_connector_)
            gui_connector_->add_ref();
        if (g_core)
            g_core->link_gui(this, settings);
    }

    void core_instance::unlink()
    {
        if (g_core)
            g_core->unlink_gui();
        if (gui_connector_)
        {
            gui_connector_->release();
            gui_connector_ = nullptr;
        }
    }

    void core_instance::receive_message(std::string_view message, int64_t seq, icollection* collection)
    {
        if (g_core)
            g_core->receive_message_from_gui(message, seq, collection);
    }

    icollection* core_instance::create_collection() { return new collection(); }
}
