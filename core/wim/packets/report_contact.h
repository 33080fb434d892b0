#pragma once

// "reportAbuse" of a contact's profile, with the reason the user chose.

#include <QString>

#include "core/wim/fortel/fortel_packet.h"

namespace core::wim
{
    enum class report_reason : int32_t
    {
        porn = 0,
        spam = 1,
        violation = 2,
        other = 3,
    };

    // The GUI's reason text: "porn", "spam" and "violation" exactly; anything else is other.
    report_reason report_reason_from_text(const QString& text);

    class report_contact : public fortel_packet
    {
    public:
        report_contact(wim_packet_params params, QString contact, report_reason reason);

        std::string_view get_method() const override { return "reportAbuse"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t on_empty_results() override { return 0; }

    private:
        QString contact_;
        report_reason reason_;
    };
}
