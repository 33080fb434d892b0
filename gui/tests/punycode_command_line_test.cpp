#include "gui/utils/command_line_parser.h"
#include "gui/utils/punycode.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <vector>

namespace
{
    struct Encoded
    {
        QString text;
        int32_t status = 0;
        int32_t length = 0;
    };

    Encoded encode(const QString& label, int32_t capacity = 256, int32_t status = 0)
    {
        std::vector<char16_t> buffer(size_t(std::max(capacity, 1)), u'#');
        Encoded result;
        result.status = status;
        result.length = Utils::punycodeEncode(reinterpret_cast<const char16_t*>(label.utf16()), int32_t(label.size()), capacity ? buffer.data() : nullptr, capacity, &result.status);
        result.text = QString::fromUtf16(buffer.data(), std::min(result.length, capacity));
        return result;
    }
}

TEST(Punycode, EncodesTheRfcSamples)
{
    struct Case
    {
        QString label;
        const char* encoded;
    };
    const Case cases[] = {
        {QStringLiteral("bücher"), "bcher-kva"},
        {QStringLiteral("münchen"), "mnchen-3ya"},
        {QStringLiteral("правительство"), "80aealotwbjpid2k"},
        {QStringLiteral("рф"), "p1ai"},
        {QString::fromUtf16(u"\u4ed6\u4eec\u4e3a\u4ec0\u4e48\u4e0d\u8bf4\u4e2d\u6587"), "ihqwcrb4cv8a8dqg056pqjye"},
        {QString::fromUtf16(u"\u0644\u064a\u0647\u0645\u0627\u0628\u062a\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064a\u061f"), "egbpdaj6bu4bxfgehfvwxn"},
        {QString::fromUtf16(u"3\u5e74B\u7d44\u91d1\u516b\u5148\u751f"), "3B-ww4c5e180e575a65lsy2b"},
        {QStringLiteral("abc"), "abc-"},
        {QString(), ""},
        // A pair of surrogates is one code point.
        {QString::fromUtf16(u"a\U0001F600"), "a-jv3s"},
    };
    for (const auto& c : cases)
    {
        const auto result = encode(c.label);
        EXPECT_EQ(result.text, QLatin1String(c.encoded)) << c.encoded;
        EXPECT_EQ(result.status, 0) << c.encoded;
        EXPECT_EQ(result.length, int32_t(qstrlen(c.encoded)));
    }

    // A zero-terminated source.
    int32_t status = 0;
    char16_t out[16] = {};
    EXPECT_EQ(Utils::punycodeEncode(u"b\u00fccher", -1, out, 16, &status), 9);
    EXPECT_EQ(QString::fromUtf16(out), QStringLiteral("bcher-kva"));
}

TEST(Punycode, StatusesAndBufferSizes)
{
    // Exactly the encoded length: written, not terminated.
    auto exact = encode(QStringLiteral("bücher"), 9);
    EXPECT_EQ(exact.status, Utils::PunycodeNotTerminated);
    EXPECT_EQ(exact.text, QStringLiteral("bcher-kva"));

    auto small = encode(QStringLiteral("bücher"), 4);
    EXPECT_EQ(small.status, Utils::PunycodeBufferTooSmall);
    EXPECT_EQ(small.length, 9);
    EXPECT_EQ(small.text, QStringLiteral("bche"));

    auto sizing = encode(QStringLiteral("bücher"), 0);
    EXPECT_EQ(sizing.status, Utils::PunycodeBufferTooSmall);
    EXPECT_EQ(sizing.length, 9);

    auto tooLong = encode(QString(201, u'a'));
    EXPECT_EQ(tooLong.status, Utils::PunycodeTooLong);
    EXPECT_EQ(tooLong.length, 0);
    EXPECT_EQ(encode(QString(200, u'a'), 256).status, 0);

    for (const QString& bad : {QString(QChar(0xD800)), QString(QChar(0xDC00)) + u'a', u'a' + QString(QChar(0xD83D))})
    {
        auto r = encode(bad);
        EXPECT_EQ(r.status, Utils::PunycodeBadSurrogate);
        EXPECT_EQ(r.length, 0);
    }

    // A failure status on entry stops the call.
    auto blocked = encode(QStringLiteral("abc"), 16, Utils::PunycodeBufferTooSmall);
    EXPECT_EQ(blocked.length, 0);
    EXPECT_EQ(blocked.status, Utils::PunycodeBufferTooSmall);

    int32_t status = 0;
    char16_t out[4];
    EXPECT_EQ(Utils::punycodeEncode(nullptr, 3, out, 4, &status), 0);
    EXPECT_EQ(status, Utils::PunycodeInvalidArgument);
    status = 0;
    EXPECT_EQ(Utils::punycodeEncode(u"a", -2, out, 4, &status), 0);
    EXPECT_EQ(status, Utils::PunycodeInvalidArgument);
    status = 0;
    EXPECT_EQ(Utils::punycodeEncode(u"a", 1, nullptr, 4, &status), 0);
    EXPECT_EQ(status, Utils::PunycodeInvalidArgument);
    EXPECT_EQ(Utils::punycodeEncode(u"a", 1, out, 4, nullptr), 0);

    // Variation selectors count towards the limit and are left out.
    EXPECT_EQ(encode(QString::fromUtf16(u"a\uFE0Fb")).text, QStringLiteral("ab-"));
    EXPECT_EQ(encode(QString(199, u'a') + QChar(0xFE0F) + QChar(0xFE0F)).status, Utils::PunycodeTooLong);
}

TEST(CommandLineParser, EdgesOfTheUrlCommandRepairAndFlags)
{
    const QString program = QStringLiteral("/opt/tessary/tessary");
    struct Case
    {
        QStringList arguments;
        QString url;
        bool startup = false;
        bool develop = false;
        bool afterRestart = false;
        QString file;
    };
    const Case cases[] = {
        {{program, "-urlcommand"}, QString()},
        {{program, "--urlcommand", "tessary://x", "-urlcommand"}, QString()}, // the single-dash form is repaired, then two values clash
        {{program, "-after-restart", "/startup", "/startup"}, QString(), true, false, true},
        {{program, "-send-via-email", "/startup", "/startup"}, QString(), true},
        {{program, "-send-via-email"}, QString()},
        {{program, "-open", "/m/ä b.eml"}, "pellum-messenger://miniapp/vuzi/eml?file=%2Fm%2F%C3%A4%20b.eml", false, false, false, "/m/ä b.eml"},
        {{program, "-open", "/x.eml", "-send-via-email", "/a"}, "pellum-messenger://miniapp/vuzi/eml?file=%2Fx.eml", false, false, false, "/x.eml"},
        {{program, "-open"}, QString()},
        {{program, "-develop", "-bogus", "-urlcommand", "u"}, QString()},
        {{program, "/startup", "-urlcommand", "tessary://chat/a?b=c", "-develop"}, "tessary://chat/a?b=c", true, true},
        {{}, QString()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Utils::CommandLineParser parser(c.arguments);
        EXPECT_EQ(parser.getUrlCommand().toStdString(), c.url.toStdString());
        EXPECT_EQ(parser.hasUrlCommand(), !c.url.isEmpty());
        EXPECT_EQ(parser.isStartup(), c.startup);
        EXPECT_EQ(parser.isDevelop(), c.develop);
        EXPECT_EQ(parser.isAfterRestart(), c.afterRestart);
        EXPECT_EQ(parser.getFileToOpen(), c.file);
        EXPECT_EQ(parser.hasFileToOpen(), !c.file.isEmpty());
        EXPECT_EQ(parser.getExecutable(), c.arguments.value(0));
    }
}

TEST(CommandLineParser, ArgumentsKeepTheRepairAndAnswerOutOfRange)
{
    const Utils::CommandLineParser parser(QStringList{"/p", "-urlcommand", "/startup"});
    EXPECT_EQ(parser.getArguments(), (QStringList{"/p", "-urlcommand", "", "/startup"}));
    EXPECT_EQ(parser.getArgument(3), QStringLiteral("/startup"));
    EXPECT_EQ(parser.getArgument(4), QString());
    EXPECT_EQ(parser.getArgument(-1), QString());

    // The 8-bit constructor reads the arguments in the local encoding.
    QByteArray a0("/p"), a1("-urlcommand"), a2("tessary://\xc3\xa4");
    char* argv[] = {a0.data(), a1.data(), a2.data()};
    const Utils::CommandLineParser fromArgv(3, argv);
    EXPECT_EQ(fromArgv.getUrlCommand(), QString::fromUtf8("tessary://ä"));
}
