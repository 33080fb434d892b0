// The session engine's requests about one message: its view count, its readers and a read
// report sent by the report bot; and the stored mentions of the user in a chat.

#include "core/archive/archive_handlers.h"
#include "core/archive/face.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/fortel/message_reports.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"

namespace core::wim
{
    namespace
    {
        // Sends a report request and answers the GUI's request with its error code and, when
        // the request succeeded, what `fill` reads from the packet.
        template <typename Packet>
        void answer_report(const std::shared_ptr<async_task_handlers>& posted, std::weak_ptr<im> weak, std::shared_ptr<Packet> packet,
                           int64_t seq, const char* answer, void (*fill)(const Packet&, coll_helper&))
        {
            posted->on_result_ = [weak = std::move(weak), packet, seq, answer, fill](int32_t error) {
                if (weak.expired())
                    return;
                auto coll = make_gui_collection();
                coll.set_value_as_int("error", error);
                fill(*packet, coll);
                post_to_gui(answer, seq, coll);
            };
        }
    }

    void im::message_status(int64_t seq, const QString& message_id, const QString& chat_id)
    {
        const auto packet = std::make_shared<wim::message_status>(make_wim_params(), message_id, chat_id);
        answer_report<wim::message_status>(post_packet(packet), weak_from_this(), packet, seq,
                                           "message/status/result", [](const wim::message_status& packet, coll_helper& coll) {
                                               coll.set_value_as_int("viewsCount", packet.get_views_count());
                                           });
    }

    void im::message_readers(int64_t seq, const QString& message_id, const QString& chat_id)
    {
        const auto packet = std::make_shared<wim::message_readers>(make_wim_params(), message_id, chat_id);
        answer_report<wim::message_readers>(post_packet(packet), weak_from_this(), packet, seq,
                                            "message/readers/result", [](const wim::message_readers& packet, coll_helper& coll) {
                                                if (coll.get_value_as_int("error") != 0)
                                                    return;
                                                ibase_ptr<iarray> items(coll->create_array());
                                                for (const auto& reader : packet.get_readers())
                                                {
                                                    coll_helper item(coll->create_collection(), true);
                                                    if (!reader.sn.isEmpty())
                                                        item.set_value_as_qstring("sn", reader.sn);
                                                    item.set_value_as_int64("readAt", reader.read_at);
                                                    ibase_ptr<ivalue> value(coll->create_value());
                                                    value->set_as_collection(item.get());
                                                    items->push_back(value.get());
                                                }
                                                coll.set_value_as_array("items", items.get());
                                            });
    }

    void im::message_csv_read_report(int64_t seq, const QString& message_id, const QString& chat_id)
    {
        const auto packet = std::make_shared<wim::message_csv_read_report>(make_wim_params(), message_id, chat_id);
        answer_report<wim::message_csv_read_report>(post_packet(packet), weak_from_this(), packet, seq, "message/csvReadReport/result",
                                                    [](const wim::message_csv_read_report& packet, coll_helper& coll) {
                                                        if (coll.get_value_as_int("error") == 0)
                                                            coll.set_value_as_qstring("bot_friendly", packet.get_bot_friendly());
                                                    });
    }

    void im::get_mentions(int64_t seq, const QString& contact)
    {
        get_archive()->get_mentions(contact)->on_result_ = [weak = weak_from_this(), seq, contact](archive::history_block_sptr messages,
                                                                                                  archive::first_load) {
            const auto self = weak.lock();
            if (!self)
                return;
            auto coll = make_gui_collection();
            coll.set_value_as_qstring("contact", contact);
            coll.set_value_as_qstring("my_aimid", self->get_auth_parameters().aimid);
            if (messages)
                self->serialize_messages_to_gui("messages", *messages, coll);
            post_to_gui("archive/mentions/get/result", seq, coll);
        };
    }
}
