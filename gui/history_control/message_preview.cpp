#include "gui/history_control/message_preview.h"

#include "gui/data/message_buddy.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>

namespace
{
    QStringList findLinks(const QString& text)
    {
        static const QRegularExpression link(QStringLiteral(R"((?:https?://|www\.)[^\s<>"]+)"), QRegularExpression::CaseInsensitiveOption);
        QStringList links;
        auto it = link.globalMatch(text);
        while (it.hasNext())
            links.push_back(it.next().captured());
        return links;
    }

    QString word(const char* text)
    {
        return QCoreApplication::translate("message", text);
    }
}

namespace Utils
{
    MessagePreview messagePreviewText(const Data::MessageBuddy& message)
    {
        MessagePreview preview;
        const QString text = message.getText().string().trimmed();
        if (message.getSticker())
        {
            preview.mediaType = Ui::MediaType::mediaTypeSticker;
            preview.text = word("Sticker");
        }
        else if (message.getVoipEvent())
        {
            preview.mediaType = Ui::MediaType::mediaTypeVoip;
            preview.text = word("Call");
        }
        else if (!message.filesSharingGroup.isEmpty())
        {
            preview.mediaType = Ui::MediaType::mediaTypeFilesGroup;
            preview.text = text.isEmpty() ? word("Files") : text;
        }
        else if (message.getFileSharing())
        {
            if (message.isGif())
                preview = {word("GIF"), Ui::MediaType::mediaTypeGif, {}};
            else if (message.isImage())
                preview = {word("Photo"), Ui::MediaType::mediaTypePhoto, {}};
            else if (message.isVideo())
                preview = {word("Video"), Ui::MediaType::mediaTypeVideo, {}};
            else
                preview = {word("File"), Ui::MediaType::mediaTypeFile, {}};
            const QString caption = message.getDescription().string().trimmed();
            if (!caption.isEmpty())
                preview.text = caption;
        }
        else
        {
            preview.text = text;
        }
        preview.links = findLinks(message.getText().string());
        return preview;
    }
}
