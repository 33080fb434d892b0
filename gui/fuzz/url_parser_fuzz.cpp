// Links are found in message texts that anybody can send.
#include "gui/utils/url_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Utils::UrlParser parser;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool allowDotComma : {false, true})
    {
        parser.process(text, allowDotComma);
        if (parser.hasUrl() != !parser.getRawUrl().isEmpty())
            __builtin_trap();
        if (!text.contains(parser.getRawUrl()))
            __builtin_trap();
        if (parser.isMedia() == parser.getFileExtension().isEmpty())
            __builtin_trap();
        if (parser.hasUrl() && parser.getUrl().isEmpty())
            __builtin_trap();
        const auto id = parser.getFileSharingId();
        if (!parser.isFileSharing() && (!id.fileId.isEmpty() || id.sourceId))
            __builtin_trap();
    }
    // The whole text as a link of some scheme.
    const int scheme = size > 0 ? int(data[0] % 20) - 1 : -1;
    parser.classifyLink(scheme, text);
    if (parser.getRawUrl() != text)
        __builtin_trap();
    return 0;
}
