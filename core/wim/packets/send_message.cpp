#include "core/wim/packets/send_message.h"

#include <QStringList>

#include "core/archive/quote_json.h"
#include "core/http/http_request.h"
#include "core/tools/json_helper.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    namespace
    {
        constexpr int32_t sticker_message_type = 6;

        using allocator = rapidjson::Document::AllocatorType;

        rapidjson::Value text_part(const QString& text, const archive::format_data& format, allocator& a)
        {
            rapidjson::Value part(rapidjson::kObjectType);
            part.AddMember("mediaType", "text", a);
            part.AddMember("text", tools::make_string(text, a), a);
            if (!format.empty())
                part.AddMember("format", core::tools::serialize_formatted_text(format, a), a);
            return part;
        }

        rapidjson::Value sticker_part(const QString& sticker, allocator& a)
        {
            rapidjson::Value part(rapidjson::kObjectType);
            part.AddMember("mediaType", "sticker", a);
            part.AddMember("stickerId", tools::make_string(sticker, a), a);
            return part;
        }

        void add_poll(rapidjson::Value& part, const archive::poll_data& poll, allocator& a)
        {
            rapidjson::Value value(rapidjson::kObjectType);
            if (!poll.id.empty())
            {
                value.AddMember("id", tools::make_string(poll.id, a), a);
            }
            else
            {
                value.AddMember("type", "anon", a);
                rapidjson::Value responses(rapidjson::kArrayType);
                for (const auto& answer : poll.answers)
                    responses.PushBack(tools::make_string(answer.text, a), a);
                value.AddMember("responses", responses, a);
            }
            part.AddMember("poll", value, a);
        }

        rapidjson::Value task_part(const archive::task_data& task, allocator& a)
        {
            rapidjson::Value part(rapidjson::kObjectType);
            part.AddMember("mediaType", "text", a);
            part.AddMember("text", tools::make_string(task.params_.title, a), a);
            rapidjson::Value value(rapidjson::kObjectType);
            if (!task.id_.empty())
                value.AddMember("taskId", tools::make_string(task.id_, a), a);
            else
                task.params_.serialize_for_send(value, a);
            part.AddMember("task", value, a);
            return part;
        }

        rapidjson::Value contact_part(const archive::shared_contact_data& contact, allocator& a)
        {
            rapidjson::Value part(rapidjson::kObjectType);
            part.AddMember("mediaType", "text", a);
            part.AddMember("text", "", a);
            rapidjson::Value value(rapidjson::kObjectType);
            value.AddMember("name", tools::make_string(contact.name, a), a);
            value.AddMember("phone", tools::make_string(contact.phone, a), a);
            if (!contact.sn.empty())
                value.AddMember("sn", tools::make_string(contact.sn, a), a);
            part.AddMember("contact", value, a);
            return part;
        }

        rapidjson::Value captioned_part(const QString& caption, const archive::format_data& format, const QString& url, allocator& a)
        {
            rapidjson::Value part(rapidjson::kObjectType);
            part.AddMember("mediaType", "text", a);
            part.AddMember("text", "", a);
            rapidjson::Value value(rapidjson::kObjectType);
            value.AddMember("caption", tools::make_string(caption, a), a);
            if (!format.empty())
                value.AddMember("format", core::tools::serialize_formatted_text(format, a), a);
            value.AddMember("url", tools::make_string(url, a), a);
            part.AddMember("captionedContent", value, a);
            return part;
        }

        rapidjson::Value location_part(const QString& text, const archive::geo_data& geo, allocator& a)
        {
            rapidjson::Value part(rapidjson::kObjectType);
            part.AddMember("mediaType", "text", a);
            part.AddMember("text", tools::make_string(text, a), a);
            rapidjson::Value value(rapidjson::kObjectType);
            value.AddMember("name", tools::make_string(geo.name, a), a);
            value.AddMember("lat", geo.lat, a);
            value.AddMember("long", geo.long_, a);
            part.AddMember("geo", value, a);
            return part;
        }

        QString encoded_json(const rapidjson::Value& value)
        {
            return QString::fromStdString(wim_packet::url_encode(tools::make_json_text(value)));
        }
    }

    bool is_send_error_recoverable(int32_t error)
    {
        switch (error)
        {
            case wpie_error_not_found:
            case wpie_error_request_error:
            case wpie_error_request_invalid:
            case wpie_send_error_606:
            case wpie_send_error_603:
            case 60:
            case 61:
            case 1004:
            case 1005:
            case wpie_federation_not_allowed:
            case wpie_federation_sender_not_allowed:
            case wpie_federation_receiver_not_allowed:
            case wpie_federation_internal_error:
            case wpie_federation_unavailable:
            case wpie_federation_timeout:
            case wpie_send_error_421:
            case wpie_send_error_422:
            case wpie_send_forbidden:
                return false;
            default:
                return true;
        }
    }

    std::string_view smartreply_type_name(int32_t type)
    {
        switch (type)
        {
            case 1: return "sticker-smartreply";
            case 2: return "sticker-by-text";
            case 3: return "text-smartreply";
            default: return {};
        }
    }

    message_to_send::message_to_send(const archive::history_message& message, int64_t update_msgid, QString request_id, QString target,
                                     QString text, archive::format_data format, std::vector<archive::quote> quotes,
                                     std::map<std::string, std::string> mentions, QString caption, archive::format_data caption_format,
                                     QString url, std::optional<archive::shared_contact_data> shared_contact,
                                     std::optional<archive::geo_data> location, std::optional<archive::poll_data> poll,
                                     std::optional<archive::task_data> task, std::optional<smartreply_marker> smartreply,
                                     std::optional<int64_t> draft_delete_time)
        : update_msgid_(update_msgid)
        , request_id_(std::move(request_id))
        , target_(std::move(target))
        , text_(std::move(text))
        , format_(std::move(format))
        , quotes_(std::move(quotes))
        , mentions_(std::move(mentions))
        , caption_(std::move(caption))
        , caption_format_(std::move(caption_format))
        , url_(std::move(url))
        , shared_contact_(std::move(shared_contact))
        , location_(std::move(location))
        , poll_(std::move(poll))
        , task_(std::move(task))
        , smartreply_(smartreply)
        , draft_delete_time_(draft_delete_time)
        , scheduled_(message.scheduled_meta_)
    {
    }

    send_message::send_message(wim_packet_params params, const archive::history_message& message, int64_t update_msgid,
                               int32_t message_type, QString request_id, QString target, QString text, archive::format_data format,
                               std::vector<archive::quote> quotes, std::map<std::string, std::string> mentions, QString caption,
                               archive::format_data caption_format, QString url,
                               std::optional<archive::shared_contact_data> shared_contact, std::optional<archive::geo_data> location,
                               std::optional<archive::poll_data> poll, std::optional<archive::task_data> task,
                               std::optional<smartreply_marker> smartreply, std::optional<int64_t> draft_delete_time)
        : wim_packet(std::move(params))
        , message_to_send(message, update_msgid, std::move(request_id), std::move(target), std::move(text), std::move(format), std::move(quotes),
                          std::move(mentions), std::move(caption), std::move(caption_format), std::move(url), std::move(shared_contact),
                          std::move(location), std::move(poll), std::move(task), smartreply, draft_delete_time)
        , message_type_(message_type)
    {
    }

    std::string_view send_message::get_method() const
    {
        return message_type_ == sticker_message_type && quotes_.empty() ? "sendSticker" : "sendIM";
    }

    bool send_message::is_status_success() const
    {
        const int32_t status = get_status_code();
        return status == 200 || status == 220 || status == 221;
    }

    int32_t send_message::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        const QString method = QString::fromLatin1(get_method());
        request->set_url(QString::fromStdString(tools::make_url(0, true)) + QStringLiteral("im/") + method);
        request->set_normalized_url(method);
        request->set_keep_alive();
        request->set_compression_auto();
        request->set_timeout(30000);

        const auto field = [&request](const char* name, const QString& value) {
            request->set_post_parameter(QString::fromLatin1(name), value);
        };
        const auto encoded = [](const QString& text) { return QString::fromStdString(url_encode(text)); };
        const bool sticker = message_type_ == sticker_message_type;

        field("f", QStringLiteral("json"));
        field("aimsid", encoded(get_params().aimsid));
        field("t", encoded(target_));
        field("r", request_id_);

        rapidjson::Document doc;
        auto& a = doc.GetAllocator();
        if (scheduled_.has_scheduling())
        {
            rapidjson::Value schedule(rapidjson::kObjectType);
            scheduled_.write_request(schedule, a);
            field("schedule", encoded_json(schedule));
        }
        else if (update_msgid_ > 0)
        {
            field("updateMsgId", QString::number(update_msgid_));
        }

        if (!mentions_.empty())
        {
            QStringList ids;
            for (const auto& [id, name] : mentions_)
                ids.push_back(QString::fromStdString(id));
            field("mentions", ids.join(QLatin1Char(',')));
        }

        std::optional<rapidjson::Value> parts;
        const auto single = [&a](rapidjson::Value part) {
            rapidjson::Value list(rapidjson::kArrayType);
            list.PushBack(part, a);
            return list;
        };

        if (!quotes_.empty())
        {
            rapidjson::Value list(rapidjson::kArrayType);
            list.Reserve(static_cast<rapidjson::SizeType>(quotes_.size() + 1), a);
            archive::serialize_quote_parts(quotes_, list, a);
            if (caption_.isEmpty())
            {
                if (!text_.isEmpty())
                {
                    if (sticker)
                    {
                        list.PushBack(sticker_part(text_, a), a);
                    }
                    else
                    {
                        auto part = text_part(text_, format_, a);
                        if (poll_)
                            add_poll(part, *poll_, a);
                        list.PushBack(part, a);
                    }
                }
                if (task_)
                    list.PushBack(task_part(*task_, a), a);
                if (shared_contact_)
                    list.PushBack(contact_part(*shared_contact_, a), a);
            }
            else
            {
                list.PushBack(captioned_part(caption_, caption_format_, url_, a), a);
            }
            parts = std::move(list);
        }
        else if (poll_)
        {
            auto part = text_part(text_, format_, a);
            add_poll(part, *poll_, a);
            parts = single(std::move(part));
        }
        else if (task_)
        {
            parts = single(task_part(*task_, a));
        }
        else if (!location_)
        {
            if (!caption_.isEmpty())
                parts = single(captioned_part(caption_, caption_format_, url_, a));
            else if (!format_.empty())
                parts = single(text_part(text_, format_, a));
            else if (sticker)
                field("stickerId", text_);
            else
                field("message", encoded(text_));

            if (shared_contact_)
                parts = single(contact_part(*shared_contact_, a));
        }
        if (location_)
            parts = single(location_part(text_, *location_, a));

        if (parts)
            field("parts", encoded_json(*parts));

        if (smartreply_)
        {
            rapidjson::Value meta(rapidjson::kObjectType);
            meta.AddMember("messageId", rapidjson::Value(static_cast<int64_t>(smartreply_->msgid)), a);
            const auto type = smartreply_type_name(smartreply_->type);
            meta.AddMember("type", tools::make_string(type, a), a);
            field("smartReplyMeta", encoded_json(meta));
        }
        field("offlineIM", QStringLiteral("1"));
        field("notifyDelivery", QStringLiteral("true"));
        if (draft_delete_time_)
            field("draftDeleteTime", QString::number(*draft_delete_time_));

        auto masking = make_log_masking();
        if (!get_params().full_log)
        {
            masking.add_message_markers();
            masking.add_marker("message");
            masking.add_marker("text");
            masking.add_json_array_marker("responses", poll_responses_ranges_evaluator());
        }
        install_log_masking(*request, std::move(masking));
        return 0;
    }

    int32_t send_message::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        return send_expecting_ok(*request, true);
    }

    int32_t send_message::parse_results(const rapidjson::Value& data)
    {
        const int32_t status = get_status_code();
        if (status == 220)
        {
            if (!scheduled_.read_reply(data))
                return wpie_http_parse_response;
        }
        else
        {
            if (!tools::unserialize_value(data, "histMsgId", hist_msg_id_))
                return wpie_http_parse_response;
            scheduled_.set_state(status == 221 ? scheduled_send_state::sent_as_regular : 0);
            tools::unserialize_value(data, "beforeHistMsgId", before_hist_msg_id_);
        }

        if (data.IsObject())
        {
            tools::unserialize_value(data, "pollId", poll_id_);
            tools::unserialize_value(data, "taskId", task_id_);
        }
        return 0;
    }

    int32_t send_message::on_status_error()
    {
        const int32_t status = get_status_code();
        qWarning("msg with reqId= %s failed. code:%d statusText: %s", qPrintable(request_id_), status, qPrintable(get_status_text()));
        switch (status)
        {
            case 403:
                return wpie_send_forbidden;
            case 421:
                return wpie_send_error_421;
            case 422:
                return wpie_send_error_422;
            case 430:
            case 607:
                return wpie_error_too_fast_sending;
            case 462:
                return wpie_error_request_error;
            case 600:
            case 601:
            case 602:
                return wpie_error_not_found;
            case 603:
                return wpie_send_error_603;
            case 606:
                return wpie_send_error_606;
            default:
                return wim_packet::on_status_error();
        }
    }
}
