#pragma once

// How the session engine writes secrets into its log lines: never in the clear.

#include <string>

#include <QString>

namespace core::wim
{
    // A session id of the form a.b.c:d keeps all but its secret third part; any other value
    // (a token) is hidden whole. The length stays, so lines still line up.
    std::string masked_value(const QString& value);
    // An authorisation header "<type> <token>": only the token, masked.
    std::string masked_auth_header(const QString& header);
}
