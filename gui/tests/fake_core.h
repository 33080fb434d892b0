#pragma once

#include "core/collection.h"
#include "core/core_gui_settings.h"
#include "core/iface.h"

#include <QtCore/QList>

#include <atomic>
#include <string>

// A core that records what the GUI posts and lets the test answer through the GUI connector.
// Used where the real core would need a signed-in account to answer.
class FakeCore : public core::icore_interface, public core::iconnector, public core::icore_factory
{
public:
    struct Post
    {
        std::string name;
        int64_t seq;
        core::icollection* collection;
    };

    ~FakeCore() override
    {
        for (const auto& post : posts)
            if (post.collection)
                post.collection->release();
        if (gui)
            gui->release();
    }

    int32_t add_ref() override { return ++refs; }
    int32_t release() override
    {
        const int32_t count = --refs;
        if (count == 0)
            delete this;
        return count;
    }

    core::iconnector* get_core_connector() override { add_ref(); return this; }
    core::iconnector* get_gui_connector() override { if (gui) gui->add_ref(); return gui; }
    core::icore_factory* get_factory() override { add_ref(); return this; }
    core::icollection* create_collection() override { return new core::collection(); }

    void link(core::iconnector* connector, const common::core_gui_settings& settings) override
    {
        connector->add_ref();
        gui = connector;
        linkedSettings = settings;
    }

    void unlink() override
    {
        ++unlinks;
        if (gui)
            gui->release();
        gui = nullptr;
    }

    void receive_message(std::string_view message, int64_t seq, core::icollection* collection) override
    {
        if (collection)
            collection->add_ref();
        posts.push_back(Post{std::string(message), seq, collection});
    }

    QList<Post> postsNamed(const std::string& name) const
    {
        QList<Post> result;
        for (const auto& post : posts)
            if (post.name == name)
                result.push_back(post);
        return result;
    }

    std::atomic<int32_t> refs{1};
    core::iconnector* gui = nullptr;
    common::core_gui_settings linkedSettings;
    QList<Post> posts;
    int unlinks = 0;
};
