#pragma once

// What the upload engine knows of a task in its registry: its id, the account's request
// parameters, the code of its last failed range, and the operations through which the engine
// reports progress and the result and resumes it.

#include <cstdint>
#include <memory>

#include <QString>

#include "core/wim/wim_packet.h"

namespace core::wim
{
    class loader;

    class fs_loader_task
    {
    public:
        fs_loader_task(QString id, const wim_packet_params& params);
        virtual ~fs_loader_task();

        fs_loader_task(const fs_loader_task&) = delete;
        fs_loader_task& operator=(const fs_loader_task&) = delete;

        virtual void on_result(int32_t error) = 0;
        virtual void on_progress() = 0;
        virtual void resume(loader& engine);

        const QString& get_id() const { return id_; }
        const wim_packet_params& get_params() const { return *params_; }
        void set_params(const wim_packet_params& params) { params_ = std::make_unique<wim_packet_params>(params); }
        int32_t get_last_error() const { return last_error_; }
        void set_last_error(int32_t error) { last_error_ = error; }

    private:
        QString id_;
        std::unique_ptr<wim_packet_params> params_;
        int32_t last_error_ = 0;
    };
}
