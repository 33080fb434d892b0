#include "enhancement/enh/core/utils/shared_library.h"

#include "enhancement/enh/core/utils/text_utils.h"

#include <dlfcn.h>

#include <cerrno>
#include <stdexcept>

namespace ulo::enh {

namespace {

// The system's text for the last loader error and its code.
std::string lastLoaderError(int code) {
    const char* text = dlerror();
    if (!text) return "FormatMessageA error";
    return joinWords(text, "(code", code, ")");
}

}  // namespace

SharedLibrary::SharedLibrary(const char* path) {
    dlerror();
    errno = 0;
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        int code = errno;
        throw std::runtime_error(joinWords("Can't load library from '", path ? path : "", ": ", lastLoaderError(code)));
    }
    handle_ = handle;
    loaded_ = true;
}

SharedLibrary::~SharedLibrary() { unload(); }

void* SharedLibrary::symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return dlsym(handle_, name);
}

void SharedLibrary::reset(void* handle) {
    if (handle_ && handle_ != handle) dlclose(handle_);
    handle_ = handle;
}

void SharedLibrary::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace ulo::enh
