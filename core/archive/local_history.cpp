#include "core/archive/local_history.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include <QDebug>
#include <QDir>

#include "common/log/log_categories.h"
#include "common/utils/chat_id.h"
#include "core/core_dispatcher.h"

namespace core::archive
{
    namespace
    {
        constexpr int64_t history_block_window = 4194304;
        constexpr auto timing_lifetime = std::chrono::nanoseconds(3600000000000LL);

        std::mutex sink_mutex;
        local_history::statistics_sink sink;

        // A contact's folder is its id with "|" as "_". Ids come from the service: path separators,
        // control characters and broken surrogates become "_" as well, and "." or ".." get a
        // leading "_", so that a folder never lies outside the archive.
        std::wstring folder_name(const QString& contact)
        {
            QString name;
            name.reserve(contact.size());
            for (qsizetype i = 0; i < contact.size(); ++i)
            {
                const QChar c = contact.at(i);
                if (c.isHighSurrogate() && i + 1 < contact.size() && contact.at(i + 1).isLowSurrogate())
                {
                    name += c;
                    name += contact.at(++i);
                    continue;
                }
                const bool unsafe = c == QLatin1Char('|') || c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isSurrogate()
                                    || c.unicode() < 0x20 || c.unicode() == 0x7f;
                name += unsafe ? QLatin1Char('_') : c;
            }
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
                name.prepend(QLatin1Char('_'));
            return name.toStdWString();
        }

        int64_t whole_ms(std::chrono::nanoseconds d) { return d.count() / 1000000; }
    }

    void local_history::set_statistics_sink(statistics_sink s)
    {
        std::lock_guard lock(sink_mutex);
        sink = std::move(s);
    }

    local_history::local_history(std::wstring root)
        : root_(std::move(root))
        , pending_(std::make_unique<pending_messages_storage>(root_ + L"/pending.db", root_ + L"/pending.delete.db"))
        , drafts_(std::make_unique<pending_drafts>(root_ + L"/pending.drafts.db"))
        , allowed_reactions_(std::make_unique<allowed_reactions_storage>(root_ + L"/allowed.reactions.db", QString()))
        , indicators_(std::make_unique<reaction_indicators_storage>(root_ + L"/reaction_indicators.db"))
    {
    }

    local_history::~local_history()
    {
        delivery_timings_.clear();
        indicators_.reset();
        allowed_reactions_.reset();
        drafts_.reset();
        pending_.reset();
    }

    contact_archive_sptr local_history::get_contact_archive(const QString& contact)
    {
        const auto key = contact.toStdString();
        if (const auto it = archives_.find(key); it != archives_.end())
            return it->second;
        auto archive = std::make_shared<contact_archive>(root_ + L"/" + folder_name(contact), contact);
        archives_.emplace(key, archive);
        return archive;
    }

    void local_history::update_history(const QString& contact, const history_block_sptr& messages, headers_list& headers, dlg_state& state,
                                       dlg_state_changes& changes, storage::result_type& result, int64_t from, has_older_message_id older)
    {
        auto archive = get_contact_archive(contact);
        first_load loaded;
        archive->load_from_local(loaded);
        archive->update_history(messages, headers, state, changes, result, from, older != has_older_message_id::yes);
    }

    bool local_history::get_messages(const QString& contact, int64_t from, int64_t count_early, int64_t count_later, history_block& out,
                                     bool& first, read_errors& errors)
    {
        auto archive = get_contact_archive(contact);
        first_load loaded;
        archive->load_from_local(loaded);
        first = loaded == first_load::loaded_now;
        const auto start = std::chrono::steady_clock::now();
        headers_list headers;
        archive->get_message_headers(from, count_early, count_later, headers);
        archive->get_messages(headers, out, errors);
        if (first && lcHistory().isDebugEnabled())
        {
            const auto ms = whole_ms(std::chrono::steady_clock::now() - start);
            qCDebug(lcHistory, "local archive loading metrics for %s; %s messages headers and bodies: %d ms", contact.toLocal8Bit().constData(),
                    archive->loading_metrics().c_str(), static_cast<int>(ms));
        }
        return true;
    }

    void local_history::get_messages_buddies(const QString& contact, const std::vector<int64_t>& ids, history_block& out, bool& first,
                                             read_errors& errors)
    {
        auto archive = get_contact_archive(contact);
        first_load loaded;
        archive->load_from_local(loaded);
        first = loaded == first_load::loaded_now;
        archive->get_messages_buddies(ids, out, errors);
    }

    std::vector<int64_t> local_history::get_messages_for_update(const QString& contact)
    {
        return get_contact_archive(contact)->get_messages_for_update();
    }

    std::pair<std::shared_ptr<archive_hole>, archive_hole_error> local_history::get_next_hole(const QString& contact, int64_t from, int64_t depth)
    {
        auto hole = std::make_shared<archive_hole>();
        const auto error = get_contact_archive(contact)->get_next_hole(from, *hole, depth);
        if (error != archive_hole_error::ok)
            return { nullptr, error };
        return { hole, error };
    }

    std::optional<std::string> local_history::get_locale(const QString& contact) { return get_contact_archive(contact)->get_locale(); }

    void local_history::drop_history(const QString& contact)
    {
        qInfo("drop: %s", contact.toUtf8().constData());
        get_contact_archive(contact)->drop_history();
        pending_->drop(contact.toStdString());
        forget_delivery_timings(contact);
    }

    bool local_history::read_history_block(const std::string& contact, tools::binary_stream& out, int64_t& position, int64_t& flag,
                                           int64_t& budget, int64_t write_offset)
    {
        (void)write_offset;
        const auto path = std::filesystem::path(root_ + L"/" + folder_name(QString::fromStdString(contact)) + L"/" + archive_files::data());
        std::ifstream file(path, std::ios::binary);
        if (!file || position < 0 || budget <= 0)
            return false;
        file.seekg(0, std::ios::end);
        const int64_t size = file.tellg();
        // A large file is searched from its newest 4 MiB on.
        if (flag == 0)
        {
            flag = 1;
            if (position == 0 && size > history_block_window)
                position = size - history_block_window;
        }
        const int64_t count = std::min(budget, size - position);
        if (count <= 0)
        {
            position = -1;
            return false;
        }
        file.seekg(position);
        char* room = out.alloc_buffer(count);
        file.read(room, count);
        const int64_t got = file.gcount();
        out.set_output_pos(out.get_output_pos() - (count - got));
        budget -= got;
        position += got;
        if (position >= size)
            position = -1;
        return got > 0;
    }

    void local_history::get_memory_usage(int64_t& index_bytes, int64_t& gallery_bytes) const
    {
        index_bytes = 0;
        gallery_bytes = 0;
        for (const auto& [contact, archive] : archives_)
        {
            int64_t index = 0;
            int64_t gallery = 0;
            archive->get_memory_usage(index, gallery);
            index_bytes += index;
            gallery_bytes += gallery;
        }
    }

    dlg_state local_history::get_dlg_state(const QString& contact) { return get_contact_archive(contact)->get_dlg_state(); }

    std::vector<dlg_state> local_history::get_dlg_states(const std::vector<QString>& contacts)
    {
        std::vector<dlg_state> states;
        states.reserve(contacts.size());
        for (const auto& contact : contacts)
            states.push_back(get_dlg_state(contact));
        return states;
    }

    void local_history::set_dlg_state(const QString& contact, const dlg_state& state, time_point now, dlg_state& out, dlg_state_changes& changes)
    {
        auto archive = get_contact_archive(contact);
        archive->set_dlg_state(state, changes);
        if (!delivery_timings_.empty() && !Utils::isChat(contact) && state.theirs_last_delivered_ != -1)
            complete_delivery_timings(contact, state.theirs_last_delivered_, now);
        out = archive->get_dlg_state();
    }

    draft local_history::get_draft(const QString& contact) { return get_contact_archive(contact)->get_draft(); }

    scheduled_state local_history::get_scheduled_state(const QString& contact) { return get_contact_archive(contact)->get_scheduled_state(); }

    void local_history::clear_allowed_reactions_cache()
    {
        allowed_reactions_->clear();
        const QDir root(QString::fromStdWString(root_));
        if (!root.exists())
            return;
        for (const auto& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
            get_contact_archive(folder)->clear_allowed_reactions_cache();
    }

    void local_history::remove_messages_from_not_sent(const QString& contact, bool drop_edits, const history_block_sptr& messages, time_point now)
    {
        const auto removed = pending_->remove_messages_from_not_sent(contact, drop_edits, messages);
        const bool chat = Utils::isChat(contact);
        const int64_t delivered = chat ? -1 : get_contact_archive(contact)->get_dlg_state().theirs_last_delivered_;
        for (const auto& record : removed)
        {
            if (!record.report_timings)
                continue;
            const auto ms = whole_ms(now - record.created);
            report_message_timing(6, ms);
            if (delivered == -1)
                continue;
            if (delivered < record.msg_id)
            {
                const bool known = std::any_of(delivery_timings_.begin(), delivery_timings_.end(), [&](const delivery_timing& t) {
                    return t.contact == record.contact && t.msg_id == record.msg_id;
                });
                if (!known)
                    delivery_timings_.push_back({ record.created, true, record.contact, record.msg_id });
            }
            else
            {
                report_message_timing(7, ms);
            }
        }
    }

    void local_history::complete_delivery_timings(const QString& contact, int64_t delivered, time_point now)
    {
        bool matched = false;
        for (auto& t : delivery_timings_)
        {
            if (t.contact != contact || t.msg_id > delivered)
                continue;
            matched = true;
            if (t.active)
            {
                report_message_timing(7, whole_ms(now - t.created));
                t.active = false;
            }
        }
        if (matched)
            purge_delivery_timings();
    }

    void local_history::forget_delivery_timings(const QString& contact)
    {
        bool matched = false;
        for (auto& t : delivery_timings_)
        {
            if (t.contact == contact)
            {
                t.active = false;
                matched = true;
            }
        }
        if (matched)
            purge_delivery_timings();
    }

    void local_history::purge_delivery_timings()
    {
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(delivery_timings_, [now](const delivery_timing& t) { return !t.active || now - t.created > timing_lifetime; });
    }

    void local_history::report_message_timing(int32_t event, int64_t ms)
    {
        if (!g_core || ms < 0)
            return;
        const QString value = ms <= 1000 ? QString::number((ms + 49) / 50 * 50) : QStringLiteral("1000+");
        statistics_sink copy;
        {
            std::lock_guard lock(sink_mutex);
            copy = sink;
        }
        if (copy)
            copy(event, QVariantMap{ { QStringLiteral("time"), value } });
    }
}
