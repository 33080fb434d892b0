/* The C interface of the TLS-intercepting proxy library (tunnix).
 *
 * Strings are NUL-terminated UTF-8 and are copied before a call returns; NULL counts as an
 * empty string unless a function gives it another meaning. One server runs at a time. */
#ifndef TESSARY_TUNNIX_H
#define TESSARY_TUNNIX_H

#include <stdbool.h>

#if defined(TUNNIX_BUILDING)
#define TUNNIX_EXPORT __attribute__((visibility("default")))
#else
#define TUNNIX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one log line (ending in a line feed) in a buffer that the library frees after the
 * call. Calls never overlap. */
typedef void (*cwriter)(char* line);
/* Called once, on a thread of the library, when the listening socket is bound. */
typedef void (*server_ready_callback_fn)(void);

/* Starts the proxy on 127.0.0.1:port with the root pair read from the two PEM files, the
 * upstream HTTP proxy host:port, the leaf cache folder and the replacement map as YAML text.
 * Returns true when the port accepts connections; a port outside 0-65535 fails the start.
 *
 * Every tunnel is opened by sending the client's CONNECT head unchanged to the upstream proxy;
 * inside it the client's TLS is ended here and its traffic goes upstream as plain HTTP. The
 * upstream must therefore make the TLS connection to the target itself (as the GOST proxy
 * program does): an ordinary CONNECT-only proxy, which relays bytes, cannot serve.
 *
 * The leaf certificate for a server name: a name without a dot and a registrable domain (one
 * label above its public suffix) get a leaf for exactly that name; a deeper name gets the leaf
 * of its parent, which covers it through a wildcard (api.example.com: leaf example.com with
 * *.example.com). Each leaf names its name and "*." before it. */
TUNNIX_EXPORT bool c_startTunnixServerWithCertFile(char* certPath, char* keyPath, int port, char* upstreamHost,
                                                   int upstreamPort, char* cacheDir, char* replacementYaml);

/* The same with the root pair given as PEM bytes and the replacement map read from a file
 * (a missing file means no replacements); reports success only through the callback. */
TUNNIX_EXPORT void c_startTunnixServer(char* certPem, int certLen, char* keyPem, int keyLen, int port,
                                       char* upstreamHost, int upstreamPort, char* cacheDir,
                                       char* replacementFile, server_ready_callback_fn ready);

/* Asks the running server to stop and returns at once. */
TUNNIX_EXPORT void c_stopTunnixServer(void);
/* Asks the running server to stop and waits for it at most 100 ms. */
TUNNIX_EXPORT void c_stopTunnixServerSync(void);

/* Writes a new RSA key of the given size and a self-signed root certificate; NULL Common
 * Name means "UloWorks". Failures are only logged. */
TUNNIX_EXPORT void c_generateRootTLSCert(int bits, char* certPath, char* keyPath, char* commonName);

/* Sends every log line to the writer (NULL: standard output), with or without a timestamp. */
TUNNIX_EXPORT void c_setLogWriter(cwriter writer, bool timestamps);

#ifdef __cplusplus
}
#endif

#endif
