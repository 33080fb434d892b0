#pragma once
// The sticker pack dialog: shows the pack named by a set id, a store id or one of its
// stickers' files.

#include "gui/cache/stickers/sticker_data.h"

#include <QtWidgets/QWidget>

#include <memory>

namespace Ui
{
    class GeneralDialog;

    class StickerPackInfo : public QWidget
    {
        Q_OBJECT

    public:
        StickerPackInfo(QWidget* parent, int32_t setId, const QString& storeId, const Utils::FileSharingId& fsId, int context);
        ~StickerPackInfo() override;

        // Shows the dialog modally and returns when it is closed.
        void showDialog();

        int32_t setId() const { return setId_; }
        const QString& storeId() const { return storeId_; }
        const Utils::FileSharingId& fsId() const { return fsId_; }
        int context() const { return context_; }
        GeneralDialog* dialog() const { return dialog_.get(); }

    private:
        int32_t setId_;
        QString storeId_;
        Utils::FileSharingId fsId_;
        int context_;
        std::unique_ptr<GeneralDialog> dialog_;
    };
}
