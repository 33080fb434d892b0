#include "gui/utils/filesharing_type.h"

namespace Utils
{
    std::pair<int, int> getFileSharingContentType(const QString& fileId)
    {
        if (fileId.isEmpty())
            return { 1, 1 };
        const char c = fileId.at(0).toLatin1();
        if (c == '4' || c == '5')
            return { 3, c == '5' ? 2 : 1 };
        if (c == 'I' || c == 'J')
            return { 5, 1 };
        if (c == 'L')
            return { 6, 2 };
        if (c >= '0' && c <= '7')
            return { 2, c == '2' ? 2 : 1 };
        if ((c >= '8' && c <= '9') || (c >= 'A' && c <= 'F'))
            return { 4, c == 'D' ? 2 : 1 };
        return { 1, 1 };
    }

    bool isLottieFileSharingId(const QString& fileId)
    {
        return getFileSharingContentType(fileId).first == 6;
    }
}
