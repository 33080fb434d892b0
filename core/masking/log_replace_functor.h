#pragma once

// Masking of logged request and answer texts: session ids, tokens, keys, message texts and the
// like are overwritten with "*" before a text reaches the log. A request builds one functor with
// the markers that fit it and calls it on the text to be logged.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core
{
    namespace tools
    {
        class binary_stream;
    }

    // Positions relative to the start of the text after a marker, both inclusive; a range whose
    // last position is below its first hides nothing.
    using log_range = std::pair<int64_t, int64_t>;
    using range_evaluator = std::function<std::vector<log_range>(std::string_view)>;

    class log_replace_functor
    {
    public:
        // "name=" in a query or form body; the value is hidden up to the next "&" or blank.
        void add_marker(std::string_view name, range_evaluator evaluator = {});
        // Any text; the value after it is hidden like a query value.
        void add_raw_marker(std::string_view text, range_evaluator evaluator = {});
        // A JSON string member, plain and inside a percent-encoded text.
        void add_json_marker(std::string_view name, range_evaluator evaluator = {});
        // A JSON array member: only the strings inside the array are hidden.
        void add_json_array_marker(std::string_view name, range_evaluator evaluator = {});
        // The members that carry message content.
        void add_message_markers();

        bool empty() const;

        // Rewrites the stream's unread bytes; afterwards the stream holds the masked text,
        // read from its start.
        void operator()(tools::binary_stream& stream) const;

        // The same on a text.
        std::string mask(std::string_view text) const;

    private:
        struct marker
        {
            std::string text;
            range_evaluator evaluator;
        };

        std::vector<marker> plain_;
        std::vector<marker> json_;
        std::vector<marker> url_json_;
    };

    // Session id a.b.c:d: hides c.
    struct aimsid_range_evaluator
    {
        std::vector<log_range> operator()(std::string_view s) const;
    };

    struct aimsid_single_range_evaluator
    {
        std::pair<uint64_t, uint64_t> operator()(std::string_view s) const;
    };

    // JSON web token: the second half of the payload and the first half of the signature.
    struct jwt_payload_and_signature_range_evaluator
    {
        std::vector<log_range> operator()(std::string_view s) const;
    };

    struct jwt_signature_range_evaluator
    {
        std::vector<log_range> operator()(std::string_view s) const;
    };

    // From after the last delimiter to the first blank or quote.
    struct tail_from_last_range_evaluator
    {
        char delimiter = '/';
        std::vector<log_range> operator()(std::string_view s) const;
    };

    // Every string of a percent-encoded JSON array.
    struct poll_responses_ranges_evaluator
    {
        std::vector<log_range> operator()(std::string_view s) const;
    };

    // A file id up to its query.
    struct speechtotext_fileid_range_evaluator
    {
        std::vector<log_range> operator()(std::string_view s) const;
    };

    // The authentication service's QR sign-in token without its prefix and last three characters.
    struct qrcode_token_range_evaluator
    {
        std::vector<log_range> operator()(std::string_view s) const;
    };

    // The value of clientAppKey inside a JSON text that is itself a JSON string.
    struct ulocalls_internal_params_range_evaluator
    {
        std::vector<log_range> operator()(std::string_view s) const;
    };

    // The session-id header that requests of a session carry.
    std::string_view session_id_header_name();

    // A block of HTTP header lines with the values of the lines that carry secrets hidden: the
    // session-id header like a session id in a query ("a.b.****:d"), "Authorization",
    // "Proxy-Authorization", "Cookie" and "Set-Cookie" as a whole. Names are compared without case.
    // The transfer library's notes "Added cookie" and "Replaced cookie" lose the cookie's value.
    std::string mask_secret_header_lines(std::string_view block);

    // The three characters with which the authentication service's QR sign-in tokens begin.
    std::string_view qrcode_token_prefix();
}
