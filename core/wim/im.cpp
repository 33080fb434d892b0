#include "core/wim/im.h"

namespace core::wim
{
    im::im(const im_login_id& login)
        : login_(login)
    {
    }

    im::~im() = default;

    QString im::get_login() const { return login_.login; }
    bool im::has_valid_login() const { return false; }
    void im::connect() {}

    void im::end_session(end_session_completion completion)
    {
        if (completion)
            completion();
    }

    void im::erase_auth_data() {}
    void im::download_file(int32_t, const QString&, const QString&, const QString&, bool, download_completion) {}

    void im::on_send_message(int64_t, coll_helper&) {}
    void im::update_message_to_contact(int64_t, coll_helper&) {}
    void im::send_message_typing(int64_t, const QString&, typing_status, const QString&) {}
    void im::get_archive_messages(int64_t, const QString&, int64_t, int64_t, int64_t, bool, bool, bool) {}
    void im::get_archive_messages_buddies(int64_t, const QString&, std::shared_ptr<std::vector<int64_t>>, is_updated_messages) {}
    void im::get_mentions(int64_t, const QString&) {}
    void im::delete_archive_messages(int64_t, const QString&, const std::vector<archive::delete_message_info>&) {}
    void im::delete_archive_all_messages(int64_t, const QString&) {}
    void im::delete_archive_messages_from(int64_t, const QString&, int64_t) {}
    void im::make_archive_holes(const QString&) {}
    void im::get_message_context(int64_t, const QString&, int64_t) {}
    void im::get_unreads(const QString&) {}
    void im::get_draft(const QString&) {}
    void im::set_draft(coll_helper&) {}
    void im::scheduled_messages_get(int64_t, const QString&, bool) {}
    void im::scheduled_messages_flush(int64_t, const QString&, const std::vector<int64_t>&) {}
    void im::scheduled_messages_cancel(int64_t, const QString&, bool, const std::vector<int64_t>&, const std::vector<QString>&) {}
    void im::message_status(int64_t, const QString&, const QString&) {}
    void im::message_readers(int64_t, const QString&, const QString&) {}
    void im::message_csv_read_report(int64_t, const QString&, const QString&) {}
    void im::pin_chat_message(int64_t, const QString&, int64_t, bool) {}
    void im::report_message(int64_t, const QString&, const QString&, const QString&, const QString&) {}
    void im::speech_to_text(int64_t, const QString&, const QString&) {}
}
