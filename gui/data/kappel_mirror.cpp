#include "gui/data/kappel_mirror.h"

#include "core/collection_helper.h"

#include <QJsonDocument>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <limits>

namespace Utils
{
    class KappelMirror::SpinGuard
    {
    public:
        explicit SpinGuard(std::atomic<int32_t>& lock) : lock_(lock)
        {
            while (lock_.exchange(1, std::memory_order_acquire) != 0)
            {
            }
        }
        ~SpinGuard() { lock_.store(0, std::memory_order_release); }

    private:
        std::atomic<int32_t>& lock_;
    };

    KappelMirror::KappelMirror()
    {
        auto doc = std::make_shared<rapidjson::Document>();
        doc->SetObject();
        document_ = std::move(doc);
    }

    KappelMirror& KappelMirror::instance()
    {
        static KappelMirror mirror;
        return mirror;
    }

    void KappelMirror::update(const core::coll_helper& collection)
    {
        if (!collection.is_value_exist("data"))
            return;
        updateFromText(std::string(collection.get_value_as_string("data")));
    }

    bool KappelMirror::updateFromText(const std::string& text)
    {
        auto doc = std::make_shared<rapidjson::Document>();
        doc->Parse(text.data(), text.size());
        if (doc->HasParseError())
            return false;

        auto map = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())))
                       .toVariant()
                       .toMap();
        std::shared_ptr<const rapidjson::Document> previous = std::move(doc);
        {
            SpinGuard guard(lock_);
            document_.swap(previous);
            map_.swap(map);
            loaded_.store(true, std::memory_order_release);
        }
        return true;
    }

    void KappelMirror::clear()
    {
        auto empty = std::make_shared<rapidjson::Document>();
        empty->SetObject();
        std::shared_ptr<const rapidjson::Document> previous = std::move(empty);
        SpinGuard guard(lock_);
        loaded_.store(false, std::memory_order_release);
        document_.swap(previous);
    }

    std::shared_ptr<const rapidjson::Document> KappelMirror::document() const
    {
        SpinGuard guard(lock_);
        return document_;
    }

    QVariantMap KappelMirror::map() const
    {
        SpinGuard guard(lock_);
        return map_;
    }

    namespace
    {
        // Looks the key up in the published document; the caller's visitor answers from the value.
        template <typename T, typename F>
        T lookup(const char* key, T def, F&& read)
        {
            auto& mirror = KappelMirror::instance();
            if (!mirror.isLoaded())
                return def;
            const auto doc = mirror.document();
            if (!doc || !doc->IsObject())
                return def;
            const rapidjson::Value name(rapidjson::StringRef(key, static_cast<rapidjson::SizeType>(std::strlen(key))));
            const auto it = doc->FindMember(name);
            if (it == doc->MemberEnd())
                return def;
            return read(it->value, def);
        }

        std::string compactJson(const rapidjson::Value& v)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            v.Accept(writer);
            return std::string(buffer.GetString(), buffer.GetSize());
        }

        template <typename Int>
        Int readInt(const rapidjson::Value& v, Int def)
        {
            if (!v.IsNumber() || v.IsDouble())
                return def;
            if constexpr (sizeof(Int) == 4)
                return v.IsInt() ? static_cast<Int>(v.GetInt()) : def;
            else
                return v.IsInt64() ? static_cast<Int>(v.GetInt64()) : def;
        }
    }

    bool getKappelValue(const char* key, bool def)
    {
        return lookup(key, def, [](const rapidjson::Value& v, bool d) { return v.IsBool() ? v.GetBool() : d; });
    }

    int32_t getKappelValue(const char* key, int32_t def) { return lookup(key, def, readInt<int32_t>); }
    uint32_t getKappelValue(const char* key, uint32_t def) { return lookup(key, def, readInt<uint32_t>); }
    int64_t getKappelValue(const char* key, int64_t def) { return lookup(key, def, readInt<int64_t>); }
    uint64_t getKappelValue(const char* key, uint64_t def) { return lookup(key, def, readInt<uint64_t>); }

    double getKappelValue(const char* key, double def)
    {
        return lookup(key, def, [](const rapidjson::Value& v, double d) { return v.IsDouble() ? v.GetDouble() : d; });
    }

    std::string getKappelValue(const char* key, const std::string& def)
    {
        return lookup(key, def, [](const rapidjson::Value& v, const std::string& d)
                      { return v.IsString() ? std::string(v.GetString(), v.GetStringLength()) : d; });
    }

    QString getKappelValue(const char* key, const QString& def)
    {
        return lookup(key, def, [](const rapidjson::Value& v, const QString& d)
                      { return v.IsString() ? QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength())) : d; });
    }

    std::string getKappelJson(const char* key, const std::string& def)
    {
        return lookup(key, def, [](const rapidjson::Value& v, const std::string& d)
                      { return (v.IsObject() || v.IsArray()) ? compactJson(v) : d; });
    }

    QString getKappelJson(const char* key, const QString& def)
    {
        return lookup(key, def, [](const rapidjson::Value& v, const QString& d)
                      { return (v.IsObject() || v.IsArray()) ? QString::fromStdString(compactJson(v)) : d; });
    }

    bool isKappelKeyPresent(const char* key)
    {
        return lookup(key, false, [](const rapidjson::Value&, bool) { return true; });
    }

    QVariantMap getKappelMap()
    {
        return KappelMirror::instance().map();
    }
}
