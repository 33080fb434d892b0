#pragma once

#include "gui/core_dispatcher.h"
#include "gui/tests/fake_core.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/qtestsupport_core.h>

#include <functional>

// A dispatcher over a fake core; messages "from the core" go through the real GUI connector.
class DispatcherFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core_ = new FakeCore();
        core_->add_ref(); // the test's own; the dispatcher takes the first
        Ui::createDispatcher(core_);
        dispatcher_ = Ui::GetDispatcher();
    }

    void TearDown() override
    {
        Ui::destroyDispatcher();
        core_->release();
    }

    // A message as the core would send it, filled by the given function; delivered queued.
    void send(const char* name, int64_t seq, const std::function<void(core::coll_helper&)>& fill = {})
    {
        core::ibase_ptr<core::icollection> collection(core_->create_collection());
        core::coll_helper helper(collection.get(), false);
        if (fill)
            fill(helper);
        core_->gui->receive_message(name, seq, collection.get());
    }

    void sendNull(const char* name, int64_t seq)
    {
        core_->gui->receive_message(name, seq, nullptr);
    }

    static void deliver()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Adds a string array under the name.
    static void setStrings(core::coll_helper& helper, std::string_view name, const QStringList& values)
    {
        core::ibase_ptr<core::iarray> array(helper->create_array());
        for (const auto& text : values)
        {
            core::ibase_ptr<core::ivalue> value(helper->create_value());
            value->set_as_string(text.toStdString());
            array->push_back(value.get());
        }
        helper.set_value_as_array(name, array.get());
    }

    FakeCore* core_ = nullptr;
    Ui::core_dispatcher* dispatcher_ = nullptr;
};
