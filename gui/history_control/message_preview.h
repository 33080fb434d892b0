#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace Data
{
    class MessageBuddy;
}

namespace Ui
{
    // The media kind of a message's one-line preview.
    enum class MediaType : int32_t
    {
        noMedia = 0,
        mediaTypeSticker = 1,
        mediaTypeGif = 2,
        mediaTypePhoto = 3,
        mediaTypeVideo = 4,
        mediaTypeFile = 5,
        mediaTypeFilesGroup = 6,
        mediaTypeVoip = 7,
    };
}

namespace Utils
{
    struct MessagePreview
    {
        QString text;
        Ui::MediaType mediaType = Ui::MediaType::noMedia;
        QStringList links;
    };

    // The one-line preview of a message: its text or a word for its media, the media kind and the links in the text.
    MessagePreview messagePreviewText(const Data::MessageBuddy& message);
}

Q_DECLARE_METATYPE(Ui::MediaType)
