#include "core/archive/face.h"

#include <future>

#include <QDebug>

#include "common/log/log_categories.h"

namespace core::archive
{
    namespace
    {
        constexpr int64_t history_block_budget = 4194304;

        template <typename Handler, typename... Args>
        void deliver(const std::shared_ptr<Handler>& handler, Args&&... args)
        {
            if (handler->on_result_)
                handler->on_result_(std::forward<Args>(args)...);
        }

        QString name_of(const char* operation) { return QStringLiteral("face::") + QLatin1String(operation); }
    }

    face::face(const std::wstring& root)
        : history_(std::make_shared<local_history>(root))
        , executer_(std::make_shared<async_executer>("face", 1, false))
    {
    }

    face::~face()
    {
        // The executer goes first: it runs what is queued and joins its worker.
        executer_.reset();
        history_.reset();
    }

    void face::queue(const char* name, std::function<int32_t()> task, std::function<void(int32_t)> complete, bool guarded)
    {
        // The completion is in place before the task is queued: a worker that finishes at once
        // never reads it while the caller is still setting it.
        if (complete && guarded)
        {
            std::weak_ptr<face> weak = weak_from_this();
            complete = [weak, complete = std::move(complete)](int32_t result) {
                if (weak.lock())
                    complete(result);
            };
        }
        executer_->run_async_function_with_handler(std::move(task), std::move(complete), name_of(name));
    }

    face::status face::queue_status(const char* name, std::function<int32_t()> task, bool guarded)
    {
        auto handler = std::make_shared<async_task_handlers>();
        queue(name, std::move(task), [handler](int32_t result) { deliver(handler, result); }, guarded);
        return handler;
    }

    // history and messages

    std::shared_ptr<update_history_handler> face::update_history(const QString& contact, history_block_sptr messages, int64_t from,
                                                                 local_history::has_older_message_id older)
    {
        qDebug().noquote() << QStringLiteral("update_history, contact=%1").arg(contact);
        auto handler = std::make_shared<update_history_handler>();
        auto headers = std::make_shared<headers_list>();
        auto state = std::make_shared<dlg_state>();
        auto changes = std::make_shared<dlg_state_changes>();
        auto result = std::make_shared<storage::result_type>(storage::result_type{ true, 0 });
        queue(
            "update_history",
            [history = history_, contact, messages, from, older, headers, state, changes, result] {
                history->update_history(contact, messages, *headers, *state, *changes, *result, from, older);
                return 0;
            },
            [handler, headers, state, changes, result](int32_t) { deliver(handler, headers, *state, *changes, *result); });
        return handler;
    }

    face::status face::update_message_data(const QString& contact, const history_message& message)
    {
        return queue_status(
            "update_message_data",
            [history = history_, contact, message] {
                history->get_contact_archive(contact)->update_message_data(message);
                return 0;
            },
            true);
    }

    std::shared_ptr<request_buddies_handler> face::get_messages(const QString& contact, int64_t from, int64_t count_early, int64_t count_later)
    {
        auto handler = std::make_shared<request_buddies_handler>();
        auto messages = std::make_shared<history_block>();
        auto errors = std::make_shared<read_errors>();
        auto first = std::make_shared<bool>(false);
        std::weak_ptr<face> weak = weak_from_this();
        queue(
            "get_messages",
            [history = history_, contact, from, count_early, count_later, messages, errors, first] {
                return history->get_messages(contact, from, count_early, count_later, *messages, *first, *errors) ? 0 : -1;
            },
            [weak, handler, messages, errors, first, contact](int32_t) {
                const auto self = weak.lock();
                if (!self)
                    return;
                // The index is tidied after a page was read, when it needs it.
                self->queue("get_messages_on_result",
                            [history = self->history_, contact] {
                                history->get_contact_archive(contact)->optimize_index();
                                return 0;
                            },
                            {});
                deliver(handler, messages, *first ? first_load::loaded_now : first_load::already_loaded, errors);
            });
        return handler;
    }

    std::shared_ptr<request_buddies_handler> face::get_messages_buddies(const QString& contact, ids_list_sptr ids)
    {
        auto handler = std::make_shared<request_buddies_handler>();
        auto messages = std::make_shared<history_block>();
        auto errors = std::make_shared<read_errors>();
        auto first = std::make_shared<bool>(false);
        queue(
            "get_messages_buddies",
            [history = history_, contact, ids, messages, errors, first] {
                history->get_messages_buddies(contact, ids ? *ids : std::vector<int64_t>(), *messages, *first, *errors);
                return 0;
            },
            [handler, messages, errors, first](int32_t) {
                deliver(handler, messages, *first ? first_load::loaded_now : first_load::already_loaded, errors);
            });
        return handler;
    }

    std::shared_ptr<request_msg_ids_handler> face::get_messages_for_update(const QString& contact)
    {
        auto handler = std::make_shared<request_msg_ids_handler>();
        auto ids = std::make_shared<std::vector<int64_t>>();
        queue(
            "get_messages_for_update",
            [history = history_, contact, ids] {
                *ids = history->get_messages_for_update(contact);
                return 0;
            },
            [handler, ids](int32_t) { deliver(handler, ids); });
        return handler;
    }

    std::shared_ptr<get_mentions_handler> face::get_mentions(const QString& contact)
    {
        auto handler = std::make_shared<get_mentions_handler>();
        auto messages = std::make_shared<history_block>();
        auto first = std::make_shared<first_load>(first_load::already_loaded);
        queue(
            "get_mentions",
            [history = history_, contact, messages, first] {
                auto archive = history->get_contact_archive(contact);
                archive->load_from_local(*first);
                *messages = archive->get_mentions();
                return 0;
            },
            [handler, messages, first](int32_t) { deliver(handler, messages, *first); });
        return handler;
    }

    face::status face::add_mention(const QString& contact, history_message_sptr message)
    {
        return queue_status("add_mention", [history = history_, contact, message] {
            history->get_contact_archive(contact)->add_mention(message);
            return 0;
        });
    }

    std::shared_ptr<filter_deleted_handler> face::filter_deleted_messages(const QString& contact, std::vector<int64_t>&& ids)
    {
        auto handler = std::make_shared<filter_deleted_handler>();
        auto list = std::make_shared<std::vector<int64_t>>(std::move(ids));
        auto first = std::make_shared<first_load>(first_load::already_loaded);
        queue(
            "filter_deleted_messages",
            [history = history_, contact, list, first] {
                auto archive = history->get_contact_archive(contact);
                archive->load_from_local(*first);
                archive->filter_deleted_messages(*list);
                return 0;
            },
            [handler, list, first](int32_t) { deliver(handler, *list, *first); });
        return handler;
    }

    face::status face::delete_messages_up_to(const QString& contact, int64_t id)
    {
        return queue_status("delete_messages_up_to", [history = history_, contact, id] {
            qDebug("deleting history contact=<%s> up-to=<%lld>", contact.toLocal8Bit().constData(), static_cast<long long>(id));
            history->get_contact_archive(contact)->delete_messages_up_to(id);
            return 0;
        });
    }

    face::status face::restore_message(const QString& contact, int64_t id)
    {
        return queue_status(
            "restore_message",
            [history = history_, contact, id] {
                history->get_contact_archive(contact)->restore_message(id);
                return 0;
            },
            true);
    }

    face::status face::revert_editing_message(const QString& contact, int64_t id)
    {
        return queue_status(
            "revert_editing_message",
            [history = history_, contact, id] {
                history->get_contact_archive(contact)->revert_editing_message(id);
                return 0;
            },
            true);
    }

    face::status face::clear_edit_backup(const QString& contact, int64_t id)
    {
        return queue_status(
            "clear_edit_backup",
            [history = history_, contact, id] {
                history->get_contact_archive(contact)->clear_edit_backup(id);
                return 0;
            },
            true);
    }

    face::status face::invalidate_history(const QString& contact)
    {
        return queue_status("invalidate_history", [history = history_, contact] {
            history->get_contact_archive(contact)->invalidate_history();
            return 0;
        });
    }

    face::status face::invalidate_message_data(const QString& contact, std::vector<int64_t> ids)
    {
        return queue_status("invalidate_message_data", [history = history_, contact, ids = std::move(ids)] {
            history->get_contact_archive(contact)->invalidate_message_data(ids);
            return 0;
        });
    }

    face::status face::invalidate_message_data(const QString& contact, int64_t from, int64_t count_early, int64_t count_later)
    {
        return queue_status("invalidate_message_data", [history = history_, contact, from, count_early, count_later] {
            history->get_contact_archive(contact)->invalidate_message_data(from, count_early, count_later);
            return 0;
        });
    }

    face::status face::drop_history(const QString& contact)
    {
        return queue_status(
            "drop_history",
            [history = history_, contact] {
                history->drop_history(contact);
                return 0;
            },
            true);
    }

    face::status face::free_dialog(const QString& contact)
    {
        return executer_->run_async_function(
            [history = history_, contact] {
                auto archive = history->get_contact_archive(contact);
                if (archive->is_history_file_too_big())
                {
                    history->drop_history(contact);
                    return 1;
                }
                archive->free_dialog();
                return 0;
            },
            name_of("free_dialog"));
    }

    std::shared_ptr<request_history_file_handler> face::get_history_block(std::shared_ptr<history_block_requests> requests,
                                                                          std::shared_ptr<history_block_results> results,
                                                                          std::shared_ptr<tools::binary_stream> stream,
                                                                          std::function<bool()> cancel)
    {
        auto handler = std::make_shared<request_history_file_handler>();
        auto carried = std::make_shared<history_block_requests>();
        queue(
            "get_history_block",
            [history = history_, requests, results, stream, carried, cancel] {
                auto budget = history_block_budget;
                results->clear();
                bool any = false;
                size_t served = 0;
                for (; served < requests->size() && budget > 0; ++served)
                {
                    if (cancel && cancel())
                        return -1;
                    auto& [contact, position, flag] = (*requests)[served];
                    const int64_t offset = stream->get_output_pos();
                    const bool read = history->read_history_block(contact, *stream, *position, *flag, budget, offset);
                    if (!read)
                        *position = -2;
                    any = any || read;
                    results->emplace_back(contact, offset);
                }
                results->emplace_back(std::string(), stream->get_output_pos());
                carried->assign(requests->begin() + static_cast<std::ptrdiff_t>(served), requests->end());
                requests->resize(served);
                return any ? 0 : -1;
            },
            [handler, results, carried, stream](int32_t) { deliver(handler, results, carried, stream); }, true);
        return handler;
    }

    int64_t face::get_last_message_id(const QString& contact)
    {
        // The index is read on the archive's thread, so it never races with a running task.
        std::promise<int64_t> answer;
        auto result = answer.get_future();
        const bool queued = executer_->push_back(
            [history = history_, contact, &answer] { answer.set_value(history->get_contact_archive(contact)->get_last_message_id()); }, -1,
            name_of("get_last_message_id"));
        return queued ? result.get() : -1;
    }

    face::status face::sync_with_history()
    {
        return queue_status("sync_with_history", [] { return 0; });
    }

    std::shared_ptr<memory_usage> face::get_memory_usage()
    {
        auto handler = std::make_shared<memory_usage>();
        auto sums = std::make_shared<std::pair<int64_t, int64_t>>(0, 0);
        queue(
            "get_memory_usage",
            [history = history_, sums] {
                history->get_memory_usage(sums->first, sums->second);
                return 0;
            },
            [handler, sums](int32_t) { deliver(handler, sums->first, sums->second); });
        return handler;
    }

    std::shared_ptr<get_locale_handler> face::get_locale(const QString& contact)
    {
        auto handler = std::make_shared<get_locale_handler>();
        auto locale = std::make_shared<std::optional<std::string>>();
        queue(
            "get_locale",
            [history = history_, contact, locale] {
                *locale = history->get_locale(contact);
                return 0;
            },
            [handler, locale](int32_t) { deliver(handler, std::move(*locale)); });
        return handler;
    }

    // dialog states, unreads and holes

    std::shared_ptr<request_dlg_state_handler> face::get_dlg_state(const QString& contact, bool verbose)
    {
        auto handler = std::make_shared<request_dlg_state_handler>();
        auto state = std::make_shared<dlg_state>();
        queue(
            "get_dlg_state",
            [history = history_, contact, verbose, state] {
                if (verbose)
                    qDebug().noquote() << QStringLiteral(" -> get_dlg_state(%1)").arg(contact);
                *state = history->get_dlg_state(contact);
                return 0;
            },
            [handler, state](int32_t) { deliver(handler, *state); });
        return handler;
    }

    std::shared_ptr<request_dlg_states_handler> face::get_dlg_states(const std::vector<QString>& contacts)
    {
        auto handler = std::make_shared<request_dlg_states_handler>();
        auto states = std::make_shared<std::vector<dlg_state>>();
        queue(
            "get_dlg_states",
            [history = history_, contacts, states] {
                *states = history->get_dlg_states(contacts);
                return 0;
            },
            [handler, states](int32_t) { deliver(handler, *states); });
        return handler;
    }

    std::shared_ptr<set_dlg_state_handler> face::set_dlg_state(const QString& contact, const dlg_state& state)
    {
        auto handler = std::make_shared<set_dlg_state_handler>();
        auto stored = std::make_shared<dlg_state>();
        auto changes = std::make_shared<dlg_state_changes>();
        queue(
            "set_dlg_state",
            [history = history_, contact, state, now = std::chrono::steady_clock::now(), stored, changes] {
                history->set_dlg_state(contact, state, now, *stored, *changes);
                return 0;
            },
            [handler, stored, changes](int32_t) { deliver(handler, *stored, *changes); });
        return handler;
    }

    face::status face::clear_dlg_state(const QString& contact)
    {
        return queue_status("clear_dlg_state", [history = history_, contact] {
            history->get_contact_archive(contact)->clear_dlg_state();
            history->forget_delivery_timings(contact);
            return 0;
        });
    }

    std::shared_ptr<get_unreads_handler> face::get_unreads(const QString& contact)
    {
        auto handler = std::make_shared<get_unreads_handler>();
        auto counts = std::make_shared<unreads>();
        queue(
            "get_unreads",
            [history = history_, contact, counts] {
                *counts = history->get_contact_archive(contact)->get_unreads();
                return 0;
            },
            [handler, counts](int32_t) { deliver(handler, *counts); });
        return handler;
    }

    face::status face::update_attention_attribute(const QString& contact, bool value)
    {
        return queue_status("update_attention_attribute", [history = history_, contact, value] {
            history->get_contact_archive(contact)->update_attention_attribute(value);
            return 0;
        });
    }

    std::shared_ptr<request_next_hole_handler> face::get_next_hole(const QString& contact, int64_t from, int64_t depth)
    {
        auto handler = std::make_shared<request_next_hole_handler>();
        auto hole = std::make_shared<std::shared_ptr<archive_hole>>();
        auto error = std::make_shared<archive_hole_error>(archive_hole_error::ok);
        queue(
            "get_next_hole",
            [history = history_, contact, from, depth, hole, error] {
                auto [found, code] = history->get_next_hole(contact, from, depth);
                *hole = std::move(found);
                *error = code;
                return code == archive_hole_error::ok ? 0 : -1;
            },
            [handler, hole, error](int32_t) { deliver(handler, *hole, *error); });
        return handler;
    }

    std::shared_ptr<has_hole_in_range_handler> face::has_hole_in_range(const QString& contact, int64_t id, int32_t count, int32_t depth)
    {
        auto handler = std::make_shared<has_hole_in_range_handler>();
        auto answer = std::make_shared<bool>(false);
        queue(
            "has_hole_in_range",
            [history = history_, contact, id, count, depth, answer] {
                *answer = history->get_contact_archive(contact)->has_hole_in_range(id, count, depth);
                return 0;
            },
            [handler, answer](int32_t) { deliver(handler, *answer); });
        return handler;
    }

    std::shared_ptr<validate_hole_request_handler> face::validate_hole_request(const QString& contact, const archive_hole& hole, int32_t depth)
    {
        auto handler = std::make_shared<validate_hole_request_handler>();
        auto answer = std::make_shared<int64_t>(0);
        queue(
            "validate_hole_request",
            [history = history_, contact, hole, depth, answer] {
                *answer = history->get_contact_archive(contact)->validate_hole_request(hole, depth);
                return 0;
            },
            [handler, answer](int32_t) { deliver(handler, *answer); });
        return handler;
    }

    face::status face::make_holes(const QString& contact)
    {
        return queue_status("make_holes", [history = history_, contact] {
            history->get_contact_archive(contact)->make_holes();
            return 0;
        });
    }

    // gallery

    std::shared_ptr<request_gallery_state_handler> face::get_gallery_state(const QString& contact)
    {
        auto handler = std::make_shared<request_gallery_state_handler>();
        auto holder = std::make_shared<gallery_state>();
        queue(
            "get_gallery_state",
            [history = history_, contact, holder] {
                auto archive = history->get_contact_archive(contact);
                archive->load_gallery_state();
                *holder = archive->get_gallery_state();
                return 0;
            },
            [handler, holder](int32_t) { deliver(handler, *holder); });
        return handler;
    }

    face::status face::set_gallery_state(const QString& contact, const gallery_state& state, bool reset)
    {
        return queue_status("set_gallery_state", [history = history_, contact, state, reset] {
            auto archive = history->get_contact_archive(contact);
            archive->load_gallery_state();
            archive->set_gallery_state(state, reset);
            return 0;
        });
    }

    std::shared_ptr<request_gallery_entries_page> face::get_gallery_entries(const QString& contact, const gallery_entry_id& from,
                                                                            const std::vector<std::string>& types, int32_t page_size)
    {
        auto handler = std::make_shared<request_gallery_entries_page>();
        auto items = std::make_shared<std::vector<gallery_item>>();
        auto exhausted = std::make_shared<bool>(false);
        queue(
            "get_gallery_entries",
            [history = history_, contact, from, types, page_size, items, exhausted] {
                auto archive = history->get_contact_archive(contact);
                first_load loaded;
                archive->load_from_local(loaded);
                *items = archive->get_gallery_entries(from, types, page_size, *exhausted);
                return 0;
            },
            [handler, items, exhausted](int32_t) { deliver(handler, *items, *exhausted); });
        return handler;
    }

    std::shared_ptr<request_gallery_entries> face::get_gallery_entries_by_msg(const QString& contact, const std::vector<std::string>& types, int64_t id)
    {
        auto handler = std::make_shared<request_gallery_entries>();
        auto items = std::make_shared<std::vector<gallery_item>>();
        auto place = std::make_shared<std::pair<int32_t, int32_t>>(0, 0);
        queue(
            "get_gallery_entries_by_msg",
            [history = history_, contact, types, id, items, place] {
                auto archive = history->get_contact_archive(contact);
                first_load loaded;
                archive->load_from_local(loaded);
                *items = archive->get_gallery_entries_by_msg(id, types, place->first, place->second);
                return 0;
            },
            [handler, items, place](int32_t) { deliver(handler, *items, place->first, place->second); });
        return handler;
    }

    std::shared_ptr<request_gallery_is_hole_requested> face::is_gallery_hole_requested(const QString& contact)
    {
        auto handler = std::make_shared<request_gallery_is_hole_requested>();
        auto answer = std::make_shared<bool>(false);
        queue(
            "is_gallery_hole_requested",
            [history = history_, contact, answer] {
                *answer = history->get_contact_archive(contact)->is_gallery_hole_requested();
                return 0;
            },
            [handler, answer](int32_t) { deliver(handler, *answer); });
        return handler;
    }

    face::status face::clear_hole_request(const QString& contact)
    {
        return queue_status("clear_hole_request", [history = history_, contact] {
            history->get_contact_archive(contact)->clear_hole_request();
            return 0;
        });
    }

    // reactions, thread updates, drafts and scheduled state

    std::shared_ptr<get_reactions_handler> face::get_reactions(const QString& contact, ids_list_sptr ids)
    {
        auto handler = std::make_shared<get_reactions_handler>();
        auto found = std::make_shared<reactions_vector>();
        auto missing = std::make_shared<std::vector<int64_t>>();
        queue(
            "get_reactions",
            [history = history_, contact, ids, found, missing] {
                history->get_contact_archive(contact)->get_reactions(ids ? *ids : std::vector<int64_t>(), *found, *missing);
                return 0;
            },
            [handler, found, missing](int32_t) { deliver(handler, found, missing); });
        return handler;
    }

    std::shared_ptr<update_reactions_handler> face::update_reactions(const QString& contact, reactions_vector_sptr reactions)
    {
        auto handler = std::make_shared<update_reactions_handler>();
        auto stored = std::make_shared<reactions_vector>();
        queue(
            "update_reactions",
            [history = history_, contact, reactions, stored] {
                if (reactions)
                    *stored = history->get_contact_archive(contact)->update_reactions(*reactions);
                return 0;
            },
            [handler, stored](int32_t) { deliver(handler, stored); });
        return handler;
    }

    void face::insert_reactions(const QString& contact, reactions_vector_sptr reactions)
    {
        queue(
            "insert_reactions",
            [history = history_, contact, reactions] {
                if (reactions)
                    history->get_contact_archive(contact)->insert_reactions(*reactions);
                return 0;
            },
            {});
    }

    std::shared_ptr<get_thread_updates_handler> face::get_thread_updates(const QString& contact, ids_list_sptr ids)
    {
        auto handler = std::make_shared<get_thread_updates_handler>();
        auto found = std::make_shared<std::vector<thread_update>>();
        auto missing = std::make_shared<std::vector<int64_t>>();
        queue(
            "get_thread_updates",
            [history = history_, contact, ids, found, missing] {
                history->get_contact_archive(contact)->get_thread_updates(ids ? *ids : std::vector<int64_t>(), *found, *missing);
                return 0;
            },
            [handler, found, missing](int32_t) { deliver(handler, *found, *missing); });
        return handler;
    }

    face::status face::insert_thread_updates(const QString& contact, std::shared_ptr<std::vector<thread_update>> updates)
    {
        return queue_status("insert_thread_updates", [history = history_, contact, updates] {
            if (updates)
                history->get_contact_archive(contact)->insert_thread_updates(*updates);
            return 0;
        });
    }

    std::shared_ptr<get_draft_handler> face::get_draft(const QString& contact)
    {
        auto handler = std::make_shared<get_draft_handler>();
        auto holder = std::make_shared<draft>();
        queue(
            "get_draft",
            [history = history_, contact, holder] {
                *holder = history->get_draft(contact);
                return 0;
            },
            [handler, holder](int32_t) { deliver(handler, *holder); });
        return handler;
    }

    std::shared_ptr<set_draft_handler> face::set_draft(const QString& contact, const draft& d)
    {
        if (lcDraft().isDebugEnabled())
            qCDebug(lcDraft, "draft message size: %lld, state: %d, time: %d, local time: %lld",
                    static_cast<long long>(d.message ? d.message->text.size() : 0), d.state, d.time, static_cast<long long>(d.local_timestamp));
        auto handler = std::make_shared<set_draft_handler>();
        auto taken = std::make_shared<bool>(false);
        queue(
            "set_draft",
            [history = history_, contact, d, taken] {
                history->get_contact_archive(contact)->set_draft(d);
                *taken = true;
                return 0;
            },
            [handler, taken](int32_t) { deliver(handler, *taken); });
        return handler;
    }

    std::shared_ptr<get_scheduled_state_handler> face::get_scheduled_state(const QString& contact)
    {
        qCInfo(lcScheduledMessages, "for contact=%s", contact.toLocal8Bit().constData());
        auto handler = std::make_shared<get_scheduled_state_handler>();
        auto holder = std::make_shared<scheduled_state>();
        queue(
            "get_scheduled_state",
            [history = history_, contact, holder] {
                *holder = history->get_scheduled_state(contact);
                return 0;
            },
            [handler, holder](int32_t) { deliver(handler, *holder); });
        return handler;
    }

    std::shared_ptr<set_scheduled_state_handler> face::set_scheduled_state(const QString& contact, const scheduled_state& state)
    {
        qCInfo(lcScheduledMessages, "for contact=%s", contact.toLocal8Bit().constData());
        auto handler = std::make_shared<set_scheduled_state_handler>();
        queue(
            "set_scheduled_state",
            [history = history_, contact, state] {
                history->get_contact_archive(contact)->set_scheduled_state(state);
                return 0;
            },
            [handler](int32_t result) { deliver(handler, result); });
        return handler;
    }

    face::status face::add_pending_draft_contact(const QString& contact, int64_t time)
    {
        return queue_status("add_pending_draft_contact", [history = history_, contact, time] {
            history->drafts().add(contact, time);
            return 0;
        });
    }

    face::status face::remove_pending_draft_contact(const QString& contact, int64_t time)
    {
        return queue_status("remove_pending_draft_contact", [history = history_, contact, time] {
            history->drafts().remove(contact.toStdString(), time);
            return 0;
        });
    }

    std::shared_ptr<get_pending_draft_contact_handler> face::get_next_pending_draft_contact()
    {
        auto handler = std::make_shared<get_pending_draft_contact_handler>();
        auto contact = std::make_shared<std::string>();
        queue(
            "get_next_pending_draft_contact",
            [history = history_, contact] {
                *contact = history->drafts().next();
                return 0;
            },
            [handler, contact](int32_t) { deliver(handler, *contact); });
        return handler;
    }

    // allowed reactions and reaction indicators

    std::shared_ptr<async_allowed_reactions_handler> face::get_allowed_reactions(const QString& contact)
    {
        auto handler = std::make_shared<async_allowed_reactions_handler>();
        auto holder = std::make_shared<allowed_reactions_data>();
        queue(
            "get_allowed_reactions",
            [history = history_, contact, holder] {
                *holder = contact.isEmpty() ? history->allowed_reactions().get() : history->get_contact_archive(contact)->get_allowed_reactions();
                return 0;
            },
            [handler, holder](int32_t) { deliver(handler, *holder); });
        return handler;
    }

    std::shared_ptr<async_int_64_handler> face::get_allowed_reactions_last_update(const QString& contact)
    {
        auto handler = std::make_shared<async_int_64_handler>();
        auto holder = std::make_shared<int64_t>(0);
        queue(
            "get_allowed_reactions_last_update",
            [history = history_, contact, holder] {
                *holder = contact.isEmpty() ? history->allowed_reactions().last_update()
                                            : history->get_contact_archive(contact)->get_allowed_reactions_last_update();
                return 0;
            },
            [handler, holder](int32_t) { deliver(handler, *holder); });
        return handler;
    }

    std::shared_ptr<async_reactions_order_handler> face::get_reactions_order_map(const QString& contact)
    {
        auto handler = std::make_shared<async_reactions_order_handler>();
        auto holder = std::make_shared<reactions_order_map>();
        queue(
            "get_reactions_order_map",
            [history = history_, contact, holder] {
                *holder = contact.isEmpty() ? history->allowed_reactions().order_map()
                                            : history->get_contact_archive(contact)->get_reactions_order_map();
                return 0;
            },
            [handler, holder](int32_t) { deliver(handler, *holder ? **holder : QHash<QString, int>()); });
        return handler;
    }

    face::status face::set_allowed_reactions(const allowed_reactions_data& data)
    {
        return set_chats_allowed_reactions(std::make_shared<std::vector<allowed_reactions_data>>(1, data));
    }

    face::status face::set_chats_allowed_reactions(std::shared_ptr<std::vector<allowed_reactions_data>> records)
    {
        return queue_status("set_chats_allowed_reactions", [history = history_, records] {
            if (!records)
                return 0;
            for (const auto& data : *records)
            {
                if (data.chat_id.empty())
                    history->allowed_reactions().set(data);
                else
                    history->get_contact_archive(QString::fromStdString(data.chat_id))->set_allowed_reactions(data);
            }
            return 0;
        });
    }

    face::status face::update_allowed_reactions(const allowed_reactions_data& data)
    {
        return queue_status("update_allowed_reactions", [history = history_, data] {
            if (!data.chat_id.empty())
                history->get_contact_archive(QString::fromStdString(data.chat_id))->update_allowed_reactions(data);
            return 0;
        });
    }

    face::status face::clear_allowed_reactions_cache()
    {
        return queue_status("clear_allowed_reactions_cache", [history = history_] {
            history->clear_allowed_reactions_cache();
            return 0;
        });
    }

    face::status face::set_reaction_indicators(const reaction_indicators_data& data)
    {
        return queue_status("set_reaction_indicators", [history = history_, data] {
            history->reaction_indicators().set_data(data);
            return 0;
        });
    }

    std::shared_ptr<async_reaction_indicators_handler> face::get_reaction_indicators()
    {
        auto handler = std::make_shared<async_reaction_indicators_handler>();
        auto holder = std::make_shared<reaction_indicators_data>();
        queue(
            "get_reaction_indicators",
            [history = history_, holder] {
                *holder = history->reaction_indicators().get_data();
                return 0;
            },
            [handler, holder](int32_t) { deliver(handler, *holder); });
        return handler;
    }

    face::status face::clear_reaction_indicators()
    {
        return queue_status("clear_reaction_indicators", [history = history_] {
            history->reaction_indicators().clear();
            return 0;
        });
    }

    // pending messages and deletes

    face::status face::insert_or_update_not_sent_message(const std::string& contact, not_sent_message_sptr message)
    {
        return queue_status("insert_or_update_message", [history = history_, contact, message] {
            history->pending().insert_or_update_not_sent_message(contact, message);
            return 0;
        });
    }

    face::status face::update_if_exist_not_sent_message(const std::string& contact, not_sent_message_sptr message)
    {
        return queue_status("update_if_exist_not_sent_message", [history = history_, contact, message] {
            return history->pending().update_if_exist_not_sent_message(contact, message) ? 1 : 0;
        });
    }

    face::status face::update_message_post_time(const std::string& internal_id, std::chrono::system_clock::time_point time)
    {
        return queue_status("update_message_post_time", [history = history_, internal_id, time] {
            history->pending().update_message_post_time(internal_id, time);
            return 0;
        });
    }

    face::status face::mark_message_duplicated(const std::string& internal_id)
    {
        return queue_status("mark_message_duplicated", [history = history_, internal_id] {
            history->pending().mark_message_duplicated(internal_id);
            return 0;
        });
    }

    face::status face::mark_message_as_rejected_by_server(const std::string& contact, const std::string& request_id, int32_t code)
    {
        return queue_status("mark_message_as_rejected_by_server", [history = history_, contact, request_id, code] {
            history->pending().mark_message_as_rejected_by_server(contact, request_id, code);
            return 0;
        });
    }

    face::status face::remove_messages_from_not_sent(const QString& contact, bool drop_edits, history_block_sptr messages)
    {
        return queue_status("remove_messages_from_not_sent",
                            [history = history_, contact, drop_edits, messages, now = std::chrono::steady_clock::now()] {
                                history->remove_messages_from_not_sent(contact, drop_edits, messages, now);
                                return 0;
                            });
    }

    face::status face::remove_messages_from_not_sent(const QString& contact, bool drop_edits, history_block_sptr first, history_block_sptr second)
    {
        return queue_status("remove_messages_from_not_sent2",
                            [history = history_, contact, drop_edits, first, second, now = std::chrono::steady_clock::now()] {
                                for (const auto& list : { first, second })
                                {
                                    if (list && !list->empty())
                                        history->remove_messages_from_not_sent(contact, drop_edits, list, now);
                                }
                                return 0;
                            });
    }

    face::status face::remove_messages_from_not_sent(const QString& contact, bool drop_edits, history_message_sptr message)
    {
        return remove_messages_from_not_sent(contact, drop_edits, std::make_shared<history_block>(1, message));
    }

    face::status face::drop_not_sent_messages(std::vector<std::string>&& internal_ids)
    {
        return queue_status("drop_not_sent_messages", [history = history_, ids = std::move(internal_ids)] {
            for (const auto& id : ids)
                history->pending().drop_not_sent_message(id);
            return 0;
        });
    }

    face::status face::drop_not_sent_messages_from_chat(const std::string& contact, PendingMessageType type)
    {
        return queue_status("drop_not_sent_messages_from_chat", [history = history_, contact, type] {
            history->pending().drop_not_sent_messages_from_chat(contact, type);
            return 0;
        });
    }

    std::shared_ptr<not_sent_messages_handler> face::find_pending(const char* name, std::function<not_sent_message_sptr(local_history&)> lookup)
    {
        auto handler = std::make_shared<not_sent_messages_handler>();
        auto holder = std::make_shared<not_sent_message_sptr>();
        queue(
            name,
            [history = history_, lookup = std::move(lookup), holder] {
                *holder = lookup(*history);
                return *holder ? 0 : -1;
            },
            [handler, holder](int32_t result) { deliver(handler, result == 0 ? *holder : nullptr); });
        return handler;
    }

    std::shared_ptr<not_sent_messages_handler> face::get_pending_message()
    {
        return find_pending("get_pending_message", [](local_history& h) { return h.pending().get_pending_message(); });
    }

    std::shared_ptr<not_sent_messages_handler> face::get_pending_message_by_aimid(const std::string& contact)
    {
        return find_pending("get_pending_message_by_aimid", [contact](local_history& h) { return h.pending().get_pending_message_by_aimid(contact); });
    }

    std::shared_ptr<not_sent_messages_handler> face::get_not_sent_message_by_iid(const std::string& internal_id)
    {
        return find_pending("get_not_sent_message_by_iid",
                            [internal_id](local_history& h) { return h.pending().get_not_sent_message_by_iid(internal_id); });
    }

    std::shared_ptr<request_buddies_handler> face::get_not_sent_messages(const QString& contact, PendingMessageType type)
    {
        auto handler = std::make_shared<request_buddies_handler>();
        auto messages = std::make_shared<history_block>();
        queue(
            "get_not_sent_messages",
            [history = history_, contact, type, messages] {
                qDebug().noquote() << QStringLiteral("-> get_not_sent_messages(%1, %2)").arg(contact).arg(static_cast<int>(type));
                history->pending().get_not_sent_messages(contact.toStdString(), type, *messages);
                return 0;
            },
            [handler, messages](int32_t) { deliver(handler, messages, first_load::already_loaded, std::make_shared<read_errors>()); });
        return handler;
    }

    std::shared_ptr<has_not_sent_handler> face::has_not_sent_messages(const QString& contact, PendingMessageType type)
    {
        auto handler = std::make_shared<has_not_sent_handler>();
        auto answer = std::make_shared<bool>(false);
        queue(
            "has_not_sent_messages",
            [history = history_, contact, type, answer] {
                *answer = history->pending().has_not_sent_messages(contact.toStdString(), type);
                return 0;
            },
            [handler, answer](int32_t) { deliver(handler, *answer); });
        return handler;
    }

    std::shared_ptr<pending_messages_handler> face::get_pending_file_sharing()
    {
        auto handler = std::make_shared<pending_messages_handler>();
        auto list = std::make_shared<std::vector<not_sent_message_sptr>>();
        queue(
            "get_pending_file_sharing",
            [history = history_, list] {
                history->pending().get_pending_file_sharing(*list);
                return 0;
            },
            [handler, list](int32_t) { deliver(handler, *list); });
        return handler;
    }

    std::shared_ptr<pending_contacts_handler> face::get_pending_contacts()
    {
        auto handler = std::make_shared<pending_contacts_handler>();
        auto list = std::make_shared<std::vector<std::string>>();
        queue(
            "get_pending_contacts",
            [history = history_, list] {
                *list = history->pending().get_pending_contacts();
                return 0;
            },
            [handler, list](int32_t) { deliver(handler, *list); });
        return handler;
    }

    std::shared_ptr<insert_pending_delete_message_handler> face::insert_pending_delete_message(const std::string& contact, const delete_message& d)
    {
        auto handler = std::make_shared<insert_pending_delete_message_handler>();
        auto held = std::make_shared<delete_message>(d);
        auto contact_bytes = std::make_shared<std::string>(contact);
        queue(
            "insert_pending_delete_message",
            [history = history_, contact_bytes, held] {
                return history->pending().insert_pending_delete_message(QString::fromStdString(*contact_bytes), *held);
            },
            [handler, held, contact_bytes](int32_t) { deliver(handler, held->get_message_id(), std::string_view(*contact_bytes)); });
        return handler;
    }

    void face::get_pending_delete_message(std::function<void(bool, const QString&, const delete_message&)> callback)
    {
        auto contact = std::make_shared<QString>();
        auto record = std::make_shared<std::unique_ptr<delete_message>>();
        queue(
            "get_pending_delete_message",
            [history = history_, contact, record] { return history->pending().get_pending_delete_message(*contact, *record) ? 0 : -1; },
            [callback = std::move(callback), contact, record](int32_t result) {
                if (!callback)
                    return;
                const delete_message empty({}, -1, {}, delete_operation::del_for_me);
                callback(result != 0, *contact, *record ? **record : empty);
            });
    }

    void face::get_pending_delete_messages(std::function<void(bool, const QString&, const std::vector<delete_message>&)> callback)
    {
        auto contact = std::make_shared<QString>();
        auto records = std::make_shared<std::vector<delete_message>>();
        auto record = executer_->run_async_function(
            [history = history_, contact, records] { return history->pending().get_pending_delete_messages(*contact, *records) ? 0 : -1; }, QString());
        record->on_result_ = [callback = std::move(callback), contact, records](int32_t result) {
            if (callback)
                callback(result != 0, *contact, *records);
        };
    }

    void face::remove_pending_delete_message(const std::string& contact, const delete_message& d)
    {
        queue(
            "remove_pending_delete_message",
            [history = history_, contact, d] {
                history->pending().remove_pending_delete_message(QString::fromStdString(contact), d);
                return 0;
            },
            {});
    }
}
