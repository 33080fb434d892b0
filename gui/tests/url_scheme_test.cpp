#include "gui/tests/log_capture.h"

#include "gui/utils/url_scheme.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMetaType>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

namespace
{
    class UrlSchemeTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir_.isValid());
            user_ = makeRoot(QStringLiteral("user"));
            system_ = makeRoot(QStringLiteral("system"));
            program_ = dir_.filePath(QStringLiteral("bin/tessary"));
            ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("bin"))));
            write(program_, "");
        }

        Utils::UrlSchemeRoot makeRoot(const QString& name)
        {
            const QString base = dir_.filePath(name);
            QDir().mkpath(base + QStringLiteral("/applications"));
            return {name, base + QStringLiteral("/applications"), base + QStringLiteral("/mimeapps.list")};
        }

        static void write(const QString& path, const QByteArray& text)
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        }

        void registerScheme(const Utils::UrlSchemeRoot& root, const QString& scheme, const QByteArray& entryText)
        {
            const QString entry = QStringLiteral("tessary-%1.desktop").arg(scheme);
            QFile mime(root.mimeAppsFile);
            ASSERT_TRUE(mime.open(QIODevice::Append));
            mime.write("[Default Applications]\nx-scheme-handler/" + scheme.toUtf8() + "=" + entry.toUtf8() + ";\n");
            mime.close();
            write(root.applicationsFolder + u'/' + entry, entryText);
        }

        QByteArray completeEntry(const QString& scheme) const
        {
            return "[Desktop Entry]\nType=Application\nName=URL:Ulo Tessary Link\nNoDisplay=true\n"
                   "MimeType=x-scheme-handler/" + scheme.toUtf8() + ";\n"
                   "Exec=\"" + program_.toUtf8() + "\" -urlcommand \"%u\"\nIcon=tessary\n";
        }

        bool check(const QString& scheme, const QString& description = QStringLiteral("Ulo Tessary Link"))
        {
            return Utils::checkUrlScheme(scheme, description, user_, system_, program_);
        }

        QTemporaryDir dir_;
        Utils::UrlSchemeRoot user_;
        Utils::UrlSchemeRoot system_;
        QString program_;
    };
}

TEST_F(UrlSchemeTest, CompleteRegistrationIsOk)
{
    registerScheme(user_, QStringLiteral("tessary"), completeEntry(QStringLiteral("tessary")));
    LogCapture log;
    EXPECT_TRUE(check(QStringLiteral("tessary")));
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("scheme 'tessary' is OK in user")});
}

TEST_F(UrlSchemeTest, EachFaultIsNamedAndTheSchemeIsBad)
{
    struct Case
    {
        const char* what;
        QByteArray entry;
        QString warning;
    };
    const QByteArray program = program_.toUtf8();
    const Case cases[] = {
        {"name differs in case", "[Desktop Entry]\nName=URL:ulo tessary link\nMimeType=x-scheme-handler/s;\nExec=" + program + "\nIcon=i\n",
         QStringLiteral("incorrect scheme name 'URL:ulo tessary link', expected URL:Ulo Tessary Link")},
        {"no scheme mime type", "[Desktop Entry]\nName=URL:Ulo Tessary Link\nMimeType=text/plain;\nExec=" + program + "\nIcon=i\n",
         QStringLiteral("missing MimeType value for scheme 's' in user")},
        {"empty command", "[Desktop Entry]\nName=URL:Ulo Tessary Link\nMimeType=x-scheme-handler/s;\nExec=\nIcon=i\n",
         QStringLiteral("empty command line for scheme 's' in user")},
        {"other program", "[Desktop Entry]\nName=URL:Ulo Tessary Link\nMimeType=x-scheme-handler/s;\nExec=\"/opt/other app/run\" \"%u\"\nIcon=i\n",
         QStringLiteral("application path mismatch for scheme 's', registered path: '/opt/other app/run'")},
        {"no icon", "[Desktop Entry]\nName=URL:Ulo Tessary Link\nMimeType=x-scheme-handler/s;\nExec=" + program + " %u\n",
         QStringLiteral("default icon key not found for scheme 's' in user")},
        {"keys in another group", "[Desktop Action x]\nName=URL:Ulo Tessary Link\n[Desktop Entry]\nMimeType=x-scheme-handler/s;\nExec=" + program + "\nIcon=i\n",
         QStringLiteral("incorrect scheme name '', expected URL:Ulo Tessary Link")},
    };
    for (const auto& c : cases)
    {
        QFile::remove(user_.mimeAppsFile);
        registerScheme(user_, QStringLiteral("s"), c.entry);
        LogCapture log;
        EXPECT_FALSE(check(QStringLiteral("s"))) << c.what;
        EXPECT_TRUE(log.contains(c.warning)) << c.what << ": " << log.messages().join(u'|').toStdString();
        EXPECT_EQ(log.messages().last(), QStringLiteral("scheme 's' is BAD in user")) << c.what;
    }
}

TEST_F(UrlSchemeTest, MissingRegistrationAndSystemConflict)
{
    LogCapture log;
    EXPECT_FALSE(check(QStringLiteral("corvex")));
    EXPECT_TRUE(log.contains(QStringLiteral("missing scheme %1 x-scheme-handler/corvex key for 'corvex' in user").arg(user_.mimeAppsFile)));

    // A complete per-user registration is still bad when the system registers the scheme too.
    registerScheme(user_, QStringLiteral("corvex"), completeEntry(QStringLiteral("corvex")));
    registerScheme(system_, QStringLiteral("corvex"), "[Desktop Entry]\nExec=/usr/bin/other %u\n");
    log.clear();
    EXPECT_FALSE(check(QStringLiteral("corvex")));
    EXPECT_EQ(log.messages(), (QStringList{
        QStringLiteral("found conflicting handler in system for scheme 'corvex'"),
        QStringLiteral("application path in system: \"/usr/bin/other %u\""),
        QStringLiteral("scheme 'corvex' is BAD in user"),
    }));

    // An entry name from the list never reaches outside the applications folder.
    QFile::remove(user_.mimeAppsFile);
    write(user_.mimeAppsFile, "[Default Applications]\nx-scheme-handler/up=../../bin/tessary\n");
    log.clear();
    EXPECT_FALSE(check(QStringLiteral("up")));
    EXPECT_TRUE(log.contains(QStringLiteral("incorrect scheme name '', expected URL:Ulo Tessary Link")));
}

TEST_F(UrlSchemeTest, ConfigurationListsPairs)
{
    LogCapture log;
    Utils::checkUrlSchemes({}, user_, system_, program_);
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("schemes config is empty")});

    log.clear();
    Utils::checkUrlSchemes({"a", "A", "b", "B", "c"}, user_, system_, program_);
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("schemes config is not a multiple of two: \"a,A,b,B,c\"")});

    registerScheme(user_, QStringLiteral("a"), completeEntry(QStringLiteral("a")));
    log.clear();
    Utils::checkUrlSchemes({"a", "Ulo Tessary Link", "b", "B"}, user_, system_, program_);
    EXPECT_TRUE(log.contains(QStringLiteral("scheme 'a' is OK in user")));
    EXPECT_TRUE(log.contains(QStringLiteral("scheme 'b' is BAD in user")));
}

TEST(UrlSchemes, OwnSchemesComeFromTheProductConfiguration)
{
    EXPECT_EQ(Utils::getUrlSchemes(), (QStringList{"corvex", "tessary", "pellum-messenger"}));
    EXPECT_EQ(Utils::getUrlSchemesConfig().size(), 6);
    EXPECT_TRUE(Utils::isOwnUrlScheme(QStringLiteral("TESSARY")));
    EXPECT_FALSE(Utils::isOwnUrlScheme(QStringLiteral("Ulo Tessary Link")));
    EXPECT_FALSE(Utils::isOwnUrlScheme(QString()));

    // A developer build without an installer finds nothing registered and says so.
    LogCapture log;
    Utils::checkUrlSchemes();
    EXPECT_TRUE(log.contains(QStringLiteral("scheme 'pellum-messenger' is BAD in user")));
}

TEST(UrlSchemes, RegisterTaskOnlyReportsItFinished)
{
    const QMetaType type = QMetaType::fromType<Utils::RegisterCustomSchemeTask>();
    auto task = static_cast<Utils::RegisterCustomSchemeTask*>(type.create());
    ASSERT_NE(task, nullptr);
    task->setAutoDelete(false);
    QSignalSpy finished(task, &Utils::RegisterCustomSchemeTask::finished);
    task->run();
    EXPECT_EQ(finished.size(), 1);
    type.destroy(task);
}
