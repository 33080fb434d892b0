// A library with eight of the nine entry points: curl_easy_recv is missing.
#define EXPORT extern "C" __attribute__((visibility("default")))
EXPORT int curl_global_init(long) { return 0; }
EXPORT void curl_global_cleanup() {}
EXPORT void* curl_easy_init() { return nullptr; }
EXPORT int curl_easy_setopt(void*, int, ...) { return 0; }
EXPORT int curl_easy_perform(void*) { return 0; }
EXPORT void curl_easy_cleanup(void*) {}
EXPORT int curl_easy_getinfo(void*, int, ...) { return 0; }
EXPORT int curl_easy_send(void*, const void*, unsigned long, unsigned long*) { return 0; }
