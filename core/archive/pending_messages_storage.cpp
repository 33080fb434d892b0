#include "core/archive/pending_messages_storage.h"

#include <QDebug>
#include <QFileInfo>

#include "core/archive/archive_file.h"
#include "core/archive/file_replace.h"
#include "core/archive/tlv_form.h"
#include "core/tools/internal_id.h"

namespace core::archive
{
    namespace
    {
        bool of_type(const not_sent_message& m, PendingMessageType type)
        {
            const bool scheduled = m.get_message()->scheduled_meta_.has_value();
            return type == PendingMessageType::scheduled ? scheduled : !scheduled;
        }

        std::string utf8(const QString& text) { return text.toStdString(); }

        // Reads every block of a file as a pack of type-0 records and hands each record on.
        template <typename OnRecord>
        bool read_records(const std::wstring& path, OnRecord on_record)
        {
            storage file(path);
            if (!open_archive_file(file, open_mode::read))
                return false;
            file_closer close{ file };
            bool parsed = true;
            tools::binary_stream block;
            while (file.read_data_block(-1, block))
            {
                const tlv_form::pack_view pack(tlv_form::unread(block));
                parsed = parsed && pack.ok();
                for (const auto& record : pack.items())
                    on_record(tlv_form::pack_view(record));
                block.reset();
            }
            return parsed;
        }

        // Writes records as packs of type-0 records, each block below the storage's block limit,
        // so that any number of records can be read back.
        template <typename Items, typename Write>
        bool write_records(const std::wstring& path, const Items& items, Write write_one)
        {
            return rewrite_blocks(path, [&](storage& file) {
                tools::binary_stream payload;
                tools::binary_stream record;
                bool ok = true;
                const auto flush = [&] {
                    if (payload.available() == 0)
                        return;
                    int64_t offset = 0;
                    ok = file.write_data_block(payload, offset).succeeded && ok;
                    payload.reset();
                };
                for (const auto& item : items)
                {
                    record.reset();
                    tlv_form::writer w(record);
                    const auto mark = w.begin(0);
                    write_one(w, item);
                    w.end(mark);
                    if (record.available() > storage::block_size_limit())
                    {
                        qCritical("CORE: pending record too large to store: %lld bytes", static_cast<long long>(record.available()));
                        continue;
                    }
                    if (payload.available() + record.available() > storage::block_size_limit())
                        flush();
                    payload.write_bytes(record.read_available(), record.available());
                }
                flush();
                return ok;
            });
        }
    }

    pending_messages_storage::pending_messages_storage(std::wstring pending_path, std::wstring deleted_path)
        : pending_path_(std::move(pending_path))
        , deleted_path_(std::move(deleted_path))
    {
        load_pending();
        load_deleted();
    }

    bool pending_messages_storage::load_pending()
    {
        return read_records(pending_path_, [this](const tlv_form::pack_view& pack) {
            if (auto message = not_sent_message::make_not_sent_message_from_tlv(pack))
                pending_[utf8(message->get_aimid())].push_back(std::move(message));
        });
    }

    bool pending_messages_storage::load_deleted()
    {
        return read_records(deleted_path_, [this](const tlv_form::pack_view& pack) {
            if (auto deletion = make_delete_message_from_tlv(pack))
                deleted_[utf8(deletion->get_contact())].push_back(std::move(*deletion));
        });
    }

    bool pending_messages_storage::save_pending() const
    {
        std::vector<not_sent_message_sptr> all;
        for (const auto& [contact, list] : pending_)
            all.insert(all.end(), list.begin(), list.end());
        return write_records(pending_path_, all, [](tlv_form::writer& w, const not_sent_message_sptr& m) { m->serialize(w); });
    }

    bool pending_messages_storage::save_deleted() const
    {
        std::vector<const delete_message*> all;
        for (const auto& [contact, list] : deleted_)
            for (const auto& d : list)
                all.push_back(&d);
        return write_records(deleted_path_, all, [](tlv_form::writer& w, const delete_message* d) { d->serialize(w); });
    }

    bool pending_messages_storage::replace_in(pending_list& list, const not_sent_message_sptr& message)
    {
        const auto& incoming = *message->get_message();
        for (auto& stored : list)
        {
            const auto& old = *stored->get_message();
            const bool same = old.internal_id == incoming.internal_id || (incoming.msgid != -1 && old.msgid == incoming.msgid);
            if (!same)
                continue;
            // Upload results survive an edited copy from the GUI.
            auto& target = *message->get_message();
            if (old.file_sharing)
            {
                if (!old.file_sharing->uri.empty() || !old.file_sharing->local_path.empty())
                    target.file_sharing = old.file_sharing;
            }
            else if (!old.file_sharing_group_.isEmpty())
            {
                target.set_file_sharing_group(old.file_sharing_group_);
            }
            if (stored->is_rejected_by_server())
                qInfo("CORE: rejected message will be resend id: %s (it has error: %d)", incoming.internal_id.toStdString().c_str(),
                      static_cast<int>(incoming.send_error));
            message->set_rejected_by_server(false);
            stored = message;
            save_pending();
            qInfo("CORE: message updated: %s", incoming.internal_id.toStdString().c_str());
            return true;
        }
        return false;
    }

    void pending_messages_storage::insert_or_update_not_sent_message(const std::string& contact, const not_sent_message_sptr& message)
    {
        if (contact.empty())
        {
            qCritical("CORE: contact aimid has not been provided");
            return;
        }
        if (!message)
        {
            qCritical("CORE: message pointer has not been provided");
            return;
        }
        // The store keeps its own copy: the caller's object stays the caller's, on its thread.
        const auto own = message->clone();
        auto& list = pending_[contact];
        if (replace_in(list, own))
            return;
        list.push_back(own);
        save_pending();
        qInfo("CORE: pending message inserted for %s; reqId: %s", contact.c_str(), message->get_internal_id().toStdString().c_str());
    }

    bool pending_messages_storage::update_if_exist_not_sent_message(const std::string& contact, const not_sent_message_sptr& message)
    {
        if (contact.empty())
        {
            qCritical("CORE: contact aimid has not been provided");
            return false;
        }
        if (!message)
        {
            qCritical("CORE: message pointer has not been provided");
            return false;
        }
        const auto it = pending_.find(contact);
        return it != pending_.end() && replace_in(it->second, message->clone());
    }

    not_sent_message_sptr pending_messages_storage::get_pending_message() const
    {
        for (const auto& [contact, list] : pending_)
        {
            for (const auto& m : list)
            {
                if (m->is_ready_to_send())
                {
                    qInfo("CORE: get pending for send id: %s", m->get_internal_id().toStdString().c_str());
                    return m->clone();
                }
            }
        }
        return nullptr;
    }

    not_sent_message_sptr pending_messages_storage::get_pending_message_by_aimid(const std::string& contact) const
    {
        const auto it = pending_.find(contact);
        if (it == pending_.end())
            return nullptr;
        for (const auto& m : it->second)
        {
            if (m->is_ready_to_send())
            {
                qInfo("CORE: get pending for send. aimid: %s, reqId: %s", contact.c_str(), m->get_internal_id().toStdString().c_str());
                return m->clone();
            }
        }
        return nullptr;
    }

    not_sent_message_sptr pending_messages_storage::get_not_sent_message_by_iid(const std::string& internal_id) const
    {
        const auto stored = find_by_iid(internal_id);
        return stored ? stored->clone() : nullptr;
    }

    not_sent_message_sptr pending_messages_storage::find_by_iid(const std::string& internal_id) const
    {
        for (const auto& [contact, list] : pending_)
            for (const auto& m : list)
                if (utf8(m->get_internal_id()) == internal_id)
                    return m;
        return nullptr;
    }

    void pending_messages_storage::get_not_sent_messages(const std::string& contact, PendingMessageType type, history_block& out) const
    {
        const auto it = pending_.find(contact);
        if (it == pending_.end())
            return;
        for (const auto& m : it->second)
        {
            if (!of_type(*m, type))
                continue;
            const auto& message = *m->get_message();
            // A file that never reached the server and is gone from the disk cannot be sent.
            if (message.file_sharing && message.file_sharing->uri.empty()
                && !QFileInfo::exists(QString::fromStdString(message.file_sharing->local_path)))
                continue;
            out.push_back(std::make_shared<history_message>(message));
        }
    }

    bool pending_messages_storage::has_not_sent_messages(const std::string& contact, PendingMessageType type) const
    {
        const auto it = pending_.find(contact);
        if (it == pending_.end())
            return false;
        return std::any_of(it->second.begin(), it->second.end(), [type](const auto& m) { return of_type(*m, type); });
    }

    void pending_messages_storage::get_pending_file_sharing(std::vector<not_sent_message_sptr>& out) const
    {
        for (const auto& [contact, list] : pending_)
        {
            for (const auto& m : list)
            {
                const auto& message = *m->get_message();
                const bool has_files = message.file_sharing || !message.file_sharing_group_.isEmpty();
                if (has_files && !m->is_ready_to_send() && !m->is_rejected_by_server())
                    out.push_back(m->clone());
            }
        }
    }

    std::vector<std::string> pending_messages_storage::get_pending_contacts() const
    {
        std::vector<std::string> contacts;
        for (const auto& [contact, list] : pending_)
            contacts.push_back(contact);
        return contacts;
    }

    std::vector<pending_removal> pending_messages_storage::remove_messages_from_not_sent(const QString& contact, bool drop_edits,
                                                                                          const history_block_sptr& accepted)
    {
        std::vector<pending_removal> removed;
        if (contact.isEmpty())
        {
            qCritical("CORE: contact aimid has not been provided");
            return removed;
        }
        if (!accepted)
        {
            qCritical("CORE: target history block has not been provided");
            return removed;
        }
        const auto key = utf8(contact);
        auto& list = pending_[key];
        if (accepted->empty())
            return removed;

        bool matched = false;
        std::vector<delete_message> deletions;
        for (const auto& sent : *accepted)
        {
            qInfo("CORE: remove pending. aimId %s, reqId %s, nid %lld", key.c_str(), sent->internal_id.toStdString().c_str(),
                  static_cast<long long>(sent->msgid));
            for (auto it = list.begin(); it != list.end();)
            {
                const auto& m = *it;
                if (m->get_internal_id() != sent->internal_id && m->get_post_internal_id() != sent->internal_id)
                {
                    ++it;
                    continue;
                }
                matched = true;
                removed.push_back({ m->get_create_time(), m->is_report_timings(), contact, sent->msgid });
                if (m->is_delete_requested())
                {
                    deletions.emplace_back(contact, sent->msgid, m->get_internal_id(), m->get_delete_operation());
                    it = list.erase(it);
                }
                else if (m->is_keep_after_send() && !drop_edits)
                {
                    // An edit made while the message was on its way goes out as a change of it.
                    m->set_message_id(sent->msgid);
                    m->set_keep_after_send(false);
                    m->set_post_internal_id(core::tools::generate_internal_id());
                    ++it;
                }
                else
                {
                    it = list.erase(it);
                }
            }
        }
        if (matched)
        {
            const auto entry = pending_.find(key);
            if (entry != pending_.end() && entry->second.empty())
                pending_.erase(entry);
            save_pending();
        }
        // A delete asked for while the message was on its way now names the accepted message.
        for (const auto& deletion : deletions)
            insert_pending_delete_message(contact, deletion);
        return removed;
    }

    void pending_messages_storage::mark_message_duplicated(const std::string& internal_id)
    {
        if (auto m = find_by_iid(internal_id))
        {
            m->set_duplicated();
            save_pending();
        }
    }

    void pending_messages_storage::mark_message_as_rejected_by_server(const std::string& contact, const std::string& request_id, int32_t code)
    {
        auto& list = pending_[contact];
        for (const auto& m : list)
        {
            if (utf8(m->get_internal_id()) != request_id)
                continue;
            m->set_send_error(code);
            m->set_rejected_by_server(true);
            save_pending();
            qInfo("CORE: pending message marked as dlp failed: %s; reqId: %s", contact.c_str(), request_id.c_str());
            return;
        }
    }

    void pending_messages_storage::update_message_post_time(const std::string& internal_id, std::chrono::system_clock::time_point time)
    {
        if (auto m = find_by_iid(internal_id))
            m->set_post_time(time);
    }

    void pending_messages_storage::drop_not_sent_message(const std::string& internal_id)
    {
        for (auto& [contact, list] : pending_)
        {
            const auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return utf8(m->get_internal_id()) == internal_id; });
            if (it == list.end())
                continue;
            list.erase(it);
            save_pending();
            qInfo("CORE: dropped message %s", internal_id.c_str());
        }
    }

    void pending_messages_storage::drop_not_sent_messages_from_chat(const std::string& contact, PendingMessageType type)
    {
        const auto it = pending_.find(contact);
        if (it == pending_.end())
            return;
        if (std::erase_if(it->second, [type](const auto& m) { return of_type(*m, type); }) > 0)
        {
            save_pending();
            qInfo("CORE: dropped all messages for: %s type: %d", contact.c_str(), static_cast<int>(type));
        }
    }

    void pending_messages_storage::drop(const std::string& contact)
    {
        if (pending_.erase(contact) > 0)
        {
            save_pending();
            qInfo("CORE: drop pendings for: %s", contact.c_str());
        }
        if (deleted_.erase(contact) > 0)
        {
            save_deleted();
            qInfo("CORE: drop deleted for: %s", contact.c_str());
        }
    }

    int32_t pending_messages_storage::insert_pending_delete_message(const QString& contact, const delete_message& deletion)
    {
        const auto key = utf8(contact);
        const auto it = pending_.find(key);
        if (it != pending_.end())
        {
            auto& list = it->second;
            if (deletion.get_operation() == delete_operation::del_up_to)
            {
                std::erase_if(list, [&](const not_sent_message_sptr& m) {
                    return !(deletion.get_message_id() > 0 && deletion.get_message_id() < m->get_message_id() && !m->is_rejected_by_server());
                });
            }
            else
            {
                for (const auto& m : list)
                {
                    const bool by_id = deletion.get_message_id() > 0 && deletion.get_message_id() == m->get_message_id();
                    const bool by_internal_id = !deletion.get_internal_id().isEmpty() && deletion.get_internal_id() == m->get_internal_id();
                    if (by_id || by_internal_id)
                    {
                        m->set_delete_requested(true);
                        m->set_delete_operation(deletion.get_operation());
                    }
                }
            }
            save_pending();
        }
        if (deletion.get_message_id() > 0)
        {
            deleted_[key].push_back(deletion);
            save_deleted();
        }
        return 0;
    }

    int32_t pending_messages_storage::remove_pending_delete_message(const QString& contact, const delete_message& deletion)
    {
        const auto it = deleted_.find(utf8(contact));
        if (it == deleted_.end())
            return -1;
        const auto removed = std::erase(it->second, deletion);
        if (it->second.empty())
            deleted_.erase(it);
        if (removed == 0)
            return -1;
        save_deleted();
        return 0;
    }

    bool pending_messages_storage::get_pending_delete_message(QString& contact, std::unique_ptr<delete_message>& deletion) const
    {
        if (deleted_.empty() || deleted_.begin()->second.empty())
            return false;
        contact = QString::fromStdString(deleted_.begin()->first);
        deletion = std::make_unique<delete_message>(deleted_.begin()->second.front());
        return true;
    }

    bool pending_messages_storage::get_pending_delete_messages(QString& contact, std::vector<delete_message>& deletions) const
    {
        if (deleted_.empty() || deleted_.begin()->second.empty())
            return false;
        contact = QString::fromStdString(deleted_.begin()->first);
        deletions = deleted_.begin()->second;
        return true;
    }
}
