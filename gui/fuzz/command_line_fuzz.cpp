// The program's arguments come from whoever starts it (desktop entries, links, other programs).
#include "gui/utils/command_line_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One argument per line.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList arguments = text.split(QLatin1Char('\n'));
    const Utils::CommandLineParser parser(arguments);
    if (parser.getExecutable() != arguments.value(0))
        __builtin_trap();
    if (parser.getArguments().size() < arguments.size())
        __builtin_trap();
    // A file to open always becomes the command when no URL command was given.
    if (parser.hasFileToOpen() && !parser.hasUrlCommand())
        __builtin_trap();
    (void)parser.getArgument(int(size));
    return 0;
}
