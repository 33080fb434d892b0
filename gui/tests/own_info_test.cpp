// The signed-in user's own info: reading "my_info", the avatar refresh, the GDPR request and the
// phone-attach popup with its repeat timer.
#include "gui/tests/dispatcher_fixture.h"

#include "common/config/configuration.h"
#include "gui/data/my_info.h"

#include <QtCore/QLocale>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace
{
    // Runs the popup by answering what the test tells it, and records each run.
    class ScriptedPresenter : public Ui::PhonePopupPresenter
    {
    public:
        explicit ScriptedPresenter(int& runs, bool finishes) : runs_(runs), finishes_(finishes) {}
        bool run(const Ui::PhoneAttachPopupInfo&) override
        {
            ++runs_;
            return finishes_;
        }
        bool isOpen() const override { return false; }
        void reject() override {}

    private:
        int& runs_;
        bool finishes_;
    };

    class OwnInfoTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            Ui::ResetMyInfo();
        }

        void TearDown() override
        {
            config::reset_external_configuration();
            QLocale::setDefault(QLocale::c());
            Ui::ResetMyInfo();
            DispatcherFixture::TearDown();
        }

        static void enable(std::vector<std::pair<config::features, bool>> features)
        {
            auto overrides = std::make_shared<config::external_configuration>();
            overrides->features = std::move(features);
            config::set_external_configuration(overrides, false);
        }

        void sendMyInfo(const QString& aimId, const QString& phone = {}, const QString& icon = {}, std::optional<bool> stillSending = {},
                        bool gdpr = false)
        {
            send("my_info", 0, [&](core::coll_helper& h)
            {
                h.set_value_as_string("aimId", aimId.toStdString());
                h.set_value_as_string("friendly", "Me Myself");
                h.set_value_as_string("attachedPhoneNumber", phone.toStdString());
                h.set_value_as_string("largeIconId", icon.toStdString());
                h.set_value_as_uint("globalFlags", 7);
                if (gdpr)
                {
                    core::ibase_ptr<core::iarray> agreements(h->create_array());
                    core::ibase_ptr<core::ivalue> value(h->create_value());
                    value->set_as_int(0);
                    agreements->push_back(value.get());
                    h.set_value_as_array("userAgreement", agreements.get());
                }
                if (stillSending)
                    h.set_value_as_bool("gdpr_agreed_but_still_sending", *stillSending);
            });
            deliver();
        }
    };
}

TEST_F(OwnInfoTest, ReadsTheCoreMessagesAndRefreshesTheAvatarOnce)
{
    QSignalSpy received(dispatcher_, &Ui::core_dispatcher::myInfo);
    sendMyInfo(QStringLiteral("me@x"), {}, QStringLiteral("icon1"));
    EXPECT_EQ(received.count(), 1);
    EXPECT_EQ(Ui::MyInfo()->aimId(), QStringLiteral("me@x"));
    EXPECT_EQ(Ui::MyInfo()->friendly(), QStringLiteral("Me Myself"));
    EXPECT_EQ(Ui::MyInfo()->globalFlags(), 7u);
    EXPECT_TRUE(Ui::MyInfo()->isEmailLogin());
    EXPECT_TRUE(Ui::isMyInfoKnown());
    ASSERT_EQ(core_->postsNamed("avatars/remove").size(), 1);
    EXPECT_EQ(core::coll_helper(core_->postsNamed("avatars/remove").front().collection, false).get_value_as_qstring("contact"), QStringLiteral("me@x"));
    sendMyInfo(QStringLiteral("me@x"), {}, QStringLiteral("icon1"));
    EXPECT_EQ(core_->postsNamed("avatars/remove").size(), 1) << "the same icon asks for nothing";

    send("time/offset", 0, [](core::coll_helper& h) { h.set_value_as_int64("time_offset", -42); });
    deliver();
    EXPECT_EQ(Ui::MyInfo()->timeOffset(), -42);

    QSignalSpy aimId(Ui::MyInfo(), &Ui::my_info::onAimId);
    Ui::MyInfo()->setAimId(Ui::MyInfo()->aimId());
    EXPECT_EQ(aimId.count(), 1) << "emitted also when unchanged";
}

TEST_F(OwnInfoTest, GdprRequestFollowsTheAgreementList)
{
    enable({{config::features::gdpr_enabled, true}});
    QSignalSpy gdpr(Ui::MyInfo(), &Ui::my_info::needGDPR);
    sendMyInfo(QStringLiteral("me@x"), {}, {}, true, true);
    EXPECT_EQ(gdpr.count(), 0) << "agreed but still sending";
    sendMyInfo(QStringLiteral("me@x"), {}, {}, false, true);
    sendMyInfo(QStringLiteral("me@x"), {}, {}, std::nullopt, true);
    EXPECT_EQ(gdpr.count(), 2) << "asked on every my_info that carries the entry";
    sendMyInfo(QStringLiteral("me@x"));
    EXPECT_EQ(gdpr.count(), 2);
}

TEST_F(OwnInfoTest, PhonePopupShowsRepeatsAndStops)
{
    enable({{config::features::phone_allowed, true}, {config::features::show_attach_phone_number_popup, true}});
    int runs = 0;
    Ui::MyInfo()->setPhonePopupPresenter(std::make_unique<ScriptedPresenter>(runs, false));

    sendMyInfo(QString());
    EXPECT_EQ(runs, 0) << "no popup without an own id";
    EXPECT_FALSE(Ui::MyInfo()->isPhonePopupPending());

    sendMyInfo(QStringLiteral("me@x"));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(Ui::MyInfo()->isPhonePopupPending());
    EXPECT_TRUE(Ui::MyInfo()->isPhonePopupTimerActive()) << "a popup closed without a number comes back later";
    EXPECT_EQ(Ui::MyInfo()->phonePopupInfo().timeoutSec, 86400);
    EXPECT_TRUE(Ui::MyInfo()->phonePopupInfo().closeButton);

    sendMyInfo(QStringLiteral("me@x"));
    EXPECT_EQ(runs, 1) << "not again while the timer runs";
    EXPECT_TRUE(Ui::MyInfo()->isPhonePopupPending());

    QSignalSpy attached(Ui::MyInfo(), &Ui::my_info::phoneAttached);
    sendMyInfo(QStringLiteral("me@x"), QStringLiteral("+100"));
    EXPECT_EQ(attached.count(), 1);
    EXPECT_FALSE(Ui::MyInfo()->phonePopupInfo().show) << "an attached phone puts the initial record back";
    EXPECT_FALSE(Ui::MyInfo()->isPhonePopupPending());
}

TEST_F(OwnInfoTest, ModalRussianPopupReturnsAtOnce)
{
    enable({{config::features::phone_allowed, true}, {config::features::show_attach_phone_number_popup, true},
            {config::features::attach_phone_number_popup_modal, true}});
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    int runs = 0;
    Ui::MyInfo()->setPhonePopupPresenter(std::make_unique<ScriptedPresenter>(runs, false));
    sendMyInfo(QStringLiteral("me@x"));
    EXPECT_EQ(Ui::MyInfo()->phonePopupInfo().timeoutSec, 0);
    EXPECT_FALSE(Ui::MyInfo()->phonePopupInfo().closeButton);
    EXPECT_GE(runs, 1);
    const int shown = runs;
    QTRY_VERIFY(runs > shown);
    Ui::MyInfo()->stopPhonePopupTimer();
}

TEST_F(OwnInfoTest, MissingKeysReadAsDefaults)
{
    send("my_info", 0, [](core::coll_helper& h) { h.set_value_as_int("aimId", 5); h.set_value_as_string("userAgreement", "0"); });
    deliver();
    EXPECT_TRUE(Ui::MyInfo()->aimId().isEmpty());
    EXPECT_TRUE(Ui::MyInfo()->userAgreement().isEmpty());
    EXPECT_EQ(Ui::MyInfo()->globalFlags(), 0u);
    sendNull("my_info", 0);
    deliver();
    EXPECT_FALSE(Ui::isMyInfoKnown());
}
