// Stand-in answers while the mirror of the remote configuration is not part of this build:
// no configuration has arrived, so every key is absent and every read gives its default.
#include "gui/data/kappel_mirror.h"

namespace Utils
{
    bool getKappelValue(const char*, bool def) { return def; }
    int32_t getKappelValue(const char*, int32_t def) { return def; }
    uint32_t getKappelValue(const char*, uint32_t def) { return def; }
    int64_t getKappelValue(const char*, int64_t def) { return def; }
    uint64_t getKappelValue(const char*, uint64_t def) { return def; }
    double getKappelValue(const char*, double def) { return def; }
    std::string getKappelValue(const char*, std::string def) { return def; }
    QString getKappelValue(const char*, QString def) { return def; }
    std::string getKappelJson(const char*) { return {}; }
    bool isKappelKeyPresent(const char*) { return false; }
}
