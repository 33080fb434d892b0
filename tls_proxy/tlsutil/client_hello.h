#pragma once
// Reading the server name out of a client's first TLS record before any TLS is spoken.

#include <string>
#include <tuple>

#include "tls_proxy/netutil/conn.h"

namespace tunnix::tlsutil {

// Reads one TLS record that must hold a whole ClientHello and returns the first server name of
// its server name extension with the record's bytes. On failure the bytes read so far are
// returned where they help to see what the client sent.
std::tuple<std::string, std::string, Error> readClientHello(netutil::Reader& reader);

// Each byte as two upper-case hexadecimal digits separated by single spaces; "<nil>" when empty.
std::string bytesToHexString(const std::string& bytes);

}  // namespace tunnix::tlsutil
