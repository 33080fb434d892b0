// The session engine's history: a window of a chat's stored history for the GUI, with the
// chat's marks and its pending messages; on the first read of a chat the newest page from the
// server; pages from the server merged into the archive in a fixed order and announced while
// the chat is open.

#include <algorithm>
#include <mutex>

#include <QtGlobal>

#include "core/archive/coll_util.h"
#include "core/archive/face.h"
#include "core/async_task.h"
#include "core/core_dispatcher.h"
#include "core/core_settings.h"
#include "core/tools/auto_scope.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/fortel/get_history.h"
#include "core/wim/history_patch.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"

namespace core::wim
{
    namespace
    {
        using history_block_ptr = std::shared_ptr<archive::history_block>;

        void log_read_errors(const char* operation, const archive::errors_list_sptr& errors)
        {
            if (!errors || errors->empty())
                return;
            qCritical("%s errors: ", operation);
            for (const auto& [id, error] : *errors)
                qCritical("id: %lld error: %d;", static_cast<long long>(id), error);
        }

        std::string patch_version_or_none(const archive::dlg_state& state)
        {
            const auto& version = state.get_history_patch_version();
            return version.empty() ? std::string("none") : version;
        }

        // Messages for the GUI under `key` (or only their ids); patch entries travel apart:
        // deletions under "deleted", modifications under "modified", each only when any.
        void write_messages(coll_helper& coll, std::string_view key, const archive::history_block& messages, int64_t time_offset, bool ids_only)
        {
            ibase_ptr<iarray> list(coll->create_array());
            ibase_ptr<iarray> deleted(coll->create_array());
            ibase_ptr<iarray> modified(coll->create_array());
            for (const auto& message : messages)
            {
                if (!message->is_patch() && ids_only)
                {
                    archive::coll::push_int64(coll.get(), list.get(), message->msgid);
                    continue;
                }
                coll_helper item(coll->create_collection(), true);
                message->serialize(item, time_offset);
                if (!message->is_patch())
                    archive::coll::push_collection(coll.get(), list.get(), item.get());
                else if (message->is_deleted())
                    archive::coll::push_collection(coll.get(), deleted.get(), item.get());
                else if (message->is_modified() || (message->is_updated() && message->has_modification_event()))
                    archive::coll::push_collection(coll.get(), modified.get(), item.get());
            }
            coll.set_value_as_array(key, list.get());
            if (!deleted->empty())
                coll.set_value_as_array("deleted", deleted.get());
            if (!modified->empty())
                coll.set_value_as_array("modified", modified.get());
        }

        void set_marks(coll_helper& coll, const archive::dlg_state& state)
        {
            coll.set_value_as_int64("theirs_last_delivered", state.theirs_last_delivered_);
            coll.set_value_as_int64("theirs_last_read", state.theirs_last_read_);
            coll.set_value_as_int64("last_msg_in_index", state.get_last_msgid());
        }
    }

    std::shared_ptr<archive::face> im::get_archive()
    {
        if (!archive_)
            archive_ = std::make_shared<archive::face>((get_account_folder() + QStringLiteral("/archive")).toStdWString());
        return archive_;
    }

    void im::add_opened_dialog(const std::string& contact)
    {
        if (opened_dialogs_.insert(contact).second)
            qInfo("%s has been added to opened dialogs", contact.c_str());
    }

    void im::remove_opened_dialog(const std::string& contact)
    {
        if (opened_dialogs_.erase(contact) != 0)
            qInfo("%s has been removed from opened dialogs", contact.c_str());
        first_load_contacts_.erase(contact);
    }

    bool im::is_dialog_opened(const std::string& contact) const
    {
        return opened_dialogs_.count(contact) != 0;
    }

    void im::serialize_messages_to_gui(std::string_view key, const archive::history_block& messages, coll_helper& coll) const
    {
        write_messages(coll, key, messages, auth_params_->time_offset, false);
    }

    void im::get_archive_messages(int64_t seq, const QString& qcontact, int64_t from, int64_t count_early, int64_t count_later, bool,
                                  bool is_first_request, bool after_search)
    {
        if (qcontact.isEmpty())
            return;
        const std::string contact = qcontact.toStdString();
        add_opened_dialog(contact);
        get_archive_messages_get_messages(seq, contact, from, count_early, count_later, is_first_request, after_search)->on_result_ =
            [weak = weak_from_this(), seq, contact, qcontact, is_first_request](int32_t) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (!is_first_request)
                {
                    qInfo("ignore download holes for %s: !_first_request;", contact.c_str());
                    return;
                }
                self->get_archive()->get_dlg_state(qcontact)->on_result_ = [weak, seq, contact](const archive::dlg_state& state) {
                    const auto self = weak.lock();
                    if (!self)
                        return;
                    get_history_params params;
                    params.aimid = contact;
                    params.from_msg_id = -1;
                    params.till_msg_id = -1;
                    params.count = -1;
                    params.patch_version = patch_version_or_none(state);
                    params.init = true;
                    params.seq = seq;
                    self->get_history_from_server(params)->on_result_ = [weak, seq, contact](int32_t error) {
                        const auto self = weak.lock();
                        if (!self)
                            return;
                        if (error == wpie_error_access_denied)
                        {
                            auto coll = make_gui_collection();
                            coll.set_value_as_int("error", error);
                            post_to_gui("archive/messages/get/result", seq, coll);
                        }
                        self->download_holes(contact);
                    };
                };
            };
    }

    std::shared_ptr<async_task_handlers> im::get_archive_messages_get_messages(int64_t seq, const std::string& contact, int64_t from,
                                                                               int64_t count_early, int64_t count_later, bool is_first_request,
                                                                               bool after_search)
    {
        auto handlers = std::make_shared<async_task_handlers>();
        auto outer = std::make_shared<tools::auto_scope_impl>([handlers]() {
            if (handlers->on_result_)
                handlers->on_result_(0);
        });
        const QString qcontact = QString::fromStdString(contact);

        get_archive()->get_messages(qcontact, from, count_early, count_later)->on_result_ =
            [weak = weak_from_this(), outer, seq, contact, qcontact, from, count_early, count_later, is_first_request,
             after_search](archive::history_block_sptr messages, archive::first_load loaded, archive::errors_list_sptr errors) {
                const auto self = weak.lock();
                if (!self)
                    return;
                log_read_errors("get_messages", errors);
                if (!messages)
                    messages = std::make_shared<archive::history_block>();
                const bool damaged = errors && !errors->empty();
                if (damaged)
                {
                    // Records that could not be read stand in the list as placeholders: the
                    // chat is shown without them and keeps its archive.
                    const auto readable = std::make_shared<archive::history_block>();
                    for (const auto& message : *messages)
                    {
                        const bool unreadable = std::any_of(errors->begin(), errors->end(),
                                                            [id = message->msgid](const auto& error) { return error.first == id; });
                        if (!unreadable)
                            readable->push_back(message);
                    }
                    qWarning("skipped %d unreadable messages of %s, seq %lld", static_cast<int>(messages->size() - readable->size()),
                             contact.c_str(), static_cast<long long>(seq));
                    messages = readable;
                }
                // Damaged records are asked for again like the changed ones.
                if (loaded == archive::first_load::loaded_now)
                    self->get_messages_for_update(contact);
                else if (self->first_load_contacts_.erase(contact) != 0 || damaged)
                    self->get_messages_for_update(contact);
                self->get_archive()->get_dlg_state(qcontact)->on_result_ = [weak, outer, seq, contact, qcontact, from, count_early, count_later,
                                                                           is_first_request, after_search,
                                                                           messages](const archive::dlg_state& state) {
                    const auto self = weak.lock();
                    if (!self)
                        return;

                    // After a search the window is asked of the server unless the archive has it whole.
                    bool from_server = false;
                    if (after_search)
                    {
                        if (messages->empty())
                        {
                            from_server = true;
                        }
                        else if (messages->size() == 1 && messages->front()->msgid == from)
                        {
                            const auto& only = *messages->front();
                            from_server = (count_early > 0 && only.prev_msgid != -1) || (count_later > 0 && only.msgid != state.get_last_msgid());
                        }
                        else if (count_later > 0 && messages->size() >= 2)
                        {
                            for (size_t i = messages->size() - 1; i > 0 && !from_server; --i)
                                from_server = (*messages)[i]->prev_msgid != (*messages)[i - 1]->msgid;
                        }
                    }

                    if (from_server)
                    {
                        const int32_t count = count_later > 0 ? 200 : (count_early > 0 ? -200 : -1);
                        get_history_params params;
                        params.aimid = contact;
                        params.from_msg_id = count > 0 ? from - 1 : from;
                        params.till_msg_id = -1;
                        params.count = count;
                        params.patch_version = patch_version_or_none(state);
                        params.search = after_search;
                        params.seq = seq;
                        self->get_history_from_server(params)->on_result_ = [outer, seq, contact, from, count_early, count_later](int32_t error) {
                            if (error == 0)
                                return;
                            auto coll = make_gui_collection();
                            if (!contact.empty())
                                coll.set_value_as_string("contact", contact);
                            coll.set_value_as_int64("from", from);
                            coll.set_value_as_int64("count_early", count_early);
                            coll.set_value_as_int64("count_later", count_later);
                            coll.set_value_as_bool("is_network_error", is_network_error(error) || error == 17 || error == 19 || error == 39 ||
                                                                            error == 500 || error == 20 || error == 50);
                            post_to_gui("messages/load_after_search/error", seq, coll);
                        };
                        return;
                    }

                    auto result = make_gui_collection();
                    result.set_value_as_bool("result", true);
                    result.set_value_as_string("contact", contact);
                    self->serialize_messages_to_gui("messages", *messages, result);
                    set_marks(result, state);
                    if (!self->get_auth_parameters().aimid.isEmpty())
                        result.set_value_as_qstring("my_aimid", self->get_auth_parameters().aimid);

                    // Posted when the last of the sub-reads below lets it go.
                    auto lock = std::make_shared<std::mutex>();
                    auto inner = std::make_shared<tools::auto_scope_impl>([result, outer, seq]() { post_to_gui("archive/messages/get/result", seq, result); });

                    if (is_first_request || from == -1)
                    {
                        self->get_archive()->get_not_sent_messages(qcontact, archive::PendingMessageType::ordinary)->on_result_ =
                            [weak, inner, result, lock](archive::history_block_sptr pending, archive::first_load, archive::errors_list_sptr) {
                                const auto self = weak.lock();
                                if (!self || !pending || pending->empty())
                                    return;
                                std::lock_guard guard(*lock);
                                auto coll = result;
                                self->serialize_messages_to_gui("pending_messages", *pending, coll);
                            };
                    }
                };
            };
        return handlers;
    }

    void im::get_archive_messages_buddies(int64_t seq, const QString& qcontact, std::shared_ptr<std::vector<int64_t>> ids, is_updated_messages updated)
    {
        const std::string contact = qcontact.toStdString();
        const size_t asked = ids ? ids->size() : 0;
        qDebug("get messages buddies: contact=%s message_count=%d", contact.c_str(), static_cast<int>(asked));
        get_archive()->get_messages_buddies(qcontact, ids ? ids : std::make_shared<std::vector<int64_t>>())->on_result_ =
            [weak = weak_from_this(), seq, contact, qcontact, asked, updated](archive::history_block_sptr messages, archive::first_load loaded,
                                                                             archive::errors_list_sptr errors) {
                const auto self = weak.lock();
                if (!self)
                    return;
                log_read_errors("get_messages_buddies", errors);
                const bool was_first = self->first_load_contacts_.erase(contact) != 0;
                if (loaded == archive::first_load::loaded_now || (errors && !errors->empty()) || was_first)
                    self->get_messages_for_update(contact);
                if (!messages)
                    messages = std::make_shared<archive::history_block>();

                self->get_archive()->get_dlg_state(qcontact)->on_result_ = [weak, seq, contact, asked, updated, messages](const archive::dlg_state& state) {
                    const auto self = weak.lock();
                    if (!self)
                        return;
                    auto coll = make_gui_collection();
                    coll.set_value_as_bool("result", asked > 0 && messages->size() == asked);
                    coll.set_value_as_string("contact", contact);
                    self->serialize_messages_to_gui("messages", *messages, coll);
                    set_marks(coll, state);
                    coll.set_value_as_qstring("my_aimid", self->get_auth_parameters().aimid);
                    coll.set_value_as_bool("updated", updated == is_updated_messages::yes);
                    post_to_gui("archive/buddies/get/result", seq, coll);
                };
            };
    }

    std::shared_ptr<async_task_handlers> im::get_history_from_server(const get_history_params& params)
    {
        auto handlers = std::make_shared<async_task_handlers>();
        const QString language = g_core && g_core->get_core_settings() ? g_core->get_core_settings()->get_locale() : QString();
        auto request = std::make_shared<get_history>(make_wim_params(), params, language);
        post_packet(request)->on_result_ = [weak = weak_from_this(), request, handlers](int32_t error) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (error != 0)
            {
                if (request->get_hist_params().init && error == wpie_error_not_found)
                {
                    auto coll = make_gui_collection();
                    coll.set_value_as_string("contact", request->get_hist_params().aimid);
                    post_to_gui("messages/empty", request->get_hist_params().seq, coll);
                }
                if (handlers->on_result_)
                    handlers->on_result_(error);
                return;
            }
            self->on_history_page(request, handlers);
        };
        return handlers;
    }

    void im::on_history_page(const std::shared_ptr<get_history>& request, const std::shared_ptr<async_task_handlers>& handlers)
    {
        const auto& params = request->get_hist_params();
        const std::string contact = params.aimid;
        const QString qcontact = QString::fromStdString(contact);
        auto page = request->get_messages() ? request->get_messages() : std::make_shared<archive::history_block>();
        auto server_state = request->get_dlg_state() ? request->get_dlg_state() : std::make_shared<archive::dlg_state>();

        if (params.patched)
        {
            auto coll = make_gui_collection();
            coll.set_value_as_string("contact", contact);
            ibase_ptr<iarray> ids(coll->create_array());
            for (const auto& [id, patch] : request->get_patches())
            {
                if (patch && (patch->get_type() == history_patch_type::deleted || patch->get_type() == history_patch_type::modified))
                    archive::coll::push_int64(coll.get(), ids.get(), id);
            }
            coll.set_value_as_array("msg_ids", ids.get());
            post_to_gui("messages/received/patched/modified", params.seq, coll);
        }
        qDebug("processing incoming history from a server contact=<%s> history-patch=<%s> messages-size=<%d>", contact.c_str(),
               server_state->get_history_patch_version().c_str(), static_cast<int>(page->size()));

        get_archive()->get_dlg_state(qcontact)->on_result_ = [weak = weak_from_this(), request, handlers, contact, qcontact, page,
                                                             server_state](const archive::dlg_state& local) {
            const auto self = weak.lock();
            if (!self)
                return;
            const auto& params = request->get_hist_params();
            archive::dlg_state state = *server_state;

            const auto& theirs = state.get_pinned_messages();
            const auto& ours = local.get_pinned_messages();
            bool pinned_changed = theirs.size() != ours.size();
            for (size_t i = 0; !pinned_changed && i < theirs.size(); ++i)
                pinned_changed = theirs[i]->msgid != ours[i]->msgid || theirs[i]->update_patch_version != ours[i]->update_patch_version;

            if (params.from_msg_id == -1 && !page->empty())
            {
                int64_t page_max = -1;
                for (const auto& m : *page)
                    page_max = std::max(page_max, m->msgid);
                const int64_t archive_max = self->get_archive()->get_last_message_id(qcontact);
                if (page_max < archive_max)
                {
                    qInfo("drop history \"%s\" because last message id \"%lld\" greater than server max id \"%lld\"", contact.c_str(),
                          static_cast<long long>(archive_max), static_cast<long long>(page_max));
                    self->drop_history(contact);
                    return;
                }
                for (auto it = page->rbegin(); it != page->rend(); ++it)
                {
                    const auto& m = **it;
                    if (!m.is_deleted() && !m.is_patch() && !m.is_modified())
                    {
                        state.set_last_message(m);
                        state.set_last_msgid(m.msgid);
                        break;
                    }
                }
            }

            self->get_archive()->set_dlg_state(qcontact, state)->on_result_ = [weak, request, handlers, contact, qcontact, page,
                                                                              pinned_changed](const archive::dlg_state&,
                                                                                              const archive::dlg_state_changes& state_changes) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (std::any_of(page->begin(), page->end(), [](const auto& m) { return m->is_patch() && m->is_cleared(); }))
                {
                    qInfo("history %s will be drop due has cleared message from server", contact.c_str());
                    self->get_archive()->drop_history(qcontact)->on_result_ = [weak, contact](int32_t) {
                        const auto self = weak.lock();
                        if (!self)
                            return;
                        auto coll = make_gui_collection();
                        coll.set_value_as_bool("result", true);
                        coll.set_value_as_string("contact", contact);
                        post_to_gui("messages/clear", 0, coll);
                        if (self->is_dialog_opened(contact))
                        {
                            self->download_holes(contact);
                        }
                    };
                    return;
                }
                const bool state_changed_last = state_changes.last_message_changed && !state_changes.initial_fill;
                self->get_archive()->remove_messages_from_not_sent(qcontact, false, page)->on_result_ = [weak, request, handlers, contact, qcontact,
                                                                                                        page, pinned_changed,
                                                                                                        state_changed_last](int32_t) {
                    const auto self = weak.lock();
                    if (!self)
                        return;
                    const auto& params = request->get_hist_params();
                    const auto older = request->get_older_msgid() != -1 ? archive::local_history::has_older_message_id::yes
                                                                        : archive::local_history::has_older_message_id::no;
                    self->get_archive()->update_history(qcontact, page, params.from_msg_id, older)->on_result_ =
                        [weak, request, handlers, contact, page, pinned_changed, state_changed_last](
                            archive::headers_list_sptr headers, const archive::dlg_state& stored, const archive::dlg_state_changes& changes,
                            archive::storage::result_type result) {
                            const auto self = weak.lock();
                            if (!self)
                                return;
                            const auto& params = request->get_hist_params();
                            if (self->is_dialog_opened(contact))
                            {
                                const char* name = params.init ? "messages/received/init"
                                                   : params.from_msg_id == -1 ? "messages/received/dlg_state"
                                                   : params.search ? "messages/received/search_mode"
                                                                   : "messages/received/server";
                                auto coll = make_gui_collection();
                                coll.set_value_as_bool("result", true);
                                coll.set_value_as_string("contact", contact);
                                set_marks(coll, stored);
                                coll.set_value_as_qstring("my_aimid", self->get_auth_parameters().aimid);
                                const bool ids_only = std::string_view(name) == "messages/received/server";
                                write_messages(coll, ids_only ? "ids" : "messages", *page, self->get_auth_parameters().time_offset, ids_only);
                                post_to_gui(name, params.seq, coll);
                            }
                            if (!result.succeeded)
                            {
                                qCritical("%s error is %d", "update_history", result.error);
                                qWarning("Error after archive update history. Call drop history for contact: %s", contact.c_str());
                                self->drop_history(contact);
                                return;
                            }
                            self->post_outgoing_count_to_gui(contact);

                            bool has_updated = false;
                            for (const auto& header : headers ? *headers : archive::headers_list{})
                                has_updated = has_updated || (header.is_updated() && !header.is_patch());
                            if (changes.last_message_changed || state_changed_last || pinned_changed)
                                self->post_dlg_state_to_gui(contact, false, true, false);
                            if (has_updated)
                                self->get_messages_for_update(contact);
                            if (handlers->on_result_)
                                handlers->on_result_(0);
                        };
                };
            };
        };
    }

    void im::drop_history(const std::string& contact)
    {
        get_archive()->drop_history(QString::fromStdString(contact))->on_result_ = [weak = weak_from_this(), contact](int32_t) {
            if (!weak.lock())
                return;
            // The GUI asks for the history again when it hears that it was dropped.
            auto coll = make_gui_collection();
            coll.set_value_as_bool("result", true);
            coll.set_value_as_string("contact", contact);
            post_to_gui("messages/clear", 0, coll);
        };
    }

    void im::get_messages_for_update(const std::string&)
    {
        // Fetching changed messages by id needs the batch history request, which this build
        // does not have; the next page of the chat brings them.
        qWarning("get_messages_for_update: not available in this build");
    }

    void im::on_history_patch_version_changed(const std::string& contact, const std::string& patch_version)
    {
        get_history_params params;
        params.aimid = contact;
        params.from_msg_id = -1;
        params.till_msg_id = -1;
        params.count = -1;
        params.patch_version = patch_version;
        params.patched = true;
        get_history_from_server(params)->on_result_ = [weak = weak_from_this(), contact](int32_t) {
            if (const auto self = weak.lock(); self && self->is_dialog_opened(contact))
                self->download_holes(contact);
        };
    }
}
