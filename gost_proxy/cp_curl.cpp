#include "gost_proxy/cp_curl.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include "gost_proxy/cpcurl/gost_environment.h"

void* CpCurl::library = nullptr;
CURLcode (*CpCurl::curl_global_init)(long) = nullptr;
void (*CpCurl::curl_global_cleanup)() = nullptr;
CURL* (*CpCurl::curl_easy_init)() = nullptr;
CURLcode (*CpCurl::curl_easy_setopt)(CURL*, CURLoption, ...) = nullptr;
CURLcode (*CpCurl::curl_easy_perform)(CURL*) = nullptr;
void (*CpCurl::curl_easy_cleanup)(CURL*) = nullptr;
CURLcode (*CpCurl::curl_easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
CURLcode (*CpCurl::curl_easy_send)(CURL*, const void*, size_t, size_t*) = nullptr;
CURLcode (*CpCurl::curl_easy_recv)(CURL*, void*, size_t, size_t*) = nullptr;

namespace {

template <typename T>
bool Resolve(void* library, const char* name, T& out) {
    out = reinterpret_cast<T>(dlsym(library, name));
    return out != nullptr;
}

}  // namespace

void CpCurl::load() { loadFrom(QCoreApplication::applicationDirPath()); }

void CpCurl::loadFrom(const QString& folder) {
    // What stands in for CryptoPro CSP here is OpenSSL's GOST engine.
    const QString path = QStringLiteral("%1/%2").arg(folder, QString::fromLatin1(cpcurl::kLibraryFileName));
    if (!QFileInfo::exists(QString::fromStdString(cpcurl::GostEnginePath())) || !QFileInfo::exists(path)) {
        qWarning("gost support is disabled: CryptoPro CSP not found");
        return;
    }
    if (library) {
        qWarning("cpcurl already loaded");
        return;
    }
    library = dlopen(QDir::toNativeSeparators(path).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCritical("gost support is disabled: failed to load cpcurl library");
        return;
    }
    bool all = Resolve(library, "curl_global_init", curl_global_init);
    all = Resolve(library, "curl_global_cleanup", curl_global_cleanup) && all;
    all = Resolve(library, "curl_easy_init", curl_easy_init) && all;
    all = Resolve(library, "curl_easy_setopt", curl_easy_setopt) && all;
    all = Resolve(library, "curl_easy_perform", curl_easy_perform) && all;
    all = Resolve(library, "curl_easy_cleanup", curl_easy_cleanup) && all;
    all = Resolve(library, "curl_easy_getinfo", curl_easy_getinfo) && all;
    all = Resolve(library, "curl_easy_send", curl_easy_send) && all;
    all = Resolve(library, "curl_easy_recv", curl_easy_recv) && all;
    if (all) {
        qInfo("gost support is enabled");
        return;
    }
    qCritical("gost support is disabled: not all symbols found in cpcurl");
    dlclose(library);
    clear();
}

void CpCurl::unload() {
    if (!library) {
        qWarning("cpcurl already unloaded");
        return;
    }
    dlclose(library);
    clear();
}

bool CpCurl::isLoaded() { return library != nullptr; }

void CpCurl::clear() {
    library = nullptr;
    curl_global_init = nullptr;
    curl_global_cleanup = nullptr;
    curl_easy_init = nullptr;
    curl_easy_setopt = nullptr;
    curl_easy_perform = nullptr;
    curl_easy_cleanup = nullptr;
    curl_easy_getinfo = nullptr;
    curl_easy_send = nullptr;
    curl_easy_recv = nullptr;
}
