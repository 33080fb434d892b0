#include "gui/controls/web/web_page_reload_helper.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

namespace
{
    using namespace std::chrono_literals;

    // A helper on a hand-driven clock that records what each request answered.
    class ReloadHelperTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            helper_.setClock([this] { return now_; });
            QObject::connect(&helper_, &WebPageReloadHelper::reloadRequested, [this] { answers_ << QStringLiteral("reload"); });
            QObject::connect(&helper_, &WebPageReloadHelper::reloadCountExceeded, [this] { answers_ << QStringLiteral("exceeded"); });
        }

        QString request()
        {
            answers_.clear();
            helper_.requestReload();
            return answers_.join(u',');
        }

        std::chrono::milliseconds now_ = 1000s;
        WebPageReloadHelper helper_;
        QStringList answers_;
    };
}

TEST_F(ReloadHelperTest, NoReloadsAllowedWhenTheLimitIsZero)
{
    helper_.setReloadInterval(60000);
    EXPECT_EQ(request(), QStringLiteral("exceeded"));
    EXPECT_EQ(request(), QStringLiteral("exceeded"));
}

TEST_F(ReloadHelperTest, LimitHoldsWithinTheWindowAndResetsAfterIt)
{
    helper_.setMaxReloads(3);
    helper_.setReloadInterval(60000);
    EXPECT_EQ(request(), QStringLiteral("reload"));
    now_ += 20s;
    EXPECT_EQ(request(), QStringLiteral("reload"));
    EXPECT_EQ(request(), QStringLiteral("reload"));
    now_ += 39999ms;
    EXPECT_EQ(request(), QStringLiteral("exceeded"));
    // The window opened at the first request ends a minute later.
    now_ += 1ms;
    EXPECT_EQ(request(), QStringLiteral("reload"));
    EXPECT_EQ(request(), QStringLiteral("reload"));
}

TEST_F(ReloadHelperTest, StopClosesTheWindow)
{
    helper_.setMaxReloads(1);
    helper_.setReloadInterval(60000);
    EXPECT_EQ(request(), QStringLiteral("reload"));
    EXPECT_EQ(request(), QStringLiteral("exceeded"));
    helper_.stop();
    EXPECT_EQ(request(), QStringLiteral("reload"));
}

TEST_F(ReloadHelperTest, ChangingTheIntervalMovesTheEndOfTheOpenWindow)
{
    helper_.setMaxReloads(1);
    helper_.setReloadInterval(60000);
    EXPECT_EQ(request(), QStringLiteral("reload"));
    now_ += 30s;

    // Longer: the window now ends two minutes after its start.
    helper_.setReloadInterval(120000);
    now_ += 60s;
    EXPECT_EQ(request(), QStringLiteral("exceeded"));
    EXPECT_TRUE(helper_.isWindowOpen());

    // Shorter than what has already passed: the window closes and the next request opens a new one.
    helper_.setReloadInterval(60000);
    EXPECT_FALSE(helper_.isWindowOpen());
    EXPECT_EQ(request(), QStringLiteral("reload"));
    EXPECT_EQ(request(), QStringLiteral("exceeded"));
}
