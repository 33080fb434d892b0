#pragma once
// What the tests of the GUI message registry share: keys written into a message collection and a
// fixture that sends one message through the real core channel to a recording engine and answers
// the engine calls it made.

#include "core/collection.h"
#include "core/collection_helper.h"
#include "services_test_support.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core::testing
{
    inline void set(coll_helper& c, std::string_view name, std::string_view value) { c.set_value_as_string(name, value); }

    inline void set_texts(coll_helper& c, std::string_view name, std::initializer_list<std::string_view> values)
    {
        ibase_ptr<core::iarray> array(c->create_array());
        for (auto v : values)
        {
            ibase_ptr<core::ivalue> value(c->create_value());
            value->set_as_string(v.data(), int32_t(v.size()));
            array->push_back(value.get());
        }
        c.set_value_as_array(name, array.get());
    }

    inline void set_ints(coll_helper& c, std::string_view name, std::initializer_list<int32_t> values)
    {
        ibase_ptr<core::iarray> array(c->create_array());
        for (auto v : values)
        {
            ibase_ptr<core::ivalue> value(c->create_value());
            value->set_as_int(v);
            array->push_back(value.get());
        }
        c.set_value_as_array(name, array.get());
    }

    // "symbols_array": one element per list, each with its "symbols_patterns".
    inline void set_symbols(coll_helper& c, std::initializer_list<std::initializer_list<std::string_view>> lists)
    {
        ibase_ptr<core::iarray> array(c->create_array());
        for (const auto& list : lists)
        {
            coll_helper item(c->create_collection(), true);
            set_texts(item, "symbols_patterns", list);
            ibase_ptr<core::ivalue> value(c->create_value());
            value->set_as_collection(item.get());
            array->push_back(value.get());
        }
        c.set_value_as_array("symbols_array", array.get());
    }

    template <typename Engine>
    class registry_test : public product_folders_test
    {
    protected:
        void SetUp() override
        {
            product_folders_test::SetUp();
            core_ = std::make_unique<service_core>(engine_factory<Engine>(calls_));
        }

        void TearDown() override { core_.reset(); }

        // Sends the message with sequence number 6 and answers the engine calls it made.
        std::vector<std::string> send(std::string_view name, const std::function<void(coll_helper&)>& fill = {})
        {
            on_core([this] { calls_->clear(); });
            coll_helper coll(new core::collection(), true);
            if (fill)
                fill(coll);
            core_->connector->receive_message(name, 6, coll.get());
            return on_core([this] { return *calls_; });
        }

        recording_engine::calls calls_ = std::make_shared<std::vector<std::string>>();
        std::unique_ptr<service_core> core_;
    };
}
