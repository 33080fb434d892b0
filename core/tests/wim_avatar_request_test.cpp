// The avatar request against a canned server: its address, the condition on the held picture's
// time, and what each answer leaves as the picture.

#include <QDateTime>
#include <QLocale>

#include "core/tests/wim_request_support.h"
#include "core/tools/binary_stream.h"
#include "core/wim/packets/request_avatar.h"

using core::wim::request_avatar;

namespace
{
    class wim_avatar_request_test : public wim_testing::canned_fixture
    {
    protected:
        std::shared_ptr<request_avatar> run(const QString& contact, int64_t modified_time, int32_t expected,
                                            core::wim::wim_packet_params params = wim_testing::session_params())
        {
            auto request = std::make_shared<request_avatar>(std::move(params), contact, QStringLiteral("256"), modified_time);
            EXPECT_EQ(request->execute(), expected) << contact.toStdString();
            return request;
        }

        static QByteArray bytes(const std::shared_ptr<core::tools::binary_stream>& data)
        {
            return data && data->available() > 0 ? QByteArray(data->read_available(), data->available()) : QByteArray();
        }
    };
}

TEST_F(wim_avatar_request_test, address_carries_the_session_the_encoded_target_and_the_size_name)
{
    answer("\xFF\xD8 picture");
    const auto request = run(QStringLiteral("chat id|x@y/z"), 0, 0);
    EXPECT_EQ(last().method, "GET");
    // "/api/v<version>" and then the avatar service's path and query, in this order.
    const std::string target = last().target;
    EXPECT_TRUE(target.starts_with("/api/v")) << target;
    EXPECT_TRUE(target.ends_with("/files/avatar/get?aimsid=001.1234.5678%3Auser%40tessary.test&targetSn=chat%20id%7Cx%40y%2Fz&size=256"))
        << target;
    EXPECT_FALSE(last().has_header("if-modified-since")) << "no picture held: no condition";
    EXPECT_EQ(bytes(request->get_data()), QByteArray("\xFF\xD8 picture"));
}

TEST_F(wim_avatar_request_test, a_held_picture_makes_the_request_conditional_on_its_server_time)
{
    auto params = wim_testing::session_params();
    params.time_offset = 100;
    const int64_t held = 1'700'000'000;
    answer(std::string(), 304);
    const auto request = run(QStringLiteral("bob@tessary.test"), held, core::wim::wpie_http_error, params);
    const QString expected = QLocale::c().toString(QDateTime::fromSecsSinceEpoch(held - 100, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    EXPECT_EQ(last().header("if-modified-since"), expected.toStdString());
    EXPECT_TRUE(bytes(request->get_data()).isEmpty());
}

TEST_F(wim_avatar_request_test, answers_and_their_codes)
{
    const struct
    {
        int http;
        int32_t code;
    } cases[] = {
        { 200, 0 }, // an empty body is an empty picture, not a failure
        { 404, core::wim::wpie_client_http_error },
        { 503, core::wim::wpie_server_error },
    };
    for (const auto& c : cases)
    {
        answer(std::string(), c.http);
        const auto request = run(QStringLiteral("bob@tessary.test"), 0, c.code);
        EXPECT_TRUE(bytes(request->get_data()).isEmpty()) << c.http;
    }

    // An empty target is refused before anything is sent.
    const size_t sent = server_->requests().size();
    run(QString(), 0, core::wim::wpie_client_http_error);
    EXPECT_EQ(server_->requests().size(), sent);
}
