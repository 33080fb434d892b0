#include "core/send_feedback_form.h"

#include "common/config/configuration.h"
#include "core/collection_helper.h"
#include "core/core_dispatcher.h"
#include "core/http/http_request.h"
#include "core/tools/guid.h"
#include "core/utils.h"

namespace core
{
    namespace
    {
        constexpr int32_t form_priority = 150;
    }

    send_feedback_form::form send_feedback_form::form::from_collection(const coll_helper& c)
    {
        form f;
        f.aimid = c.get_value_as_qstring("aimid");
        f.screen_resolution = c.get_value_as_qstring("screen_resolution");
        f.referrer = c.get_value_as_qstring("referrer");
        f.version = c.get_value_as_qstring("version");
        f.os_version = c.get_value_as_qstring("os_version");
        f.build_type = c.get_value_as_qstring("build_type");
        f.is_beta = c.get_value_as_qstring("is_beta");
        f.platform = c.get_value_as_qstring("platform");
        f.user_name = c.get_value_as_qstring("user_name");
        f.message = c.get_value_as_qstring("message");
        f.communication_email = c.get_value_as_qstring("communication_email");
        f.language = c.get_value_as_qstring("language");
        f.url = c.get_value_as_qstring("url");
        f.logs_zip_path = c.get_value_as_qstring("logs_zip_path");
        f.attachments = c.get_value_as_qstring_list("attachment");
        return f;
    }

    send_feedback_form::send_feedback_form(form values)
        : form_(std::move(values))
    {
    }

    send_feedback_form::~send_feedback_form() = default;

    void send_feedback_form::send(std::function<void(bool)> completion)
    {
        request_ = std::make_shared<http_request_simple>(utils::get_user_agent(), form_priority);

        const auto& product = config::get();
        const std::pair<QString, QString> fields[] = {
            { QStringLiteral("fb.screen_resolution"), form_.screen_resolution },
            { QStringLiteral("fb.referrer"), form_.referrer },
            { QStringLiteral("fb.question.159"), form_.os_version },
            { QStringLiteral("fb.question.178"), form_.build_type },
            { QStringLiteral("fb.beta"), form_.is_beta },
            { QStringLiteral("fb.user_name"), form_.user_name },
            { QStringLiteral("fb.message"), form_.message },
            { QStringLiteral("fb.communication_email"), form_.communication_email },
            { QStringLiteral("Lang"), form_.language },
            { QStringLiteral("attachements_count"), QString::number(form_.attachments.size() + 1) },
            { product.string(config::values::feedback_aimid_id), form_.aimid },
            { product.string(config::values::feedback_version_id), form_.version },
            { product.string(config::values::feedback_platform_id), form_.platform },
            { QStringLiteral("submit"), QStringLiteral("send") },
            { QStringLiteral("r"), QString::fromStdString(tools::generate_guid()) },
        };
        for (const auto& [name, value] : fields)
            request_->set_post_form_parameter(name, value);

        for (const auto& path : form_.attachments)
            request_->add_post_form_file(QStringLiteral("fb.attachement"), path);
        request_->add_post_form_file(QStringLiteral("fb.attachement"), form_.logs_zip_path);

        request_->set_url(form_.url);
        request_->set_normalized_url(QStringLiteral("help"));
        request_->set_post_form(true);
        request_->set_skip_gost_proxy(true);

        std::weak_ptr<send_feedback_form> weak_this = weak_from_this();
        request_->post_async([weak_this, completion = std::move(completion)](curl_easy::completion_code code) {
            const auto self = weak_this.lock();
            if (!self)
                return;
            const bool succeeded = code == curl_easy::completion_code::success && self->request_->get_response_code() == 200;
            if (g_core)
                g_core->execute_core_context([completion, succeeded]() { completion(succeeded); });
        });
    }
}
