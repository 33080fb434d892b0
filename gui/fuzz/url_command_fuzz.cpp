// Deep links come from browsers and other programs; links in messages from anybody.
#include "gui/utils/url_command.h"

#include <QtCore/QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Commands act only when executed; parsing alone must hold for any text.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool inApp : {false, true})
    {
        const auto command = UrlCommandBuilder::parse(text, inApp, QString());
        if (!command)
            __builtin_trap();
        (void)command->requiresMainPage();
    }
    (void)UrlCommandBuilder::messageLinkParams(text);
    (void)UrlCommandBuilder::isCallUrlCommand(text);
    (void)UrlCommandBuilder::hasJoinFlag(QUrl(text));
    return 0;
}
