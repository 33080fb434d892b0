#pragma once
// Reads a batch of sticker files on a pool thread and hands the whole batch back at once.

#include "gui/cache/stickers/stickers.h"

#include <QtCore/QObject>
#include <QtCore/QRunnable>

namespace Utils
{
    class LoadStickerDataFromFileTask : public QObject, public QRunnable
    {
        Q_OBJECT

    Q_SIGNALS:
        void loadedBatch(Ui::Stickers::StickerLoadDataV _loaded);

    public:
        // Takes over the jobs; the caller's list is left empty.
        explicit LoadStickerDataFromFileTask(Ui::Stickers::StickerLoadDataV& jobs);
        ~LoadStickerDataFromFileTask() override;

        void run() override;

    private:
        Ui::Stickers::StickerLoadDataV jobs_;
    };
}
