#include "core/archive/contact_archive.h"

#include <chrono>

#include <QDebug>
#include <QtEndian>

#include <re2/re2.h>

#include "common/files/file_utils.h"
#include "common/log/log_categories.h"
#include "core/archive/file_replace.h"
#include "core/configuration/features.h"

namespace core::archive
{
    namespace archive_files
    {
        // Each name is built once per process: the file family's suffix and its version.
        const std::wstring& index()
        {
            static const std::wstring name = L"_idx6";
            return name;
        }
        const std::wstring& data()
        {
            static const std::wstring name = L"_db6";
            return name;
        }
        const std::wstring& state()
        {
            static const std::wstring name = L"_ste6";
            return name;
        }
        const std::wstring& mentions()
        {
            static const std::wstring name = L"_mentions1";
            return name;
        }
        const std::wstring& gallery_cache()
        {
            static const std::wstring name = L"_gc4";
            return name;
        }
        const std::wstring& gallery_state()
        {
            static const std::wstring name = L"_gs4";
            return name;
        }
        const std::wstring& reactions_index()
        {
            static const std::wstring name = L"_reactions_idx1";
            return name;
        }
        const std::wstring& reactions_data()
        {
            static const std::wstring name = L"_reactions_db1";
            return name;
        }
        const std::wstring& threads_index()
        {
            static const std::wstring name = L"_thrd_idx1";
            return name;
        }
        const std::wstring& threads_data()
        {
            static const std::wstring name = L"_thrd_db1";
            return name;
        }
        const std::wstring& draft()
        {
            static const std::wstring name = L"_draft1";
            return name;
        }
        const std::wstring& scheduled()
        {
            static const std::wstring name = L"_scheduled1";
            return name;
        }
        const std::wstring& allowed_reactions()
        {
            static const std::wstring name = L"_allowed_reactions1";
            return name;
        }
        const std::wstring& edit_backups()
        {
            static const std::wstring name = L"_edit_backups1";
            return name;
        }
    }

    namespace
    {
        using clock = std::chrono::steady_clock;

        int64_t elapsed_ms(clock::time_point start)
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - start).count() / 1000000;
        }

        bool in_range(int64_t id, int64_t mark) { return id > 0 && id <= mark; }

        // Whether an incoming message differs from its index entry in a way worth a write.
        bool changed(const history_message& m, const message_header& h)
        {
            return m.is_patch() != h.is_patch() || (!m.quotes.empty() && !m.quotes.front().chat_name.empty()) || m.prev_msgid != h.prev_msgid
                   || is_version_less(h.update_patch_version, m.update_patch_version) || !h.has_data()
                   || (m.has_shared_contact() && !h.has_shared_contact) || (m.has_poll() && !h.has_poll)
                   || m.has_reactions() != h.has_reactions || m.has_thread() != h.has_thread || (m.has_task() && !h.has_task);
        }

        const re2::RE2& russian_letters()
        {
            static const re2::RE2 expression("[абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ]");
            return expression;
        }
    }

    contact_archive::contact_archive(std::wstring folder, QString contact)
        : archive_path_(std::move(folder))
        , contact_(std::move(contact))
    {
        const auto utf8 = contact_.toStdString();
        index_ = std::make_unique<archive_index>(file(archive_files::index()), utf8);
        data_ = std::make_unique<messages_data>(file(archive_files::data()));
        state_ = std::make_unique<archive_state>(file(archive_files::state()), utf8);
        mentions_ = std::make_unique<mentions_me>(file(archive_files::mentions()));
        gallery_ = std::make_unique<gallery_storage>(file(archive_files::gallery_cache()), file(archive_files::gallery_state()));
        reactions_ = std::make_unique<reactions_storage>(file(archive_files::reactions_index()), file(archive_files::reactions_data()));
        threads_ = std::make_unique<thread_update_storage>(file(archive_files::threads_index()), file(archive_files::threads_data()));
        draft_ = std::make_unique<draft_storage>(file(archive_files::draft()));
        scheduled_path_ = file(archive_files::scheduled());
        allowed_reactions_ = std::make_unique<allowed_reactions_storage>(file(archive_files::allowed_reactions()), contact_);
        load_edit_backups();
    }

    contact_archive::~contact_archive()
    {
        // Freed in the reverse order of making: edit backups first, index last.
        edit_backups_.clear();
        allowed_reactions_.reset();
        draft_.reset();
        threads_.reset();
        reactions_.reset();
        gallery_.reset();
        mentions_.reset();
        state_.reset();
        data_.reset();
        index_.reset();
    }

    void contact_archive::load_from_local(first_load& loaded)
    {
        if (local_loaded_)
        {
            loaded = first_load::already_loaded;
            return;
        }
        local_loaded_ = true;
        loaded = first_load::loaded_now;

        auto start = clock::now();
        if (!index_->load_from_local() && index_->last_error() != 2)
        {
            // A file that could not be read whole is kept before it is written anew from what
            // was read; the torn end of an append that never completed held nothing stored.
            const bool only_torn_end = index_->last_error() == 5 && !index_->skipped_damage();
            if (only_torn_end || keep_aside(file(archive_files::index())))
                index_->save_all();
        }
        index_load_ms_ = elapsed_ms(start);

        start = clock::now();
        if (!mentions_->load_from_local())
            mentions_->save_all();
        mentions_load_ms_ = elapsed_ms(start);

        start = clock::now();
        gallery_->load_from_local();
        gallery_load_ms_ = elapsed_ms(start);

        const int64_t first = index_->get_first_id();
        if (first > 0)
        {
            const auto& state = state_->get_state();
            if (state.has_del_up_to() && first < state.get_del_up_to())
            {
                const int64_t mark = state.get_del_up_to();
                reset_last_message_up_to(mark);
                index_->delete_up_to(mark);
            }
        }

        if (mentions_->get_first_id())
        {
            const dlg_state state = state_->get_state();
            const int64_t b = state.has_del_up_to() ? state.get_del_up_to() : -1;
            const int64_t c = state.last_read_mention_ > 0 ? state.last_read_mention_ : -1;
            const int64_t mark = std::max(b, c);
            if (mark > 0)
                mentions_->delete_up_to(mark);
        }
    }

    void contact_archive::reset_last_message_up_to(int64_t mark)
    {
        dlg_state copy = state_->get_state();
        if (in_range(copy.get_last_message().msgid, mark) || in_range(copy.get_last_msgid(), mark))
        {
            copy.reset_last_message();
            copy.set_last_msgid(-1);
            dlg_state_changes changes;
            state_->merge_state(copy, changes);
        }
    }

    std::string contact_archive::loading_metrics() const
    {
        return "index: " + std::to_string(index_load_ms_) + " ms\r\n" + "mentions: " + std::to_string(mentions_load_ms_) + " ms\r\n" + "gallery: "
               + std::to_string(gallery_load_ms_) + " ms\r\n";
    }

    void contact_archive::get_message_headers(int64_t from, int64_t count_early, int64_t count_later, headers_list& out)
    {
        index_->get_messages(from, count_early, count_later, out, 1);
    }

    bool contact_archive::get_messages(const headers_list& headers, history_block& out, read_errors& errors)
    {
        if (headers.empty())
            return false;
        read_errors found;
        data_->get_messages(headers, out, found);
        for (const auto& [id, code] : found)
        {
            if (id > 0)
                index_->invalidate_message_data(id, 1);
        }
        errors = std::move(found);
        return !out.empty();
    }

    bool contact_archive::get_messages_buddies(const std::vector<int64_t>& ids, history_block& out, read_errors& errors)
    {
        headers_list headers;
        for (const auto id : ids)
        {
            message_header h;
            if (index_->get_header(id, h) && !h.is_patch())
                headers.push_back(std::move(h));
        }
        return get_messages(headers, out, errors);
    }

    void contact_archive::delete_messages_up_to(int64_t id)
    {
        first_load ignored;
        load_from_local(ignored);
        reset_last_message_up_to(id);
        index_->delete_up_to(id);
    }

    void contact_archive::drop_history()
    {
        index_->clear();
        index_->save_all();
        data_->clear();
    }

    void contact_archive::free_dialog()
    {
        index_->clear();
        gallery_->clear();
        local_loaded_ = false;
    }

    bool contact_archive::invalidate_history()
    {
        first_load ignored;
        load_from_local(ignored);
        index_->invalidate_history();
        return index_->save_all();
    }

    bool contact_archive::invalidate_message_data(const std::vector<int64_t>& ids)
    {
        first_load ignored;
        load_from_local(ignored);
        for (const auto id : ids)
            index_->invalidate_message_data(id, 0);
        return index_->save_all();
    }

    bool contact_archive::invalidate_message_data(int64_t from, int64_t count_early, int64_t count_later)
    {
        first_load ignored;
        load_from_local(ignored);
        index_->invalidate_message_data(from, count_early, count_later);
        return index_->save_all();
    }

    bool contact_archive::make_holes()
    {
        first_load ignored;
        load_from_local(ignored);
        index_->make_holes();
        return index_->save_all();
    }

    void contact_archive::optimize_index()
    {
        if (index_->need_optimization())
            index_->optimize();
    }

    std::optional<std::string> contact_archive::get_locale()
    {
        headers_list headers;
        index_->get_messages(-1, 10, 0, headers, 1);
        if (headers.empty())
            return std::nullopt;
        history_block messages;
        read_errors errors;
        get_messages(headers, messages, errors);
        for (const auto& m : messages)
        {
            if (errors.end() != std::find_if(errors.begin(), errors.end(), [&](const auto& e) { return e.first == m->msgid; }))
                continue;
            if (re2::RE2::PartialMatch(m->get_text().toStdString(), russian_letters()))
                return std::string("ru_RU");
        }
        return std::nullopt;
    }

    void contact_archive::get_memory_usage(int64_t& index_bytes, int64_t& gallery_bytes) const
    {
        index_bytes = index_->get_memory_usage();
        gallery_bytes = gallery_->memory_usage();
    }

    // history updates

    void contact_archive::update_history(const history_block_sptr& messages, headers_list& headers, dlg_state& state,
                                         dlg_state_changes& /*changes*/, storage::result_type& result, int64_t older_id, bool no_older_message)
    {
        state = state_->get_state();
        const int64_t del_up_to = state.get_del_up_to();

        history_block to_write;
        to_write.reserve(messages ? messages->size() : 0);
        if (messages)
        {
            for (const auto& m : *messages)
            {
                message_header h;
                if (index_->get_header(m->msgid, h) && !changed(*m, h))
                    continue;
                if (m->msgid >= 1 && m->msgid <= del_up_to)
                {
                    qDebug().noquote() << QStringLiteral("skipped obsolete message id=<%1> is_patch=<%2> del_up_to=<%3>")
                                              .arg(m->msgid)
                                              .arg(m->is_patch() ? QStringLiteral("yes") : QStringLiteral("no"))
                                              .arg(del_up_to);
                    continue;
                }
                if (m->prev_msgid >= 1 && m->prev_msgid <= del_up_to)
                {
                    qDebug().noquote() << QStringLiteral("fixed message prev_msgid id=<%1> prev_id=<%2> del_up_to=<%3>")
                                              .arg(m->msgid)
                                              .arg(m->prev_msgid)
                                              .arg(del_up_to);
                    m->prev_msgid = -1;
                }
                to_write.push_back(m);
            }
        }

        if (to_write.empty())
        {
            // The only possible write: the stored older message loses its link to older history.
            if (older_id == -1 || !no_older_message)
                return;
            message_header h;
            if (!index_->get_header(older_id, h) || h.is_patch())
                return;
            read_errors errors;
            data_->get_messages({ h }, to_write, errors);
            for (const auto& [id, code] : errors)
            {
                if (id >= 1)
                    index_->invalidate_message_data(id, 1);
            }
            if (!errors.empty())
                std::erase_if(to_write, [&](const history_message_sptr& m) {
                    return std::any_of(errors.begin(), errors.end(), [&](const auto& e) { return e.first == m->msgid && e.second > 0; });
                });
            if (to_write.empty())
                return;
            to_write.front()->prev_msgid = -1;
        }

        // Bodies first, so that no index entry ever points at data that was not written.
        result = data_->update(to_write);
        if (!result.succeeded)
        {
            qCritical("update data error");
            return;
        }
        result = index_->add_messages(to_write, headers);
        if (!result.succeeded)
            qCritical("update index error");
    }

    void contact_archive::update_message_data(const history_message& message)
    {
        message_header h;
        if (!index_->get_header(message.msgid, h))
            return;
        history_block stored;
        read_errors errors;
        data_->get_messages({ h }, stored, errors);
        // A body that could not be read is not edited: its stand-in would become the backup.
        if (stored.empty() || !errors.empty())
            return;
        auto& current = stored.front();
        edit_backups_[message.msgid] = std::make_shared<history_message>(*current);
        current->update_content(message);
        if (!data_->update({ current }).succeeded)
        {
            qCritical("update data error");
            return;
        }
        headers_list headers;
        if (!index_->add_messages({ current }, headers).succeeded)
        {
            qCritical("update index error");
            return;
        }
        save_edit_backups();
    }

    void contact_archive::revert_editing_message(int64_t id)
    {
        const auto it = edit_backups_.find(id);
        if (it == edit_backups_.end())
            return;
        const auto backup = it->second;
        const auto finish = [this, id] {
            edit_backups_.erase(id);
            save_edit_backups();
        };
        message_header h;
        if (!index_->get_header(id, h))
            return finish();
        if (!data_->update({ backup }).succeeded)
        {
            qCritical("revert edit: update data error");
            return finish();
        }
        headers_list headers;
        if (!index_->add_messages({ backup }, headers).succeeded)
        {
            qCritical("revert edit: update index error");
            return finish();
        }
        dlg_state copy = state_->get_state();
        if (copy.get_last_msgid() > 0 && copy.get_last_msgid() == id)
        {
            copy.set_last_message(*backup);
            dlg_state_changes changes;
            state_->merge_state(copy, changes);
        }
        finish();
    }

    void contact_archive::clear_edit_backup(int64_t id)
    {
        if (edit_backups_.erase(id))
            save_edit_backups();
    }

    void contact_archive::load_edit_backups()
    {
        edit_backups_.clear();
        const QByteArray content = Utils::readFile(QString::fromStdWString(file(archive_files::edit_backups())));
        if (content.isEmpty())
            return;
        const char* p = content.constData();
        int64_t left = content.size();
        const auto read_i32 = [&](int32_t& out) {
            if (left < 4)
                return false;
            out = qFromBigEndian<qint32>(p);
            p += 4;
            left -= 4;
            return true;
        };
        int32_t count = 0;
        if (!read_i32(count))
            return;
        // A count larger than the records present gives the records present.
        for (int32_t n = 0; n < count && left > 0; ++n)
        {
            int32_t length = 0;
            if (!read_i32(length))
                break;
            if (length <= 0)
                continue;
            if (left < length)
                break;
            auto message = std::make_shared<history_message>();
            const bool parsed = message->unserialize(std::string_view(p, static_cast<size_t>(length))) == 0;
            p += length;
            left -= length;
            if (parsed)
                edit_backups_[message->msgid] = std::move(message);
        }
    }

    void contact_archive::save_edit_backups()
    {
        const QString path = QString::fromStdWString(file(archive_files::edit_backups()));
        if (edit_backups_.empty())
        {
            Utils::removeFile(path);
            return;
        }
        QByteArray image;
        char word[4];
        qToBigEndian<qint32>(static_cast<qint32>(edit_backups_.size()), word);
        image.append(word, 4);
        for (const auto& [id, message] : edit_backups_)
        {
            tools::binary_stream bytes;
            message->serialize(bytes);
            qToBigEndian<qint32>(static_cast<qint32>(bytes.available()), word);
            image.append(word, 4);
            image.append(bytes.read_available(), static_cast<qsizetype>(bytes.available()));
        }
        Utils::saveDataToFile(path, image, Utils::WriteMode::Overwrite);
    }

    // dialog state

    dlg_state contact_archive::get_dlg_state()
    {
        dlg_state result = state_->get_state();
        if (core::is_drafts_enabled())
        {
            const auto d = draft_->get();
            if (lcDraft().isDebugEnabled())
                qCDebug(lcDraft, "contact %s, state %d, time %d", contact_.toLocal8Bit().constData(), d.state, d.time);
            if (d.message && d.state != 0)
                result.set_draft(d);
        }
        return result;
    }

    unreads contact_archive::get_unreads()
    {
        const dlg_state copy = state_->get_state();
        return { copy.attention_, static_cast<int32_t>(copy.get_unread_count()), static_cast<int32_t>(copy.get_unread_mentions_count()) };
    }

    bool contact_archive::update_attention_attribute(bool value)
    {
        if (state_->has_state())
            state_->state().attention_ = value;
        return state_->save();
    }

    void contact_archive::set_allowed_reactions(const allowed_reactions_data& data)
    {
        if (data.version > allowed_reactions_->get().version)
            allowed_reactions_->set(data);
    }

    void contact_archive::clear_allowed_reactions_cache()
    {
        allowed_reactions_->clear();
        reactions_->clear();
    }
}
