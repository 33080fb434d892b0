#pragma once
// The kind of content a shared file holds, told by the first character of its file id.

#include <QtCore/QString>

#include <utility>

namespace Utils
{
    // (type, subtype): 2 image, 3 GIF, 4 video, 5 voice, 6 Lottie; (1, 1) for anything else.
    std::pair<int, int> getFileSharingContentType(const QString& fileId);
    bool isLottieFileSharingId(const QString& fileId);
}
