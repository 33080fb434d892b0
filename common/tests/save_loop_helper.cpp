// Saves a file over and over until it is killed; prints one line per completed save.
//   save_loop_helper data <file>       whole-file saves of two alternating payloads
//   save_loop_helper app.ini <folder>  local option changes that rewrite "app.ini"
#include "common/app_config/app_config.h"
#include "common/files/file_utils.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: save_loop_helper data <file> | app.ini <folder>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);

    if (std::strcmp(argv[1], "data") == 0)
    {
        const QByteArray payloads[] = {QByteArray(1 << 20, 'a'), QByteArray(3 << 19, 'b')};
        for (unsigned long n = 0;; ++n)
        {
            if (!Utils::saveDataToFile(path, payloads[n % 2]))
                return 1;
            std::printf("saved %lu\n", n);
            std::fflush(stdout);
        }
    }
    if (std::strcmp(argv[1], "app.ini") == 0)
    {
        AppConfig& config = GetAppConfig();
        config.init(path);
        for (unsigned long n = 0;; ++n)
        {
            config.setValue(QStringLiteral("dev/show_message_ids"), n % 2 == 0);
            std::printf("saved %lu\n", n);
            std::fflush(stdout);
        }
    }
    return 2;
}
