// Loads a shared library by path and resolves its entry points by name.
#pragma once

#include "enhancement/enh/core/utils/export.h"

#include <string>

namespace ulo::enh {

class ENH_EXPORT SharedLibrary {
public:
    // Throws when the library cannot be loaded; the message names the path and the system's reason.
    explicit SharedLibrary(const char* path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The entry point's address, or nullptr when it is not exported or nothing is loaded.
    void* symbol(const char* name) const;
    // Releases the held handle, if any, and keeps the new one.
    void reset(void* handle);
    void unload();
    bool loaded() const { return loaded_; }

private:
    void* handle_ = nullptr;
    bool loaded_ = false;
};

}  // namespace ulo::enh
