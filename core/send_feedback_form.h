#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

namespace core
{
    class coll_helper;
    class http_request_simple;

    // The user's feedback with attached files and the program's log archive, posted as one
    // multipart form to the support service's form handler that the GUI names.
    class send_feedback_form : public std::enable_shared_from_this<send_feedback_form>
    {
    public:
        struct form
        {
            QString aimid;
            QString screen_resolution;
            QString referrer;
            QString version;
            QString os_version;
            QString build_type;
            QString is_beta;
            QString platform;
            QString user_name;
            QString message;
            QString communication_email;
            QString language;
            QString url;
            QString logs_zip_path;
            QStringList attachments;

            static form from_collection(const coll_helper& collection);
        };

        explicit send_feedback_form(form values);
        ~send_feedback_form();

        // Posts the form; `completion` runs once on "core main" with whether the service
        // accepted it (a completed transfer and status 200). Nothing runs when the sender is
        // destroyed before the answer.
        void send(std::function<void(bool)> completion);

    private:
        form form_;
        std::shared_ptr<http_request_simple> request_;
    };
}
