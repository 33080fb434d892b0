// Links typed or clicked in messages become URLs for the desktop's handlers.
#include "gui/utils/open_url.h"
#include "gui/utils/url_command.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QUrl url = Utils::makeUrlFromUserText(text);
    (void)url.toString();
    const QString host = Utils::toAceHost(text);
    // Separators are copied as they are, and every label ends up as plain text or an "xn--" label.
    if (host.count(u'.') != text.count(u'.') || host.count(u'@') != text.count(u'@'))
        __builtin_trap();
    (void)Utils::makeSharedMiniAppCommand(text);
    (void)Utils::makeSurveyCommand(text);
    (void)Utils::makeMiniAppCommand(text);
    return 0;
}
