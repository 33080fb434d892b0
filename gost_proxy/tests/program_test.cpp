#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <limits>

#include "gost_proxy/control_channel.h"
#include "gost_proxy/core_application.h"
#include "gost_proxy/tests/message_capture.h"

namespace {

QByteArray Frame(const QByteArray& body, qint32 length = -2) {
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(length == -2 ? static_cast<qint32>(body.size()) : length, out.data());
    return out + body;
}

TEST(ProgramArguments, OptionsAndTheirValues) {
    auto options = parseArguments({"/opt/app/ferrin", "--ipc-name=ulogostproxy12", "-x", "plain", "--log-dir=C:/a=b",
                                   "--verbose=false", "--ipc-name=last"});
    EXPECT_EQ(options.value("ipc-name"), QStringLiteral("last"));
    EXPECT_EQ(options.value("log-dir"), QStringLiteral("C:/a"));  // pieces after a further "=" are dropped
    EXPECT_TRUE(options.contains("verbose"));                     // present whatever its value
    EXPECT_EQ(options.size(), 3);
    EXPECT_TRUE(parseArguments({"ferrin"}).isEmpty());
}

TEST(ProgramStartLine, UtcOffsetText) {
    EXPECT_EQ(utcOffsetText(0), QStringLiteral("+00:00"));
    EXPECT_EQ(utcOffsetText(3 * 3600), QStringLiteral("+03:00"));
    EXPECT_EQ(utcOffsetText(-5 * 3600), QStringLiteral("-05:00"));
    EXPECT_EQ(utcOffsetText(5 * 3600 + 45 * 60), QStringLiteral("+05:45"));
}

TEST(TunnixLogWriter, LevelFromTheLineAndTextUnchanged) {
    struct Case { const char* line; const char* expected; } cases[] = {
        {"level=warning msg=careful appName=ferrin\n", "W [tunnix] level=warning msg=careful appName=ferrin"},
        {"level=error msg=\"failed 100%s %d\"\n", "C [tunnix] level=error msg=\"failed 100%s %d\""},
        {"level=fatal msg=x\n", "C [tunnix] level=fatal msg=x"},
        {"level=info msg=x\n", "I [tunnix] level=info msg=x"},
        {"level=trace msg=x\n", "I [tunnix] level=trace msg=x"},
        {"time=2024 level=warning msg=x\n", "I [tunnix] time=2024 level=warning msg=x"},
        {"level=warning\n", "W [tunnix] level=warning"},
    };
    for (const auto& c : cases) {
        MessageCapture messages;
        QByteArray line(c.line);
        tunnixLogWriter(line.data());
        EXPECT_EQ(messages.messages(), QStringList{QString::fromUtf8(c.expected)}) << c.line;
    }
    MessageCapture messages;
    tunnixLogWriter(nullptr);
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST(ControlChannelText, ReplyIsCompact) {
    EXPECT_EQ(startReply("start", false, true, 4711), QByteArray(R"({"command":"start","is_gost_supported":false,"ok":true,"port":4711})"));
}

// One start request in the layouts a client may write; none of its secrets may show.
TEST(ControlChannelText, SecretsAreMaskedWhateverTheLayout) {
    struct Case { const char* name; QByteArray text; } cases[] = {
        {"compact", R"({"command":"start","settings":{"replacement_config":"- domain_regexp: x\n","user_proxy_settings":{"password":"pa\"ss-S1","type":"http"},"token":"tok-S2"}})"},
        {"indented", "{\n  \"command\": \"start\",\n  \"settings\": {\n    \"replacement_config\": \"- domain_regexp: x\\n\",\n"
                     "    \"user_proxy_settings\": {\n      \"password\" : \"pa\\\"ss-S1\",\n      \"type\": \"http\"\n    },\n"
                     "    \"token\": \"tok-S2\"\n  }\n}\n"},
        {"blanks around colons", R"({ "command" : "start" , "settings" : { "token" : "tok-S2", "user_proxy_settings" : { "type" : "http", "password" :	"pa\"ss-S1" }, "replacement_config" : "- domain_regexp: x\n" } })"},
        {"escaped names", R"({"command":"start","settings":{"pass\u0077ord":"pa\"ss-S1","replacement\u005fconfig":"- domain_regexp: x\n","user_proxy_settings":{"type":"http","\u0074oken":"tok-S2"}}})"},
        {"empty values", R"({"command":"start","settings":{"replacement_config":"","user_proxy_settings":{"password":"","type":"http","host":"pa\"ss-S1-is-no-secret-here"}}})"},
        {"secrets in a list and as non-strings", R"({"command":"start","settings":{"user_proxy_settings":[{"password":{"v":"pa\"ss-S1"}},{"api_token":12345}],"private_key":"tok-S2","replacement_config":null}})"},
    };
    for (const auto& c : cases) {
        const QString masked = maskSecrets(c.text);
        SCOPED_TRACE(c.name);
        const QJsonDocument doc = QJsonDocument::fromJson(masked.toUtf8());
        ASSERT_TRUE(doc.isObject()) << masked.toStdString();  // the logged text stays valid JSON
        EXPECT_EQ(doc.object().value("command").toString(), QStringLiteral("start"));
        if (QByteArray(c.name) != "empty values") {
            EXPECT_FALSE(masked.contains("ss-S1")) << masked.toStdString();
        }
        EXPECT_FALSE(masked.contains("tok-S2")) << masked.toStdString();
        EXPECT_FALSE(masked.contains("12345")) << masked.toStdString();
        EXPECT_FALSE(masked.contains("domain_regexp")) << masked.toStdString();
        EXPECT_TRUE(masked.contains(R"("replacement_config":"*")") || !QString::fromUtf8(c.text).contains("replacement")) << masked.toStdString();
    }
    // The member names stay; the rest is unchanged.
    EXPECT_EQ(maskSecrets(R"({"command":"start","settings":{"replacement_config":"","user_proxy_settings":{"password":"p","type":"http"}}})"),
              QStringLiteral(R"({"command":"start","settings":{"replacement_config":"*","user_proxy_settings":{"password":"*","type":"http"}}})"));
    EXPECT_EQ(maskSecrets(R"({"command":"stop"})"), QStringLiteral(R"({"command":"stop"})"));
    // Text that is no JSON is never shown: it may be a request cut short inside a secret.
    EXPECT_EQ(maskSecrets(R"({"command":"start","settings":{"password":"half)"), QStringLiteral("<47 bytes that are no JSON>"));
}

// Feeds the bytes in pieces of the given size and collects the bodies handled.
QList<QByteArray> ReadInPieces(const QByteArray& stream, int piece, qint32* finalLength = nullptr,
                               QString* refusal = nullptr) {
    QByteArray data;
    QBuffer device(&data);
    device.open(QIODevice::ReadWrite);
    qint32 pending = 0;
    QByteArray buffer;
    QList<QByteArray> bodies;
    QString why;
    for (qsizetype at = 0; at < stream.size() && why.isEmpty(); at += piece) {
        const qint64 readPos = device.pos();
        device.seek(data.size());
        device.write(stream.mid(at, piece));
        device.seek(readPos);
        why = readControlFrames(device, pending, buffer, [&](const QByteArray& body) { bodies << body; });
    }
    if (finalLength) *finalLength = pending;
    if (refusal) *refusal = why;
    return bodies;
}

TEST(ControlFrames, SplitJoinedAndEmpty) {
    const QByteArray a = R"({"command":"stop"})";
    const QByteArray b = R"({"command":"start","settings":{}})";
    const QByteArray stream = Frame(a) + Frame("") + Frame(b);
    for (int piece : {1, 3, 4, 7, 1000}) EXPECT_EQ(ReadInPieces(stream, piece), (QList<QByteArray>{a, b})) << piece;

    // A truncated frame waits for the rest; nothing is handled meanwhile.
    qint32 pending = 0;
    QString refusal;
    EXPECT_TRUE(ReadInPieces(Frame(a).left(10), 100, &pending, &refusal).isEmpty());
    EXPECT_EQ(pending, a.size());
    EXPECT_TRUE(refusal.isEmpty());
}

TEST(ControlFrames, BadLengthsAreRefused) {
    const QByteArray a = R"({"command":"stop"})";
    struct Case { qint32 length; const char* reason; } cases[] = {
        {-1, "negative frame length -1"},
        {std::numeric_limits<qint32>::min(), "negative frame length -2147483648"},
        {kMaxControlFrameLength + 1, "frame length 16777217 above the largest request of 16777216 bytes"},
        {std::numeric_limits<qint32>::max(), "frame length 2147483647 above the largest request of 16777216 bytes"},
    };
    for (const auto& c : cases) {
        QString refusal;
        // A valid frame before is handled; nothing after the bad length is.
        EXPECT_EQ(ReadInPieces(Frame(a) + Frame("", c.length) + QByteArray(64, 'x') + Frame(a), 1000, nullptr, &refusal),
                  QList<QByteArray>{a});
        EXPECT_EQ(refusal, QString::fromLatin1(c.reason));
    }
}

// Records the largest read that the reader asks for.
class RecordingDevice : public QBuffer {
public:
    using QBuffer::QBuffer;
    qint64 largestRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        largestRead = std::max(largestRead, maxSize);
        return QBuffer::readData(data, maxSize);
    }
};

TEST(ControlFrames, LargeLengthReservesNothingUpFront) {
    QByteArray stream = Frame("", kMaxControlFrameLength) + QByteArray(10, 'x');
    RecordingDevice device(&stream);
    device.open(QIODevice::ReadOnly);
    qint32 pending = 0;
    QByteArray buffer;
    EXPECT_TRUE(readControlFrames(device, pending, buffer, [](const QByteArray&) { ADD_FAILURE() << "no frame is complete"; })
                    .isEmpty());
    EXPECT_EQ(pending, kMaxControlFrameLength);
    EXPECT_EQ(buffer.size(), 10);
    EXPECT_LE(device.largestRead, 10);
}

}  // namespace
