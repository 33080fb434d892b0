#include "compat/ucl/ucl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Parsed {
    ucl_object_t* root = nullptr;
    std::string error;
    ~Parsed() { ucl_object_unref(root); }
};

void parse(const std::string& text, Parsed& out) {
    ucl_parser* p = ucl_parser_new(0);
    if (ucl_parser_add_chunk_full(p, reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0,
                                  UCL_DUPLICATE_APPEND, UCL_PARSE_UCL))
        out.root = ucl_parser_get_object(p);
    else
        out.error = ucl_parser_get_error(p);
    ucl_parser_free(p);
}

std::string emit(const ucl_object_t* obj, ucl_emitter_t type) {
    unsigned char* text = ucl_object_emit(obj, type);
    std::string s(reinterpret_cast<char*>(text));
    std::free(text);
    return s;
}

}  // namespace

TEST(UclParser, AcceptsTheRelaxedSyntaxAndJson) {
    const char* texts[] = {
        R"({"a": 1, "b": "x", "c": [1.5, true], "d": {"e": null}})",
        "a = 1; b = \"x\"\nc [1.5, yes]\nd { e = null }",
        "# comment\na 1 /* block /* nested */ */\nb: 'x'\nc = [1.5, on,]\nd {\n e null\n}\n",
    };
    for (const char* text : texts) {
        Parsed p;
        parse(text, p);
        ASSERT_TRUE(p.root) << text << ": " << p.error;
        EXPECT_EQ(emit(p.root, UCL_EMIT_JSON_COMPACT), R"({"a":1,"b":"x","c":[1.500000,true],"d":{"e":null}})")
            << text;
    }
}

TEST(UclParser, NumbersStringsAndSuffixes) {
    Parsed p;
    parse("i = -42; f = 1e-7; h = 0x10; k = 2k; t = 10ms; s = \"a\\n\\u00e9\"; w = hello; q = \"16000\"", p);
    ASSERT_TRUE(p.root) << p.error;
    auto type = [&](const char* k) { return ucl_object_type(ucl_object_lookup(p.root, k)); };
    EXPECT_EQ(type("i"), UCL_INT);
    EXPECT_EQ(type("f"), UCL_FLOAT);
    EXPECT_EQ(type("t"), UCL_TIME);
    EXPECT_EQ(type("w"), UCL_STRING);
    EXPECT_EQ(type("q"), UCL_STRING);
    int64_t iv = 0;
    ASSERT_TRUE(ucl_object_toint_safe(ucl_object_lookup(p.root, "h"), &iv));
    EXPECT_EQ(iv, 16);
    ASSERT_TRUE(ucl_object_toint_safe(ucl_object_lookup(p.root, "k"), &iv));
    EXPECT_EQ(iv, 2000);
    double dv = 0;
    ASSERT_TRUE(ucl_object_todouble_safe(ucl_object_lookup(p.root, "t"), &dv));
    EXPECT_DOUBLE_EQ(dv, 0.01);
    const char* sv = nullptr;
    ASSERT_TRUE(ucl_object_tostring_safe(ucl_object_lookup(p.root, "s"), &sv));
    EXPECT_EQ(std::string(sv), "a\n\xc3\xa9");
}

TEST(UclParser, RepeatedKeysChainAndIterateInOrder) {
    Parsed p;
    parse("x = 1; y = 0; x = 2; x = 3", p);
    ASSERT_TRUE(p.root);
    const ucl_object_t* x = ucl_object_lookup(p.root, "x");
    int64_t first = 0;
    ucl_object_toint_safe(x, &first);
    EXPECT_EQ(first, 1);
    std::vector<int64_t> all;
    ucl_object_iter_t it = ucl_object_iterate_new(x);
    while (const ucl_object_t* e = ucl_object_iterate_safe(it, true)) {
        int64_t v = 0;
        ucl_object_toint_safe(e, &v);
        all.push_back(v);
    }
    ucl_object_iterate_free(it);
    EXPECT_EQ(all, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(emit(p.root, UCL_EMIT_JSON_COMPACT), R"({"x":[1,2,3],"y":0})");
}

TEST(UclParser, RejectsMalformedTextWithAPositionedMessage) {
    const char* bad[] = {"{", "a = [1, 2", "a = \"unterminated", "{} x", "a = {b = 1", "a = \"\\q\"", "= 1",
                         ".include \"x\"", "a = 1 b"};
    for (const char* text : bad) {
        Parsed p;
        parse(text, p);
        EXPECT_EQ(p.root, nullptr) << text;
        EXPECT_NE(p.error.find("line: "), std::string::npos) << text << " -> " << p.error;
    }
    std::string deep(1000, '[');
    Parsed p;
    parse("a = " + deep, p);
    EXPECT_NE(p.error.find("nesting too deep"), std::string::npos);
}

TEST(UclEmitter, EveryTextFormatParsesBackToTheSameTree) {
    Parsed p;
    parse(R"({"name": "df", "n": 3, "arr": [1, "two", {"k": false}], "obj": {"x": 0.25}})", p);
    ASSERT_TRUE(p.root);
    const std::string compact = emit(p.root, UCL_EMIT_JSON_COMPACT);
    for (ucl_emitter_t type : {UCL_EMIT_JSON, UCL_EMIT_CONFIG}) {
        Parsed again;
        parse(emit(p.root, type), again);
        ASSERT_TRUE(again.root) << type << ": " << again.error;
        EXPECT_EQ(emit(again.root, UCL_EMIT_JSON_COMPACT), compact) << type;
    }
    EXPECT_NE(emit(p.root, UCL_EMIT_YAML).find("\"obj\":\n    \"x\": 0.250000"), std::string::npos);
    const std::string mp = emit(p.root, UCL_EMIT_MSGPACK);
    EXPECT_EQ(static_cast<unsigned char>(mp[0]), 0x84);  // a map of four keys
}

TEST(UclObject, ReplaceAndInsertKeys) {
    ucl_object_t* root = ucl_object_typed_new(UCL_NULL);
    EXPECT_FALSE(ucl_object_replace_key(root, ucl_object_fromint(1), "a", 0, true));  // added, nothing replaced
    EXPECT_TRUE(ucl_object_replace_key(root, ucl_object_fromint(2), "a", 0, true));
    EXPECT_TRUE(ucl_object_insert_key(root, ucl_object_fromint(3), "a", 0, true));
    EXPECT_EQ(emit(root, UCL_EMIT_JSON_COMPACT), R"({"a":[2,3]})");
    ucl_object_t* scalar = ucl_object_fromint(5);
    ucl_object_t* value = ucl_object_fromint(6);
    EXPECT_FALSE(ucl_object_insert_key(scalar, value, "a", 0, true));
    ucl_object_unref(value);
    ucl_object_unref(scalar);
    ucl_object_unref(root);
}
