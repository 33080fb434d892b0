// Requests of the GUI on a chat as a whole and on finding things: hiding, muting, attention
// marks, strangers, history search in the archive and on the server, search patterns, tags,
// mention suggestions and smart replies.
//
// Their server requests, the archive's search driver and the smart-reply cache are not part of
// this build: each operation logs that it is not available and changes nothing.

#include "core/wim/im.h"
#include "core/wim/local_contacts_search_params.h"

namespace core::wim
{
    namespace
    {
        void log_not_available(const char* operation)
        {
            qWarning("%s: not available in this build", operation);
        }
    }

    void im::mute_buddy(const QString&, bool) { log_not_available("mute_buddy"); }
    void im::add_search_pattern(const QString&, const QString&) { log_not_available("add_search_pattern"); }
    void im::remove_search_pattern(const QString&, const QString&) { log_not_available("remove_search_pattern"); }
    void im::setup_local_search(int64_t, int32_t) { log_not_available("setup_local_search"); }
    void im::clear_local_search(int32_t kind) { setup_local_search(-1, kind); }
    void im::search_dialogs_local(const QString&, const std::vector<QString>&) { log_not_available("search_dialogs_local"); }
    void im::search_dialogs_all(int64_t, const QString&) { log_not_available("search_dialogs_all"); }
    void im::search_dialogs_one(int64_t, const QString&, const QString&) { log_not_available("search_dialogs_one"); }
    void im::search_dialogs_continue(int64_t, const QString&, const QString&) { log_not_available("search_dialogs_continue"); }
    void im::search_user_tags(int64_t, const QString&) { log_not_available("search_user_tags"); }
    void im::get_mentions_suggests(int64_t, const QString&, const QString&) { log_not_available("get_mentions_suggests"); }
    void im::search_chat_members_local(int64_t, const QString&, const QString&, const local_contacts_search_params&)
    {
        log_not_available("search_chat_members_local");
    }
    void im::get_smartreplies(const QString&, int64_t, const std::vector<smartreply::type>&) { log_not_available("get_smartreplies"); }
    void im::load_cached_smartreply_suggests(const QString&) { log_not_available("load_cached_smartreply_suggests"); }
    void im::clear_smartreply_suggests(const QString&) { log_not_available("clear_smartreply_suggests"); }
    void im::clear_smartreply_suggests_for_message(const QString&, int64_t) { log_not_available("clear_smartreply_suggests_for_message"); }
}
