// Writes the web channel's client script, which Qt WebEngine carries among its resources, to a
// file, so that the program can ship it among its own resources.
#include <QtCore/QFile>
#include <QtWebEngineCore/QWebEngineProfile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    // Keeps the web engine library, and so its resources, loaded.
    volatile auto keep = &QWebEngineProfile::defaultProfile;
    (void)keep;

    QFile source(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QFile target(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        std::fprintf(stderr, "cannot copy the web channel script to %s\n", argv[1]);
        return 1;
    }
    const QByteArray script = source.readAll();
    return target.write(script) == script.size() ? 0 : 1;
}
