// The requests of the sign-in by phone code against a scripted server: the address each one
// asks, what each reply gives, and how refusals map to the engine's codes.

#include <QDateTime>

#include "core/tests/wim_request_support.h"
#include "core/wim/packets/phone_login.h"

using namespace core::wim;

namespace
{
    std::string reply(int status, const std::string& data = std::string())
    {
        return R"({"response":{"statusCode":)" + std::to_string(status) + (data.empty() ? "" : R"(,"data":)" + data) + "}}";
    }

    core::phone_info typed_code()
    {
        core::phone_info info;
        info.phone_ = QStringLiteral("15550100001");
        info.trans_id_ = QStringLiteral("T1");
        info.sms_code_ = QStringLiteral("123456");
        return info;
    }

    class im_phone_login_test : public wim_testing::canned_fixture
    {
    };
}

TEST_F(im_phone_login_test, addresses_of_the_three_steps)
{
    answer(reply(200, R"({"msisdn":"79991234567"})"));
    auto normalize = std::make_shared<normalize_phone>(wim_testing::session_params(), QStringLiteral("+7"), QStringLiteral("9991234567"));
    ASSERT_EQ(normalize->execute(), 0);
    EXPECT_EQ(normalize->get_normalized_phone(), QStringLiteral("79991234567"));
    const std::string first = last().target;
    EXPECT_NE(first.find("/smsreg/normalizePhoneNumber.php?countryCode=%2B7&phoneNumber=9991234567&k="), std::string::npos) << first;

    answer(reply(200, R"({"trans_id":"T1","code_length":6})"));
    ASSERT_EQ(std::make_shared<validate_phone>(wim_testing::session_params(), QStringLiteral("79991234567"), QStringLiteral("en"))->execute(), 0);
    EXPECT_NE(last().target.find("/smsreg/requestPhoneValidation.php?locale=en&msisdn=79991234567&smsFormatType=human&k="), std::string::npos);

    answer(reply(200, R"({"phone_verified":true,"hostTime":1700000000,"token":{"a":"A","expiresIn":60}})"));
    ASSERT_EQ(std::make_shared<phone_login>(wim_testing::session_params(), typed_code())->execute(), 0);
    const std::string login = last().target;
    EXPECT_NE(login.find("/smsreg/loginWithPhoneNumber.php?&msisdn=15550100001&trans_id=T1&k="), std::string::npos) << login;
    EXPECT_NE(login.find("&f=json&sms_code=123456&create_account=1"), std::string::npos) << login;
    // The code is masked in the log.
    EXPECT_FALSE(logs_.contains(QStringLiteral("sms_code=123456")));
}

TEST_F(im_phone_login_test, replies_and_refusals)
{
    answer(reply(200, R"({"trans_id":"T","existing":1,"code_length":4,"ivr_url":"https://c/x?a=1&amp;b=2&amp;c=3","checks":"ok"})"));
    auto validate = std::make_shared<validate_phone>(wim_testing::session_params(), QStringLiteral("1"), QStringLiteral("en"));
    ASSERT_EQ(validate->execute(), 0);
    EXPECT_TRUE(validate->is_existing());
    EXPECT_EQ(validate->get_code_length(), 4);
    EXPECT_EQ(validate->get_ivr_url(), QStringLiteral("https://c/x?a=1&b=2&c=3"));
    EXPECT_EQ(validate->get_checks(), QStringLiteral("ok"));
    for (const char* existing : { R"(0)", R"(false)", R"("yes")" })
    {
        answer(reply(200, std::string(R"({"trans_id":"T","existing":)") + existing + "}"));
        auto other = std::make_shared<validate_phone>(wim_testing::session_params(), QStringLiteral("1"), QStringLiteral("en"));
        ASSERT_EQ(other->execute(), 0);
        EXPECT_FALSE(other->is_existing()) << existing;
    }

    // The server's clock 100 s behind ours: an offset of 100.
    const auto host_time = std::to_string(QDateTime::currentSecsSinceEpoch() - 100);
    answer(reply(200, R"({"phone_verified":true,"hostTime":)" + host_time + R"(,"token":{"a":"A","expiresIn":60}})"));
    auto login = std::make_shared<phone_login>(wim_testing::session_params(), typed_code());
    ASSERT_EQ(login->execute(), 0);
    EXPECT_EQ(login->get_a_token(), QStringLiteral("A"));
    EXPECT_EQ(login->get_expires_in(), 60u);
    EXPECT_NEAR(static_cast<double>(login->get_time_offset()), 100.0, 2.0);

    enum kind { normalize, validation, sign_in };
    const auto make = [](kind k) -> std::shared_ptr<wim_packet> {
        switch (k)
        {
            case normalize: return std::make_shared<normalize_phone>(wim_testing::session_params(), QStringLiteral("+1"), QStringLiteral("5"));
            case validation: return std::make_shared<validate_phone>(wim_testing::session_params(), QStringLiteral("1"), QStringLiteral("en"));
            default: return std::make_shared<phone_login>(wim_testing::session_params(), typed_code());
        }
    };
    struct
    {
        kind k;
        std::string body;
        int http_status;
        int32_t expected;
    } cases[] = {
        { normalize, reply(200, R"({})"), 200, wpie_http_parse_response },
        { normalize, "", 465, wpie_phone_number_rejected },
        { normalize, "", 462, wpie_phone_number_rejected },
        { normalize, "", 470, wpie_client_http_error },
        { validation, reply(200, R"({"code_length":6})"), 200, wpie_http_parse_response },
        { validation, reply(465), 200, wpie_error_too_fast_sending },
        { validation, reply(471), 200, wpie_phone_validation_status_471 },
        { validation, reply(400), 200, wpie_phone_validation_refused },
        { validation, "", 465, wpie_client_http_error },
        { sign_in, reply(200, R"({"phone_verified":false})"), 200, wpie_phone_not_verified },
        { sign_in, reply(200, R"({"phone_verified":"yes"})"), 200, wpie_http_parse_response },
        { sign_in, reply(200, R"({"phone_verified":true,"hostTime":1})"), 200, wpie_http_parse_response },
        { sign_in, reply(500), 200, wpie_phone_not_verified },
        { sign_in, "", 463, wpie_wrong_login },
        { sign_in, "", 469, wpie_wrong_login },
        { sign_in, "", 465, wpie_client_http_error },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.k) + " " + c.body + " " + std::to_string(c.http_status));
        answer(c.body, c.http_status);
        EXPECT_EQ(make(c.k)->execute(), c.expected);
    }
}
