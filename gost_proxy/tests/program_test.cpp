#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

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

TEST(ControlChannelText, SecretsAreMaskedAndReplyIsCompact) {
    EXPECT_EQ(maskSecrets(R"({"command":"start","settings":{"replacement_config":"- domain_regexp: x\n","user_proxy_settings":{"password":"pa\"ss","type":"http"}}})"),
              QStringLiteral(R"({"command":"start","settings":{"replacement_config":"*","user_proxy_settings":{"password":"*","type":"http"}}})"));
    EXPECT_EQ(maskSecrets(R"({"command":"stop"})"), QStringLiteral(R"({"command":"stop"})"));
    EXPECT_EQ(startReply("start", false, true, 4711), QByteArray(R"({"command":"start","is_gost_supported":false,"ok":true,"port":4711})"));
}

// Feeds the bytes in pieces of the given size and collects the bodies handled.
QList<QByteArray> ReadInPieces(const QByteArray& stream, int piece, qint32* finalLength = nullptr) {
    QByteArray data;
    QBuffer device(&data);
    device.open(QIODevice::ReadWrite);
    qint32 pending = 0;
    QByteArray buffer;
    QList<QByteArray> bodies;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        const qint64 readPos = device.pos();
        device.seek(data.size());
        device.write(stream.mid(at, piece));
        device.seek(readPos);
        readControlFrames(device, pending, buffer, [&](const QByteArray& body) { bodies << body; });
    }
    if (finalLength) *finalLength = pending;
    return bodies;
}

TEST(ControlFrames, SplitJoinedEmptyAndNegative) {
    const QByteArray a = R"({"command":"stop"})";
    const QByteArray b = R"({"command":"start","settings":{}})";
    const QByteArray stream = Frame(a) + Frame("") + Frame(b);
    for (int piece : {1, 3, 4, 7, 1000}) EXPECT_EQ(ReadInPieces(stream, piece), (QList<QByteArray>{a, b})) << piece;

    // A truncated frame waits for the rest; nothing is handled meanwhile.
    qint32 pending = 0;
    EXPECT_TRUE(ReadInPieces(Frame(a).left(10), 100, &pending).isEmpty());
    EXPECT_EQ(pending, a.size());

    // A negative length blocks the reader for good.
    EXPECT_TRUE(ReadInPieces(Frame("", -1) + Frame(a), 100, &pending).isEmpty());
    EXPECT_EQ(pending, -1);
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
    QByteArray stream = Frame("", 1 << 30) + QByteArray(10, 'x');
    RecordingDevice device(&stream);
    device.open(QIODevice::ReadOnly);
    qint32 pending = 0;
    QByteArray buffer;
    readControlFrames(device, pending, buffer, [](const QByteArray&) { ADD_FAILURE() << "no frame is complete"; });
    EXPECT_EQ(pending, 1 << 30);
    EXPECT_EQ(buffer.size(), 10);
    EXPECT_LE(device.largestRead, 10);
}

}  // namespace
