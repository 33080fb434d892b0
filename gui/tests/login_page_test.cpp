// The login page's password path against a fake core: the two steps, what each request
// carries, the core's answers, and the main window's switch between its pages.
#include "gui/tests/dispatcher_fixture.h"

#include "gui/main_window/login_page.h"
#include "gui/main_window/main_window.h"
#include "gui/data/my_info.h"

#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace
{
    struct SentLogin
    {
        int64_t seq = 0;
        QString login;
        QString password;
        bool hasTokenType = false;
        int tokenType = 0;
        bool notLog = false;
        bool saveAuthData = false;
    };

    class LoginPageTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            page_ = std::make_unique<Ui::LoginPage>();
            page_->resize(600, 500);
            page_->show();
        }

        void TearDown() override
        {
            page_.reset();
            DispatcherFixture::TearDown();
        }

        template <typename T>
        T* child(const char* name) const
        {
            return page_->findChild<T*>(QLatin1String(name));
        }

        QLineEdit* uin() const { return child<QLineEdit>("uinInput"); }
        QLineEdit* password() const { return child<QLineEdit>("passwordInput"); }
        QPushButton* next() const { return child<QPushButton>("nextButton"); }
        QLabel* error() const { return child<QLabel>("errorLabel"); }

        SentLogin lastLogin() const
        {
            const auto posts = core_->postsNamed("login_by_password");
            if (posts.isEmpty())
                return {};
            const auto& post = posts.back();
            core::coll_helper h(post.collection, false);
            SentLogin sent;
            sent.seq = post.seq;
            sent.login = QString::fromStdString(std::string(h.get_value_as_string("login")));
            sent.password = QString::fromStdString(std::string(h.get_value_as_string("password")));
            sent.hasTokenType = h.is_value_exist("token_type");
            sent.tokenType = h.get_value_as_int("token_type");
            sent.notLog = h.get_value_as_bool("not_log");
            sent.saveAuthData = h.get_value_as_bool("save_auth_data");
            return sent;
        }

        int loginsSent() const { return int(core_->postsNamed("login_by_password").size()); }

        void answer(int64_t seq, bool ok, int error = 0)
        {
            send("login_result", seq, [&](core::coll_helper& h) {
                h.set_value_as_bool("result", ok);
                if (!ok)
                    h.set_value_as_int("error", error);
            });
            deliver();
        }

        // Runs `act` on the next modal dialog once it is open (the page's dialogs are modal).
        static void onModal(std::function<void(QWidget*)> act)
        {
            QTimer::singleShot(0, [act]() {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal)
                    return onModal(act);
                act(modal);
            });
        }

        std::unique_ptr<Ui::LoginPage> page_;
    };
}

TEST_F(LoginPageTest, SignsInInTwoStepsWithTheRequestsOfEachStep)
{
    QSignalSpy loggedIn(page_.get(), &Ui::LoginPage::loggedIn);
    EXPECT_FALSE(next()->isEnabled()) << "no login typed yet";
    QTest::keyClicks(uin(), QStringLiteral("  Alice@Tessary.TEST#127.0.0.1:4443 "));
    ASSERT_TRUE(next()->isEnabled()) << "the e-mail step needs only the login";
    next()->click();

    const SentLogin email = lastLogin();
    EXPECT_EQ(email.login, QStringLiteral("alice@tessary.test#127.0.0.1:4443")) << "trimmed and in lower case";
    EXPECT_EQ(email.password, QString());
    EXPECT_TRUE(email.hasTokenType);
    EXPECT_EQ(email.tokenType, 1);
    EXPECT_TRUE(email.notLog);
    EXPECT_TRUE(email.saveAuthData) << "keep me signed in is on by default";
    EXPECT_FALSE(next()->isEnabled()) << "waits while the server configuration loads";

    answer(email.seq, true);
    EXPECT_EQ(page_->loginType(), 1);
    EXPECT_TRUE(password()->isVisible());
    EXPECT_FALSE(uin()->isVisible());
    EXPECT_FALSE(next()->isEnabled()) << "the password step needs a password";

    QTest::keyClicks(password(), QStringLiteral("alice demo"));
    EXPECT_EQ(password()->text(), QStringLiteral("alicedemo")) << "spaces are dropped as they are typed";
    next()->click();
    const SentLogin secret = lastLogin();
    EXPECT_GT(secret.seq, email.seq);
    EXPECT_EQ(secret.password, QStringLiteral("alicedemo"));
    EXPECT_FALSE(secret.hasTokenType) << "only the e-mail step asks for a one-time code";

    answer(secret.seq, true);
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(page_->loginType(), 0) << "the form is reset behind the application page";
    EXPECT_EQ(page_->enteredLogin(), QStringLiteral("alice@tessary.test"));
}

TEST_F(LoginPageTest, FailuresStayInTheirStepAndForeignAnswersAreIgnored)
{
    QSignalSpy loggedIn(page_.get(), &Ui::LoginPage::loggedIn);
    QTest::keyClicks(uin(), QStringLiteral("nobody@tessary.test"));
    next()->click();
    const int64_t first = lastLogin().seq;
    answer(first, false, 3);
    EXPECT_EQ(page_->loginType(), 0);
    EXPECT_TRUE(error()->isVisible());
    EXPECT_EQ(error()->text(), QStringLiteral("Wrong Email"));

    QTest::keyClicks(uin(), QStringLiteral("x"));
    EXPECT_FALSE(error()->isVisible()) << "an edit hides the error";
    next()->click();
    const int64_t second = lastLogin().seq;
    answer(first, true);
    EXPECT_EQ(page_->loginType(), 0) << "an answer to an earlier request changes nothing";
    answer(second, true);
    ASSERT_EQ(page_->loginType(), 1);

    QTest::keyClicks(password(), QStringLiteral("wrong"));
    next()->click();
    answer(lastLogin().seq, false, 9);
    EXPECT_EQ(page_->loginType(), 1) << "a failed password step stays in the password step";
    EXPECT_EQ(error()->text(), QStringLiteral("Invalid login or password"));
    EXPECT_TRUE(password()->text().isEmpty());
    EXPECT_EQ(loggedIn.count(), 0);

    child<QPushButton>("changePageButton")->click();
    EXPECT_EQ(page_->loginType(), 0) << "back to the e-mail step";
}

TEST_F(LoginPageTest, MissingServerConfigurationAsksForTheHostAndSignsInAgain)
{
    QTest::keyClicks(uin(), QStringLiteral("alice@tessary.test#old.host"));
    next()->click();
    const int sent = loginsSent();

    onModal([](QWidget* dialog) {
        ASSERT_EQ(dialog->objectName(), QStringLiteral("hostnameDialog"));
        dialog->findChild<QLineEdit*>(QStringLiteral("hostnameInput"))->setText(QStringLiteral(" 127.0.0.1:4443 "));
        static_cast<QDialog*>(dialog)->accept();
    });
    send("external_url_config/error", 0, [](core::coll_helper& h) { h.set_value_as_int("error", 1); });
    deliver();
    ASSERT_EQ(loginsSent(), sent + 1);
    EXPECT_EQ(lastLogin().login, QStringLiteral("alice@tessary.test#127.0.0.1:4443"));
    EXPECT_EQ(lastLogin().tokenType, 1);

    // A cancelled question sends nothing; other errors are told and give the button back.
    onModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    send("external_url_config/error", 0, [](core::coll_helper& h) { h.set_value_as_int("error", 2); });
    deliver();
    EXPECT_EQ(loginsSent(), sent + 1);

    QString told;
    onModal([&told](QWidget* dialog) {
        told = static_cast<QMessageBox*>(dialog)->text();
        static_cast<QDialog*>(dialog)->accept();
    });
    send("external_url_config/error", 0, [](core::coll_helper& h) { h.set_value_as_int("error", 6); });
    deliver();
    EXPECT_EQ(told, QStringLiteral("Invalid server configuration format. Contact system administrator"));
    EXPECT_TRUE(next()->isEnabled());
}

TEST_F(LoginPageTest, MainWindowShowsTheLoginPageUntilSignedInAndSaysWho)
{
    page_.reset();
    Ui::MyInfo()->setAimId(QString());
    Ui::MainWindow window(false, false, QString());
    EXPECT_TRUE(window.isLoginPageShown());

    auto* page = window.loginPage();
    QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("uinInput")), QStringLiteral("alice@tessary.test#127.0.0.1:1"));
    Q_EMIT page->loggedIn();
    EXPECT_FALSE(window.isLoginPageShown());
    EXPECT_EQ(window.signedInText(), QStringLiteral("Signed in as alice@tessary.test"));

    send("session_started", 0, [](core::coll_helper& h) { h.set_value_as_string("aimId", "alice@tessary.test"); });
    deliver();
    EXPECT_EQ(window.signedInText(), QStringLiteral("Signed in as alice@tessary.test"));

    send("need_login", 0, [](core::coll_helper& h) { h.set_value_as_bool("is_auth_error", true); });
    deliver();
    EXPECT_TRUE(window.isLoginPageShown());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("errorLabel"))->text(), QStringLiteral("Error occurred, try again later"));

    Ui::MainWindow resumed(true, false, QStringLiteral("bob@tessary.test"));
    EXPECT_FALSE(resumed.isLoginPageShown()) << "a stored login opens the application page";
}
