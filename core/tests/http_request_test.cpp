// The request object's own rules: URL escaping, the log name, the joined body parameters and
// the reading of received header lines.

#include "core/http/http_request.h"

#include <gtest/gtest.h>

namespace
{
    std::shared_ptr<core::tools::binary_stream> headers(const std::string& text)
    {
        auto stream = std::make_shared<core::tools::binary_stream>();
        stream->write(text);
        return stream;
    }
}

TEST(http_request, url_escaping_and_log_name)
{
    core::http_request_simple r(QStringLiteral("ua"), 45);
    r.set_url(QStringLiteral("https://h.example/Grüße?q=a b&x=%41"));
    EXPECT_EQ(r.get_url(), QStringLiteral("https://h.example/Gr%C3%BC%C3%9Fe?q=a b&x=%41")); // only UTF-8 sequences
    EXPECT_EQ(r.get_normalized_url(), QStringLiteral("https___h_example_Gr_C3_BC_C3_9Fe"));
    r.set_normalized_url(QStringLiteral("named"));
    EXPECT_EQ(r.get_normalized_url(), QStringLiteral("named"));
}

TEST(http_request, joined_body_parameters)
{
    struct
    {
        std::vector<std::pair<QString, QString>> parameters;
        QString joined;
    } cases[] = {
        {{}, QString()},
        {{{"only", ""}}, "only"},
        {{{"only", "1"}}, "only=1"},
        {{{"b", ""}, {"a", ""}}, "a=&b="},
        {{{"a", "1"}, {"b", ""}}, "a=1&b="},
    };
    for (const auto& c : cases) {
        core::http_request_simple r(QStringLiteral("ua"), 45);
        for (const auto& [name, value] : c.parameters)
            r.set_post_parameter(name, value);
        EXPECT_EQ(r.get_post_parameters(), c.joined) << c.joined.toStdString();
    }
}

TEST(http_request, header_values)
{
    const auto h = headers("HTTP/1.1 302 Found\r\nContent-Encoding: gzip\r\nX-A:nospace\r\nLocation: /next\r\n\r\n"
                           "HTTP/1.1 200 OK\r\nContent-Encoding: zstd\r\n\r\n");
    EXPECT_EQ(core::tools::get_header_value(h, "content-encoding"), "gzip"); // the first response wins
    EXPECT_EQ(core::tools::get_header_value(h, "x-a"), ""); // no blank after the colon
    EXPECT_EQ(core::tools::get_header_value(h, "location"), "/next");
    EXPECT_EQ(core::tools::get_header_value(h, ""), "");
    EXPECT_EQ(core::tools::get_header_value(headers(""), "location"), "");
    EXPECT_EQ(core::tools::get_header_value(headers("Tail: end"), "tail"), "end"); // no line end
    EXPECT_EQ(h->available(), int64_t(std::string("HTTP/1.1 302 Found\r\nContent-Encoding: gzip\r\nX-A:nospace\r\nLocation: /next\r\n\r\n"
                                                  "HTTP/1.1 200 OK\r\nContent-Encoding: zstd\r\n\r\n").size())); // read again from the start
}
