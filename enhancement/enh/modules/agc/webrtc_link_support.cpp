// Debian's WebRTC archive is built as position-dependent code: its few references to the C
// library's stdout and stderr objects cannot be linked into a shared library. Local copies of
// the two pointers, filled from the C library before any other initialisation of this library,
// let those references bind inside the library.
#include <dlfcn.h>

extern "C" {
__attribute__((visibility("hidden"))) void* stdout = nullptr;
__attribute__((visibility("hidden"))) void* stderr = nullptr;
}

namespace {

__attribute__((constructor(101))) void bindStandardStreams() {
    if (void** out = static_cast<void**>(dlsym(RTLD_DEFAULT, "stdout"))) stdout = *out;
    if (void** err = static_cast<void**>(dlsym(RTLD_DEFAULT, "stderr"))) stderr = *err;
}

}  // namespace
