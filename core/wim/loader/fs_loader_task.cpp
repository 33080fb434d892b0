#include "core/wim/loader/fs_loader_task.h"

namespace core::wim
{
    fs_loader_task::fs_loader_task(QString id, const wim_packet_params& params)
        : id_(std::move(id))
        , params_(std::make_unique<wim_packet_params>(params))
    {
    }

    fs_loader_task::~fs_loader_task() = default;

    void fs_loader_task::resume(loader&)
    {
    }
}
