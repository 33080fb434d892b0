#include "gui/controls/toast.h"
#include "gui/tests/dispatcher_fixture.h"
#include "gui/tests/log_capture.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/controls/general_dialog.h"
#include "gui/gui_settings.h"
#include "gui/url_config.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/open_url.h"
#include "gui/utils/small_dialogs.h"
#include "gui/utils/url_command.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

// Stands in for the desktop's default handlers: records what would have been opened.
class OpenedUrls : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

namespace
{
    struct DialogAnswer
    {
        bool shown = false;
        QStringList texts;
        QString title;
    };

    // Answers the next consent dialog: ticks "Don't ask me again" when asked, then accepts or cancels.
    void answerNextDialog(DialogAnswer* answer, bool accept, bool tick = false)
    {
        auto timer = new QTimer();
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, answer, accept, tick]()
        {
            auto dialog = Ui::GeneralDialog::activeInstance();
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            answer->shown = true;
            answer->title = dialog->headerLabel() ? dialog->headerLabel()->text() : QString();
            for (auto label : dialog->findChildren<QLabel*>())
                answer->texts << label->text();
            if (tick)
            {
                auto box = dialog->findChild<QCheckBox*>();
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            }
            QTest::mouseClick(dialog->findChild<QPushButton*>(accept ? QStringLiteral("acceptButton") : QStringLiteral("left_button")), Qt::LeftButton);
        });
        timer->start();
    }

    class OpenUrlTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            dispatcher_->setMessengerShown(true);
            for (const auto scheme : {"http", "https", "file", "mailto"})
                QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened_, "open");
            window_.resize(800, 600);
            window_.show();
            Utils::InterConnector::instance().setMainWindow(&window_);
            auto settings = Ui::get_gui_settings();
            settings->setValue(QStringLiteral("show_warning_before_open_external_link"), true);
            settings->setValue(QStringLiteral("show_warning_before_exec_files"), true);
            Ui::getUrlConfig().updateUrls(QJsonObject{
                {"survey", "survey.tessary.example"},
                {"webView", "https://web.tessary.example"},
                {"templates-url", QJsonObject{
                    {"miniapp-sharing", QJsonArray{"apps.tessary.example/share"}},
                    {"tasks", QJsonArray{"tasks.tessary.example/app"}},
                    {"vuzi", QJsonArray{"mail.tessary.example"}},
                }},
            });
            core_->posts.clear();
        }

        void TearDown() override
        {
            for (const auto scheme : {"http", "https", "file", "mailto"})
                QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
            Utils::InterConnector::instance().setMainWindow(nullptr);
            Ui::getUrlConfig().clear();
            Logic::resetContactListModel();
            DispatcherFixture::TearDown();
        }

        OpenedUrls opened_;
        QWidget window_;
    };
}

TEST_F(OpenUrlTest, MentionsAndOwnLinksStayInTheClient)
{
    QSignalSpy profile(&Utils::InterConnector::instance(), &Utils::InterConnector::profileSettingsShow);
    QSignalSpy byId(&Utils::InterConnector::instance(), &Utils::InterConnector::openDialogOrProfileById);

    Utils::openUrl(QStringLiteral("@[12345]"));
    EXPECT_EQ(profile.value(0), (QVariantList{QStringLiteral("12345")}));

    Utils::openUrl(QStringLiteral("tessary://someone"));
    EXPECT_EQ(byId.size(), 1);
    EXPECT_EQ(byId[0][1], QVariant(false)) << "in-app links do not force the chat open";
    EXPECT_TRUE(opened_.urls.isEmpty());

    // Empty mention markup is an ordinary link.
    Utils::openUrl(QStringLiteral("@[]"), Utils::OpenUrlConfirm::No);
    EXPECT_EQ(profile.size(), 1);
}

TEST_F(OpenUrlTest, MiniAppsAndSurveysOpenInside)
{
    Utils::openUrl(QStringLiteral("https://apps.tessary.example/share/tasks/list/1?x=1#f"));
    auto apps = core_->postsNamed("miniapp/get");
    ASSERT_EQ(apps.size(), 1);
    core::coll_helper shared(apps[0].collection, false);
    EXPECT_EQ(shared.get_value_as_qstring("id"), QStringLiteral("tasks"));
    EXPECT_EQ(shared.get_value_as_qstring("path"), QStringLiteral("list/1"));
    EXPECT_EQ(shared.get_value_as_qstring("query"), QStringLiteral("x=1"));
    EXPECT_EQ(shared.get_value_as_qstring("fragment"), QStringLiteral("f"));

    Utils::openUrl(QStringLiteral("https://TASKS.tessary.example/app/board/7"));
    apps = core_->postsNamed("miniapp/get");
    ASSERT_EQ(apps.size(), 2);
    EXPECT_EQ(core::coll_helper(apps[1].collection, false).get_value_as_qstring("path"), QStringLiteral("/board/7"));

    LogCapture log;
    auto survey = Utils::makeSurveyCommand(QStringLiteral("https://survey.tessary.example/55/?a=1"));
    ASSERT_NE(survey, nullptr);
    ASSERT_TRUE(survey->isValid());
    EXPECT_EQ(static_cast<OpenSurveyCommand*>(survey.get())->surveyId(), QStringLiteral("55"));
    EXPECT_EQ(Utils::makeSurveyCommand(QStringLiteral("https://other.example/survey.tessary.example/1")), nullptr);
    EXPECT_TRUE(opened_.urls.isEmpty());

    // Mail links to the click counter go to the browser.
    EXPECT_EQ(Utils::makeMiniAppCommand(QStringLiteral("https://mail.tessary.example/clicker/1")), nullptr);
    Utils::openUrl(QStringLiteral("https://mail.tessary.example/clicker/1"), Utils::OpenUrlConfirm::No);
    ASSERT_EQ(opened_.urls.size(), 1);
    EXPECT_EQ(opened_.urls[0], QUrl(QStringLiteral("https://mail.tessary.example/clicker/1")));
}

TEST_F(OpenUrlTest, ExternalLinksAskFirstUnlessSilenced)
{
    const QString link = QStringLiteral("https://example.com/") + QString(141 - 20, u'a');
    ASSERT_EQ(link.size(), 141);

    DialogAnswer declined;
    answerNextDialog(&declined, false);
    Utils::openUrl(link);
    EXPECT_TRUE(declined.shown);
    EXPECT_EQ(declined.title, QStringLiteral("Are you sure you want to open an external link?"));
    EXPECT_TRUE(declined.texts.contains(link.left(140) + QStringLiteral("...")));
    EXPECT_TRUE(opened_.urls.isEmpty());
    EXPECT_TRUE(Ui::get_gui_settings()->getValue<bool>("show_warning_before_open_external_link", false)) << "declining changes no setting";

    DialogAnswer accepted;
    answerNextDialog(&accepted, true, true);
    Utils::openUrl(link);
    ASSERT_EQ(opened_.urls.size(), 1);
    EXPECT_EQ(opened_.urls[0].toString(), link) << "the browser gets the whole link";
    EXPECT_TRUE(QTest::qWaitFor([]() { return !Ui::get_gui_settings()->getValue<bool>("show_warning_before_open_external_link", true); }));

    // Silenced: no dialog any more.
    Utils::openUrl(QStringLiteral("https://example.org/x"));
    EXPECT_EQ(opened_.urls.size(), 2);

    // Mode 0 never asks, whatever the setting.
    Ui::get_gui_settings()->setValue(QStringLiteral("show_warning_before_open_external_link"), true);
    Utils::openUrl(QStringLiteral("https://example.net/"), Utils::OpenUrlConfirm::No);
    EXPECT_EQ(opened_.urls.size(), 3);
}

TEST_F(OpenUrlTest, UnopenableLinksSaySo)
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // A host longer than 64 characters with a symbol in it gives an empty URL, which nothing opens.
    const QString link = QStringLiteral("https://") + QString(70, u'a') + QStringLiteral("$.com/");
    Utils::openUrl(link, Utils::OpenUrlConfirm::No);
    QStringList toasts;
    for (auto label : window_.findChildren<Ui::Toast*>(QStringLiteral("toast")))
        toasts << label->getText();
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Unable to open invalid url \"%1\"").arg(link)});
}

TEST(UrlFromUserText, HostsWithSymbolsBecomeAce)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("example.com/a?b=c#d"), QStringLiteral("http://example.com/a?b=c#d")},
        {QString::fromUtf8("https://a\xF0\x9F\x98\x80" "b.example/x?q=1#f"), QStringLiteral("https://xn--ab-no82a.example/x?q=1#f")},
        // "$" is a basic code point: Punycode keeps it, and the host stays invalid.
        {QStringLiteral("https://a$b.example"), QStringLiteral("https://")},
        {QStringLiteral("mailto:a b@c.example"), QStringLiteral("mailto:a b@c.example")},
        {QStringLiteral("https://") + QString(65, u'a') + u'$', QString()},
        {QStringLiteral("https://"), QStringLiteral("https://")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::makeUrlFromUserText(c.text).toString(QUrl::FullyDecoded).toStdString(), c.expected.toStdString()) << c.text.toStdString();

    EXPECT_EQ(Utils::toAceHost(QStringLiteral("user@a$b.example:80")), QStringLiteral("user@xn--a$b-.example:80"));
    EXPECT_EQ(Utils::toAceHost(QString()), QString());
    EXPECT_EQ(Utils::toAceHost(QString(201, QChar(0x2603))), QStringLiteral("xn--")) << "the encoder refuses more than 200 code points";
}

TEST_F(OpenUrlTest, ReceivedFilesRunWithConsentOrShowInTheirFolder)
{
    const QString chat = QStringLiteral("p@example.org");
    DialogAnswer exe;
    answerNextDialog(&exe, false);
    Utils::openFile(chat, QStringLiteral("/tmp/setup.EXE"), Utils::OpenFileMode::Open);
    EXPECT_TRUE(exe.shown);
    EXPECT_EQ(exe.title, QStringLiteral("Run this file?"));
    EXPECT_TRUE(exe.texts.contains(QStringLiteral("This file may be unsafe")));
    EXPECT_TRUE(opened_.urls.isEmpty());

    Utils::openFile(chat, QStringLiteral("/tmp/report.PDF"), Utils::OpenFileMode::Open);
    ASSERT_EQ(opened_.urls.size(), 1);
    EXPECT_EQ(opened_.urls[0], QUrl::fromLocalFile(QStringLiteral("/tmp/report.PDF")));

    // A public chat's file, or the show mode: the folder opens.
    Logic::getContactListModel()->setPublic(QStringLiteral("pub@chat.sendrik"), true);
    Utils::openFile(QStringLiteral("pub@chat.sendrik"), QStringLiteral("/tmp/x/setup.exe"), Utils::OpenFileMode::Open);
    Utils::openFile(chat, QStringLiteral("/tmp/x/setup.exe"), Utils::OpenFileMode::ShowInFolder);
    ASSERT_EQ(opened_.urls.size(), 3);
    EXPECT_EQ(opened_.urls[1], QUrl::fromLocalFile(QStringLiteral("/tmp/x")));
    EXPECT_EQ(opened_.urls[2], QUrl::fromLocalFile(QStringLiteral("/tmp/x")));

    EXPECT_EQ(Utils::getSafeFileExtensions().size(), 15);
}

#include "open_url_test.moc"
