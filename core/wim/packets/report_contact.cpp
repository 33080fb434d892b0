#include "core/wim/packets/report_contact.h"

#include "core/http/http_request.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    namespace
    {
        const char* reason_text(report_reason reason)
        {
            switch (reason)
            {
                case report_reason::porn: return "porno";
                case report_reason::spam: return "spam";
                case report_reason::violation: return "violation";
                default: return "other";
            }
        }
    }

    report_reason report_reason_from_text(const QString& text)
    {
        if (text == QLatin1String("spam"))
            return report_reason::spam;
        if (text == QLatin1String("porn"))
            return report_reason::porn;
        if (text == QLatin1String("violation"))
            return report_reason::violation;
        return report_reason::other;
    }

    report_contact::report_contact(wim_packet_params params, QString contact, report_reason reason)
        : fortel_packet(std::move(params))
        , contact_(std::move(contact))
        , reason_(reason)
    {
    }

    int32_t report_contact::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("sn", tools::make_string(contact_, a), a);
        params.AddMember("context", "profile", a);
        params.AddMember("reason", rapidjson::StringRef(reason_text(reason_)), a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }
}
