#pragma once

// The interfaces of everything that crosses between the GUI and the core. Both sides create,
// fill and read these objects only through the abstract operations below.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include <QString>
#include <QVariantMap>

namespace common
{
    struct core_gui_settings;
}

namespace core
{
    class ibase
    {
    public:
        virtual int32_t add_ref() = 0;
        virtual int32_t release() = 0;
        virtual ~ibase() = default;
    };

    struct hheader
    {
        uint64_t first = 0;
        uint64_t second = 0;
        uint64_t third = 0;
    };

    class icollection;
    class iarray;
    class istream;
    class ihheaders_list;

    class ivalue : public ibase
    {
    public:
        virtual void set_as_int(int32_t value) = 0;
        virtual int32_t get_as_int() const = 0;
        virtual void set_as_int64(int64_t value) = 0;
        virtual int64_t get_as_int64() const = 0;
        virtual void set_as_string(const char* data, int32_t length) = 0;
        virtual void set_as_string(std::string_view value) = 0;
        virtual void set_as_string(const QString& value) = 0;
        virtual std::string get_as_string() const = 0;
        virtual QString get_as_qstring() const = 0;
        virtual void set_as_double(double value) = 0;
        virtual double get_as_double() const = 0;
        virtual void set_as_bool(bool value) = 0;
        virtual bool get_as_bool() const = 0;
        virtual void set_as_collection(icollection* value) = 0;
        virtual icollection* get_as_collection() const = 0;
        virtual void set_as_stream(istream* value) = 0;
        virtual istream* get_as_stream() const = 0;
        virtual void set_as_array(iarray* value) = 0;
        virtual iarray* get_as_array() const = 0;
        virtual void set_as_hheaders(ihheaders_list* value) = 0;
        virtual ihheaders_list* get_as_hheaders() const = 0;
        virtual void set_as_uint(uint32_t value) = 0;
        virtual uint32_t get_as_uint() const = 0;
    };

    class iarray : public ibase
    {
    public:
        virtual void push_back(ivalue* value) = 0;
        virtual ivalue* get_at(int32_t index) const = 0;
        virtual void reserve(int32_t count) = 0;
        virtual int32_t size() const = 0;
        virtual bool empty() const = 0;
    };

    class istream : public ibase
    {
    public:
        virtual const uint8_t* read(int64_t size) = 0;
        virtual void write(const uint8_t* data, int64_t size) = 0;
        virtual int64_t write_from_stream(std::istream& in) = 0;
        virtual bool empty() const = 0;
        virtual int64_t size() const = 0;
        virtual void reset() = 0;
    };

    class ihheaders_list : public ibase
    {
    public:
        virtual void push_back(hheader* record) = 0;
        virtual hheader* first() = 0;
        virtual hheader* next() = 0;
        virtual int32_t count() const = 0;
        virtual bool empty() const = 0;
    };

    class icollection : public ibase
    {
    public:
        virtual bool is_value_exist(std::string_view name) const = 0;
        virtual ivalue* create_value() = 0;
        virtual icollection* create_collection() = 0;
        virtual iarray* create_array() = 0;
        virtual istream* create_stream() = 0;
        virtual ihheaders_list* create_hheaders_list() = 0;
        virtual void set_value(std::string_view name, ivalue* value) = 0;
        virtual ivalue* get_value(std::string_view name) const = 0;
        virtual ivalue* first() = 0;
        virtual ivalue* next() = 0;
        virtual int32_t count() const = 0;
        virtual bool empty() const = 0;
    };

    class iconnector : public ibase
    {
    public:
        virtual void link(iconnector* connector, const common::core_gui_settings& settings) = 0;
        virtual void unlink() = 0;
        virtual void receive_message(std::string_view message, int64_t seq, icollection* collection) = 0;
        virtual void receive_qt_message(std::string_view message, int64_t seq, const QVariantMap& values)
        {
            Q_UNUSED(message) Q_UNUSED(seq) Q_UNUSED(values)
        }
    };

    class icore_factory : public ibase
    {
    public:
        virtual icollection* create_collection() = 0;
    };

    class icore_interface : public ibase
    {
    public:
        virtual iconnector* get_core_connector() = 0;
        virtual iconnector* get_gui_connector() = 0;
        virtual icore_factory* get_factory() = 0;
    };

    // Owning pointer around a channel object: releases one reference on destruction when it owns.
    template <typename T>
    class ibase_ptr
    {
    public:
        ibase_ptr() = default;
        explicit ibase_ptr(T* object, bool owns = true)
            : object_(object)
            , owns_(owns)
        {
        }
        ibase_ptr(const ibase_ptr&) = delete;
        ibase_ptr& operator=(const ibase_ptr&) = delete;
        ibase_ptr(ibase_ptr&& other) noexcept
            : object_(other.object_)
            , owns_(other.owns_)
        {
            other.object_ = nullptr;
            other.owns_ = false;
        }
        ibase_ptr& operator=(ibase_ptr&& other) noexcept
        {
            if (this != &other)
            {
                reset();
                object_ = other.object_;
                owns_ = other.owns_;
                other.object_ = nullptr;
                other.owns_ = false;
            }
            return *this;
        }
        ~ibase_ptr() { reset(); }

        T* get() const { return object_; }
        T* operator->() const { return object_; }
        explicit operator bool() const { return object_ != nullptr; }

        void reset()
        {
            if (owns_ && object_)
                object_->release();
            object_ = nullptr;
            owns_ = false;
        }

    private:
        T* object_ = nullptr;
        bool owns_ = false;
    };

    // The core library's factory function: creates one core instance holding one reference,
    // the caller's.
    bool get_core_instance(icore_interface** core);
}
