#include "gui/cache/stickers/load_sticker_data_task.h"

#include "gui/utils/filesharing_type.h"

namespace Utils
{
    LoadStickerDataFromFileTask::LoadStickerDataFromFileTask(Ui::Stickers::StickerLoadDataV& jobs)
        : jobs_(std::exchange(jobs, {}))
    {
    }

    LoadStickerDataFromFileTask::~LoadStickerDataFromFileTask() = default;

    void LoadStickerDataFromFileTask::run()
    {
        if (jobs_.isEmpty())
            return;
        for (auto& job : jobs_)
        {
            // An animated sticker is played from its file: the path is its data.
            if (isLottieFileSharingId(job.fsId.fileId))
                job.data = Ui::Stickers::StickerData(job.path);
            else
                Ui::Stickers::loadStickerData(job.data, job.path);
        }
        Q_EMIT loadedBatch(std::exchange(jobs_, {}));
    }
}
