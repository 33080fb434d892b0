// Masking of logged texts: what each kind of marker hides and what it leaves.

#include "core/masking/log_replace_functor.h"
#include "core/tools/binary_stream.h"

#include <gtest/gtest.h>

namespace
{
    struct masking_case
    {
        const char* name;
        std::function<void(core::log_replace_functor&)> setup;
        std::string input;
        std::string expected;
    };

    class log_masking : public ::testing::TestWithParam<masking_case>
    {
    };

    std::string run(const core::log_replace_functor& f, const std::string& text)
    {
        core::tools::binary_stream stream;
        stream.write(text);
        f(stream);
        return std::string(stream.read_available() ? stream.read_available() : "", size_t(stream.available()));
    }
}

TEST_P(log_masking, masks_as_expected)
{
    core::log_replace_functor f;
    GetParam().setup(f);
    EXPECT_EQ(run(f, GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    markers, log_masking,
    ::testing::Values(
        masking_case{"session_id_keeps_first_parts_and_colon_tail",
                     [](auto& f) { f.add_marker("aimsid", core::aimsid_range_evaluator{}); },
                     "GET /x?aimsid=011.0123456789.2074629182:754268512&r=1",
                     "GET /x?aimsid=011.0123456789.****:754268512&r=1"},
        masking_case{"short_session_part_keeps_its_length",
                     [](auto& f) { f.add_marker("aimsid", core::aimsid_range_evaluator{}); },
                     "aimsid=a.b.cde:1", "aimsid=a.b.***:1"},
        masking_case{"query_value_up_to_ampersand",
                     [](auto& f) { f.add_marker("password"); },
                     "login=me&password=s3cr3t&x=1", "login=me&password=******&x=1"},
        masking_case{"json_string_with_escaped_quotes_collapses",
                     [](auto& f) { f.add_message_markers(); },
                     R"({"text":"a \"b\" c","n":1})", R"({"text":"*","n":1})"},
        masking_case{"json_string_with_blank_after_colon",
                     [](auto& f) { f.add_json_marker("token"); },
                     R"({"token": "abc.def"})", R"({"token": "*"})"},
        masking_case{"json_array_hides_only_its_strings",
                     [](auto& f) { f.add_message_markers(); },
                     R"({"snippets":["x","y"],"k":"v"})", R"({"snippets":["*","*"],"k":"v"})"},
        masking_case{"empty_json_array_is_left_alone",
                     [](auto& f) { f.add_message_markers(); },
                     R"({"snippets":[],"k":"v"})", R"({"snippets":[],"k":"v"})"},
        masking_case{"value_with_evaluator_is_not_walked",
                     [](auto& f) { f.add_message_markers(); },
                     R"({"original_url":"https://h/p/file.png","n":1})", R"({"original_url":"https://h/p/********","n":1})"},
        masking_case{"percent_encoded_json_string",
                     [](auto& f) { f.add_json_marker("text"); },
                     "body=%7B%22text%22%3A%22hello%22%7D", "body=%7B%22text%22%3A%22*****%22%7D"},
        masking_case{"percent_encoded_json_string_with_escaped_quote",
                     [](auto& f) { f.add_json_marker("text"); },
                     "%22text%22%3A%22a%5C%22b%22,x", "%22text%22%3A%22********%22,x"},
        masking_case{"percent_encoded_array_is_hidden_past_its_end",
                     [](auto& f) { f.add_json_array_marker("ids"); },
                     "%22ids%22%3A%5B%22a%22%5D&x=1", "%22ids%22%3A%5B************=1"},
        masking_case{"marker_at_the_very_end_is_not_taken",
                     [](auto& f) { f.add_marker("aimsid"); },
                     "x=1&aimsid=", "x=1&aimsid="},
        masking_case{"long_hidden_runs_beside_dots_are_shortened",
                     [](auto& f) { f.add_marker("token", core::jwt_payload_and_signature_range_evaluator{}); },
                     "token=aaaa.bbbbbbbbbbbb.cccccccccccc", "token=aaaa.bbbbb****.****ccccc"},
        masking_case{"client_app_key_inside_a_string_value",
                     [](auto& f) { f.add_marker("params", core::ulocalls_internal_params_range_evaluator{}); },
                     R"(params={\"clientAppKey\":\"secret\",\"n\":1}&x)", R"(params={\"clientAppKey\":\"******\",\"n\":1}&x)"},
        masking_case{"qr_token_keeps_prefix_and_last_three",
                     [](auto& f) { f.add_marker("token", core::qrcode_token_range_evaluator{}); },
                     "token=QR_abcdefgh&x=1", "token=QR_*****fgh&x=1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(log_masking_stream, empty_stream_and_empty_functor)
{
    core::log_replace_functor f;
    EXPECT_TRUE(f.empty());
    f.add_marker("");
    f.add_raw_marker("");
    EXPECT_TRUE(f.empty());
    f.add_marker("a");
    EXPECT_FALSE(f.empty());

    core::tools::binary_stream empty;
    f(empty);
    EXPECT_EQ(empty.available(), 0);

    // Only the unread bytes are rewritten, and the result is read from the start.
    core::tools::binary_stream stream;
    stream.write(std::string("skip;a=xyz"));
    stream.read(5);
    f(stream);
    EXPECT_EQ(std::string(stream.read_available(), size_t(stream.available())), "a=***");
}

TEST(log_masking_evaluators, ranges)
{
    using ranges = std::vector<core::log_range>;
    EXPECT_EQ(core::aimsid_range_evaluator{}("a.b"), (ranges{{0, 0}}));
    EXPECT_EQ(core::aimsid_range_evaluator{}("a.b.c"), (ranges{{4, 0}})); // no terminator: nothing
    EXPECT_EQ(core::aimsid_single_range_evaluator{}("ab.cd.efg%3A1"), (std::pair<uint64_t, uint64_t>{6, 8}));

    // header.payload.signature: the second half of the payload, the first half of the signature
    EXPECT_EQ(core::jwt_payload_and_signature_range_evaluator{}("aaaa.bbbbbbbb.cccccccc&x"), (ranges{{8, 12}, {14, 18}}));
    EXPECT_EQ(core::jwt_signature_range_evaluator{}("aaaa.bbbbbbbb.cccccccc"), (ranges{{14, 18}}));
    EXPECT_EQ(core::jwt_payload_and_signature_range_evaluator{}("no-dots"), (ranges{{0, 0}}));
    EXPECT_EQ(core::jwt_signature_range_evaluator{}("a.b."), (ranges{{0, 0}}));

    EXPECT_EQ(core::tail_from_last_range_evaluator{'/'}("a/b/cd\" x"), (ranges{{4, 5}}));
    EXPECT_EQ(core::tail_from_last_range_evaluator{'/'}("abc"), (ranges{{0, 2}}));

    EXPECT_EQ(core::poll_responses_ranges_evaluator{}("%5B%22ab%22%2C%22c%5C%22d%22%5D%22z%22"), (ranges{{6, 7}, {17, 24}}));
    EXPECT_EQ(core::poll_responses_ranges_evaluator{}("%22open"), (ranges{{3, 0}}));

    EXPECT_EQ(core::speechtotext_fileid_range_evaluator{}("abc?x=1"), (ranges{{0, 2}}));
    EXPECT_EQ(core::speechtotext_fileid_range_evaluator{}("abc"), (ranges{{0, 2}}));
    EXPECT_TRUE(core::speechtotext_fileid_range_evaluator{}("?x").empty());
    EXPECT_TRUE(core::speechtotext_fileid_range_evaluator{}("").empty());

    EXPECT_EQ(core::qrcode_token_range_evaluator{}("QR_abcd"), (ranges{{0, 0}})); // too short to hide
    EXPECT_EQ(core::qrcode_token_range_evaluator{}("xx"), (ranges{{0, 0}}));
    EXPECT_EQ(core::ulocalls_internal_params_range_evaluator{}("short"), (ranges{{0, 0}}));
}
