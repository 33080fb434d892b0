#pragma once
// The GUI's read-only copy of the remote configuration: typed lookups by key with a default,
// from any thread.

#include <QString>
#include <QVariantMap>

#include <rapidjson/document.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace core
{
    class coll_helper;
}

namespace Utils
{
    class KappelMirror
    {
    public:
        static KappelMirror& instance();

        // Publishes the "data" text of the collection; a text that does not parse changes nothing.
        void update(const core::coll_helper& collection);
        // Publishes a configuration text; false when it does not parse.
        bool updateFromText(const std::string& text);
        // Every lookup answers its default afterwards; the variant map stays.
        void clear();

        bool isLoaded() const noexcept { return loaded_.load(std::memory_order_acquire); }
        std::shared_ptr<const rapidjson::Document> document() const;
        QVariantMap map() const;

    private:
        KappelMirror();

        class SpinGuard;

        std::atomic<bool> loaded_{ false };
        std::shared_ptr<const rapidjson::Document> document_;
        QVariantMap map_;
        mutable std::atomic<int32_t> lock_{ 0 };
    };

    bool getKappelValue(const char* key, bool def);
    int32_t getKappelValue(const char* key, int32_t def);
    uint32_t getKappelValue(const char* key, uint32_t def);
    int64_t getKappelValue(const char* key, int64_t def);
    uint64_t getKappelValue(const char* key, uint64_t def);
    double getKappelValue(const char* key, double def);
    std::string getKappelValue(const char* key, const std::string& def);
    QString getKappelValue(const char* key, const QString& def);
    inline QString getKappelValue(const char* key, const char16_t* def) { return getKappelValue(key, QString::fromUtf16(def)); }

    std::string getKappelJson(const char* key, const std::string& def);
    QString getKappelJson(const char* key, const QString& def);

    bool isKappelKeyPresent(const char* key);
    QVariantMap getKappelMap();
}
