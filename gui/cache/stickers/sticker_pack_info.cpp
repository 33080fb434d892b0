#include "gui/cache/stickers/sticker_pack_info.h"

#include "gui/cache/stickers/stickers.h"
#include "gui/controls/general_dialog.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>

namespace Ui
{
    namespace
    {
        // The pack the cache holds for the dialog's arguments, or null.
        Stickers::setSptr knownSet(int32_t setId, const QString& storeId, const Utils::FileSharingId& fsId)
        {
            if (setId >= 0)
                return Stickers::getSet(setId);
            if (!storeId.isEmpty())
            {
                for (const auto& [id, set] : Stickers::getSets())
                {
                    if (set->getStoreId() == storeId)
                        return set;
                }
                return {};
            }
            if (!fsId.fileId.isEmpty())
                return Stickers::findSetByStickerFsId(fsId);
            return {};
        }
    }

    StickerPackInfo::StickerPackInfo(QWidget* parent, int32_t setId, const QString& storeId, const Utils::FileSharingId& fsId, int context)
        : QWidget(parent)
        , setId_(setId)
        , storeId_(storeId)
        , fsId_(fsId)
        , context_(context)
    {
        setObjectName(QStringLiteral("stickerPackInfo"));
        hide();
        auto* content = new QWidget();
        dialog_ = std::make_unique<GeneralDialog>(content, parent);
        dialog_->setObjectName(QStringLiteral("stickerPackDialog"));
        if (const auto set = knownSet(setId, storeId, fsId))
        {
            dialog_->addLabel(set->getName());
            if (!set->getDescription().isEmpty())
                dialog_->addText(set->getDescription(), 0);
        }
        else
        {
            // Asking the server for a pack the user does not hold comes with the sticker store.
            qWarning("StickerPackInfo: not available in this build");
            dialog_->addLabel(QCoreApplication::translate("stickers", "Stickers"));
            dialog_->addText(QCoreApplication::translate("stickers", "Stickerpack is not available"), 0);
        }
        dialog_->addCancelButton(QCoreApplication::translate("stickers", "Close"));
    }

    StickerPackInfo::~StickerPackInfo() = default;

    void StickerPackInfo::showDialog()
    {
        dialog_->showInCenter();
    }
}
