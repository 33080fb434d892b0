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
    void im::message_status(int64_t seq, const QString& message_id, const QString& chat_id)
    {
        auto packet = std::make_shared<wim::message_status>(make_wim_params(), message_id, chat_id);
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", error);
            coll.set_value_as_int("viewsCount", packet->get_views_count());
            post_to_gui("message/status/result", seq, coll);
        };
    }

    void im::message_readers(int64_t seq, const QString& message_id, const QString& chat_id)
    {
        auto packet = std::make_shared<wim::message_readers>(make_wim_params(), message_id, chat_id);
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", error);
            if (error == 0)
            {
                ibase_ptr<iarray> items(coll->create_array());
                for (const auto& reader : packet->get_readers())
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
            }
            post_to_gui("message/readers/result", seq, coll);
        };
    }

    void im::message_csv_read_report(int64_t seq, const QString& message_id, const QString& chat_id)
    {
        auto packet = std::make_shared<wim::message_csv_read_report>(make_wim_params(), message_id, chat_id);
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", error);
            if (error == 0)
                coll.set_value_as_qstring("bot_friendly", packet->get_bot_friendly());
            post_to_gui("message/csvReadReport/result", seq, coll);
        };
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
