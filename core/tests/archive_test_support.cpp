#include "archive_test_support.h"

#include <gtest/gtest.h>

#include "libkappel/src/kappel.h"

namespace core::testing::archive
{
    void set_remote_config(const std::string& config_json)
    {
        kappellib::reset(false);
        kappellib::kappel_config config("https://kappel.invalid/config", "tests", 2);
        const std::string cached = R"({"config_v":1,"cond_s":"tests","config":)" + config_json + "}";
        config.set_load_helper([cached](const std::wstring&) { return cached; });
        config.set_save_helper([](const std::wstring&, const std::string&) { return true; });
        kappellib::init(config, L"kappel.stg");
    }

    rapidjson::Document parse_json(const char* text)
    {
        rapidjson::Document doc;
        doc.Parse(text);
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }

    core::archive::history_message_sptr chained_message(int64_t id, int64_t prev)
    {
        auto m = std::make_shared<core::archive::history_message>();
        m->msgid = id;
        m->prev_msgid = prev;
        m->text = QStringLiteral("m%1").arg(id);
        return m;
    }

    std::string hex(std::string_view bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes)
        {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }
}
