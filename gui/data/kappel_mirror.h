#pragma once

// The GUI's read-only mirror of the remote configuration: typed reads by key with a default.
#include <QtCore/QString>

#include <cstdint>
#include <string>

namespace Utils
{
    bool getKappelValue(const char* key, bool def);
    int32_t getKappelValue(const char* key, int32_t def);
    uint32_t getKappelValue(const char* key, uint32_t def);
    int64_t getKappelValue(const char* key, int64_t def);
    uint64_t getKappelValue(const char* key, uint64_t def);
    double getKappelValue(const char* key, double def);
    std::string getKappelValue(const char* key, std::string def);
    QString getKappelValue(const char* key, QString def);
    std::string getKappelJson(const char* key);
    bool isKappelKeyPresent(const char* key);
}
