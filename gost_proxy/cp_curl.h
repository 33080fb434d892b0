#pragma once
// The GOST-capable libcurl, loaded at run time from the program's own folder and used
// through nine entry points of libcurl's published interface.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <QString>

class CpCurl {
public:
    CpCurl() = delete;

    // Finds, loads and resolves the library; GOST support is on when it succeeds.
    static void load();
    // The same with the library looked for in `folder` instead of the program's folder.
    static void loadFrom(const QString& folder);
    static void unload();
    static bool isLoaded();

    static CURLcode (*curl_global_init)(long flags);
    static void (*curl_global_cleanup)();
    static CURL* (*curl_easy_init)();
    static CURLcode (*curl_easy_setopt)(CURL* easy, CURLoption option, ...);
    static CURLcode (*curl_easy_perform)(CURL* easy);
    static void (*curl_easy_cleanup)(CURL* easy);
    static CURLcode (*curl_easy_getinfo)(CURL* easy, CURLINFO info, ...);
    static CURLcode (*curl_easy_send)(CURL* easy, const void* buffer, size_t length, size_t* sent);
    static CURLcode (*curl_easy_recv)(CURL* easy, void* buffer, size_t length, size_t* received);

private:
    static void clear();
    static void* library;
};
