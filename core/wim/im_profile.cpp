// The session engine's profile and privacy operations: other users' last-seen states, the own
// privacy groups, nickname checks, the chats shared with a contact and the own status; and the
// small account requests beside them (group nick suggestions, the memory report, mini-apps).

#include <QFile>

#include "core/archive/archive_handlers.h"
#include "core/archive/face.h"
#include "core/tools/time_seconds.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/wim/my_info.h"
#include "core/wim/packets/check_nick.h"
#include "core/wim/packets/get_common_chats.h"
#include "core/wim/packets/get_user_last_seen.h"
#include "core/wim/packets/privacy_settings_packets.h"
#include "core/wim/privacy_settings.h"

namespace core::wim
{
    namespace
    {
        // The GUI's codes of a nickname check: 0 success, 2 a malformed nick, 3 a nick that is
        // taken, 4 a nick that may not be had, 1 anything else.
        int32_t nick_check_error(int32_t code)
        {
            switch (code)
            {
                case 0: return 0;
                case nick_packet::invalid_nick: return 2;
                case nick_packet::nick_taken: return 3;
                case nick_packet::nick_not_allowed: return 4;
                default: return 1;
            }
        }

        struct process_memory
        {
            int64_t private_bytes = 0;
            int64_t resident_bytes = 0;
        };

        // The process's anonymous (private) and resident memory, from /proc/self/status.
        process_memory read_process_memory()
        {
            process_memory out;
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly))
                return out;
            for (const QByteArray& line : status.readAll().split('\n'))
            {
                const auto kilobytes = [&line](const char* key) {
                    return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
                };
                if (line.startsWith("RssAnon:"))
                    out.private_bytes = kilobytes("RssAnon:");
                else if (line.startsWith("VmRSS:"))
                    out.resident_bytes = kilobytes("VmRSS:");
            }
            return out;
        }

        void answer_nick_check(const std::shared_ptr<async_task_handlers>& posted, std::weak_ptr<im> weak, int64_t seq, const char* answer)
        {
            posted->on_result_ = [weak = std::move(weak), seq, answer](int32_t error) {
                if (weak.expired())
                    return;
                auto coll = make_gui_collection();
                coll.set_value_as_int("error", nick_check_error(error));
                post_to_gui(answer, seq, coll);
            };
        }
    }

    void im::get_user_last_seen(int64_t seq, const std::vector<std::string>& contacts)
    {
        const auto packet = std::make_shared<wim::get_user_last_seen>(make_wim_params(), contacts);
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            if (error == 0)
            {
                ibase_ptr<iarray> ids(coll->create_array());
                for (const auto& [id, state] : packet->get_result())
                {
                    coll_helper item(coll->create_collection(), true);
                    if (!id.empty())
                        item.set_value_as_string("aimid", id);
                    state.serialize(item);
                    ibase_ptr<ivalue> value(coll->create_value());
                    value->set_as_collection(item.get());
                    ids->push_back(value.get());
                }
                coll.set_value_as_array("ids", ids.get());
            }
            coll.set_value_as_int("error", error);
            post_to_gui("get_user_last_seen/result", seq, coll);
        };
    }

    void im::get_privacy_settings(int64_t seq)
    {
        const auto packet = std::make_shared<wim::get_privacy_settings>(make_wim_params());
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            if (error == 0)
                packet->get_settings().serialize(coll);
            else
                coll.set_value_as_int("error", error);
            post_to_gui("privacy_settings/get/result", seq, coll);
        };
    }

    void im::set_privacy_settings(int64_t seq, privacy_settings settings)
    {
        const auto packet = std::make_shared<wim::set_privacy_settings>(make_wim_params(), std::move(settings));
        post_packet(packet)->on_result_ = [weak = weak_from_this(), seq](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", error);
            post_to_gui("privacy_settings/set/result", seq, coll);
        };
    }

    void im::update_profile(int64_t seq, const std::vector<std::pair<std::string, std::string>>&)
    {
        // The profile request belongs to later work: the GUI hears that the update failed.
        qWarning("update_profile: not available in this build");
        auto coll = make_gui_collection();
        coll.set_value_as_int("error", wpie_invalid_request);
        post_to_gui("update_profile/result", seq, coll);
    }

    void im::set_status(const QString& status, int64_t duration, const QString& description)
    {
        // The new status is shown at once, marked as sending until the service took it.
        user_status record;
        record.set_status(status);
        record.set_description(description);
        const auto start = std::chrono::system_clock::now() - std::chrono::seconds(get_auth_parameters().time_offset);
        record.set_start_time(std::chrono::time_point_cast<tools::system_time::duration>(start));
        if (duration != 0)
            record.set_end_time(record.get_start_time() + std::chrono::seconds(duration));
        record.set_sending(true);
        get_my_info_cache().set_status(std::move(record));

        // The status request belongs to later work: the record keeps its sending mark, as after
        // a refusal, and nothing is sent again.
        qWarning("set_status: not available in this build");
    }

    void im::on_nickname_check(int64_t seq, const QString& nick, bool set_nick)
    {
        answer_nick_check(post_packet(std::make_shared<check_nick>(make_wim_params(), nick, set_nick)), weak_from_this(), seq,
                          "nickname/check/set/result");
    }

    void im::on_group_nickname_check(int64_t seq, const QString& nick)
    {
        answer_nick_check(post_packet(std::make_shared<check_group_nick>(make_wim_params(), nick)), weak_from_this(), seq,
                          "group_nickname/check/set/result");
    }

    void im::on_get_common_chats(int64_t seq, const QString& contact)
    {
        const auto packet = std::make_shared<get_common_chats>(make_wim_params(), contact);
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            if (error == 0)
            {
                ibase_ptr<iarray> chats(coll->create_array());
                for (const auto& chat : packet->get_result())
                {
                    coll_helper item(coll->create_collection(), true);
                    if (!chat.sn.isEmpty())
                        item.set_value_as_qstring("aimid", chat.sn);
                    if (!chat.name.isEmpty())
                        item.set_value_as_qstring("friendly", chat.name);
                    item.set_value_as_int("membersCount", chat.members_count);
                    ibase_ptr<ivalue> value(coll->create_value());
                    value->set_as_collection(item.get());
                    chats->push_back(value.get());
                }
                coll.set_value_as_array("chats", chats.get());
            }
            coll.set_value_as_int("error", error);
            post_to_gui("common_chats/get/result", seq, coll);
        };
    }

    void im::suggest_group_nick(int64_t seq, const QString&, bool)
    {
        // The suggestion request belongs to later work: the GUI hears that it failed.
        qWarning("suggest_group_nick: not available in this build");
        auto coll = make_gui_collection();
        coll.set_value_as_int("error", wpie_invalid_request);
        post_to_gui("suggest_group_nick/result", seq, coll);
    }

    void im::get_ram_usage(int64_t seq)
    {
        get_archive()->get_memory_usage()->on_result_ = [seq](int64_t index_bytes, int64_t gallery_bytes) {
            const auto memory = read_process_memory();
            auto coll = make_gui_collection();
            coll.set_value_as_int64("ram_used", memory.private_bytes);
            coll.set_value_as_int64("real_mem", memory.resident_bytes);
            coll.set_value_as_int64("archive_index", index_bytes);
            coll.set_value_as_int64("archive_gallery", gallery_bytes);
            // No voice/video manager runs in this build.
            coll.set_value_as_int64("voip_initialization", 0);
            post_to_gui("ram_usage_response", seq, coll);
        };
    }

    void im::get_miniapp(int64_t seq, const QString& id, const QString& fragment, const QString& path, const QString& query)
    {
        // The mini-app request belongs to later work: the answer carries the failure and what
        // the GUI asked with.
        qWarning("get_miniapp: not available in this build");
        Q_UNUSED(id);
        auto coll = make_gui_collection();
        coll.set_value_as_int("error", wpie_invalid_request);
        if (!fragment.isEmpty())
            coll.set_value_as_qstring("fragment", fragment);
        if (!path.isEmpty())
            coll.set_value_as_qstring("path", path);
        if (!query.isEmpty())
            coll.set_value_as_qstring("query", query);
        post_to_gui("miniapp/get/result", seq, coll);
    }
}
