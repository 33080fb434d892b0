#include "core/wim/packets/zendi_send_message.h"

#include "core/archive/quote_json.h"
#include "core/configuration/features.h"
#include "core/http/http_request.h"
#include "core/tools/json_helper.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    namespace
    {
        using allocator = rapidjson::Document::AllocatorType;

        constexpr int32_t status_ok = 20000;
        constexpr int32_t status_scheduled = 20020;
        constexpr int32_t status_sent_as_regular = 20021;

        // {"plain": text, "format": ...}, the format only when it has ranges.
        rapidjson::Value formatted(const QString& text, const archive::format_data& format, allocator& a)
        {
            rapidjson::Value node(rapidjson::kObjectType);
            node.AddMember("plain", tools::make_string(text, a), a);
            if (!format.empty())
                node.AddMember("format", core::tools::serialize_formatted_text(format, a), a);
            return node;
        }

        // The transport's HTTP outcome of this request.
        int32_t map_http_status(int32_t http_code)
        {
            if (http_code < 200 || http_code >= 600)
                return wpie_error_http_status_unexpected;
            if (http_code <= 299)
                return 0;
            if (http_code == 429)
                return wpie_error_too_fast_sending;
            if (http_code >= 400 && http_code <= 499)
                return wpie_error_request_invalid;
            return wpie_server_error;
        }
    }

    zendi_send_message::zendi_send_message(wim_packet_params params, const archive::history_message& message, int64_t update_msgid,
                                           QString request_id, QString target, QString text, archive::format_data format,
                                           std::vector<archive::quote> quotes, std::map<std::string, std::string> mentions, QString caption,
                                           archive::format_data caption_format, QString url,
                                           std::optional<archive::shared_contact_data> shared_contact,
                                           std::optional<archive::geo_data> location, std::optional<archive::poll_data> poll,
                                           std::optional<archive::task_data> task, std::optional<smartreply_marker> smartreply,
                                           std::optional<int64_t> draft_delete_time)
        : fortel_packet(std::move(params))
        , message_to_send(message, update_msgid, std::move(request_id), std::move(target), std::move(text), std::move(format), std::move(quotes),
                          std::move(mentions), std::move(caption), std::move(caption_format), std::move(url), std::move(shared_contact),
                          std::move(location), std::move(poll), std::move(task), smartreply, draft_delete_time)
    {
    }

    rapidjson::Value zendi_send_message::make_params(allocator& a) const
    {
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("target", tools::make_string(target_, a), a);
        if (draft_delete_time_)
            params.AddMember("draftDeleteTime", rapidjson::Value(static_cast<int64_t>(*draft_delete_time_)), a);
        if (scheduled_.has_scheduling())
        {
            rapidjson::Value schedule(rapidjson::kObjectType);
            scheduled_.write_request(schedule, a);
            params.AddMember("schedule", schedule, a);
        }
        else if (update_msgid_ > 0)
        {
            params.AddMember("updateMsgId", rapidjson::Value(static_cast<int64_t>(update_msgid_)), a);
        }

        rapidjson::Value parts(rapidjson::kObjectType);
        if (!text_.isEmpty() || !caption_.isEmpty() || shared_contact_ || location_ || task_ || poll_)
        {
            rapidjson::Value main(rapidjson::kObjectType);
            if (!text_.isEmpty() && caption_.isEmpty())
                main.AddMember("text", formatted(text_, format_, a), a);
            if (!caption_.isEmpty())
            {
                rapidjson::Value captioned(rapidjson::kObjectType);
                captioned.AddMember("url", tools::make_string(url_, a), a);
                captioned.AddMember("caption", formatted(caption_, caption_format_, a), a);
                main.AddMember("captionedContent", captioned, a);
            }
            if (shared_contact_)
            {
                rapidjson::Value contact(rapidjson::kObjectType);
                contact.AddMember("phone", tools::make_string(shared_contact_->phone, a), a);
                contact.AddMember("name", tools::make_string(shared_contact_->name, a), a);
                if (!shared_contact_->sn.empty())
                    contact.AddMember("sn", tools::make_string(shared_contact_->sn, a), a);
                main.AddMember("contact", contact, a);
            }
            if (location_)
            {
                rapidjson::Value geo(rapidjson::kObjectType);
                geo.AddMember("lat", location_->lat, a);
                geo.AddMember("long", location_->long_, a);
                main.AddMember("geo", geo, a);
            }
            if (task_)
            {
                rapidjson::Value task(rapidjson::kObjectType);
                if (!task_->id_.empty())
                    task.AddMember("taskId", tools::make_string(task_->id_, a), a);
                else
                    task_->params_.serialize_for_send(task, a);
                main.AddMember("task", task, a);
            }
            if (poll_)
            {
                rapidjson::Value poll(rapidjson::kObjectType);
                if (!poll_->id.empty())
                {
                    poll.AddMember("id", tools::make_string(poll_->id, a), a);
                }
                else
                {
                    poll.AddMember("type", "anon", a);
                    rapidjson::Value responses(rapidjson::kArrayType);
                    for (const auto& answer : poll_->answers)
                        responses.PushBack(tools::make_string(answer.text, a), a);
                    poll.AddMember("responses", responses, a);
                }
                main.AddMember("poll", poll, a);
            }
            parts.AddMember("mainPart", main, a);
        }

        rapidjson::Value forwards(rapidjson::kArrayType);
        rapidjson::Value quoted(rapidjson::kArrayType);
        for (size_t i = 0; i < quotes_.size(); ++i)
        {
            auto node = archive::serialize_json_api(quotes_[i], a, static_cast<int32_t>(i));
            (quotes_[i].is_forward ? forwards : quoted).PushBack(node, a);
        }
        if (!forwards.Empty())
            parts.AddMember("forwardParts", forwards, a);
        if (!quoted.Empty())
            parts.AddMember("quoteParts", quoted, a);
        params.AddMember("parts", parts, a);
        return params;
    }

    int32_t zendi_send_message::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        doc.AddMember("aimsid", tools::make_string(get_params().aimsid, a), a);
        doc.AddMember("reqId", tools::make_string(request_id_, a), a);
        doc.AddMember("params", make_params(a), a);

        request->set_url(QString::fromStdString(tools::make_url(zendi_url, true)) + QStringLiteral("message/send"));
        request->set_normalized_url(QStringLiteral("send"));
        request->set_keep_alive();
        request->set_custom_header(QStringLiteral("Content-Type: application/json;charset=utf-8"));
        // The JSON text is the body.
        request->set_post_parameter(QString::fromStdString(tools::make_json_text(doc)), QString());
        request->set_compression(is_zstd_dict_request_enabled() ? 2 : 1);
        request->set_timeout(30000);

        auto masking = make_log_masking();
        masking.add_json_marker("aimsid", aimsid_range_evaluator());
        if (!get_params().full_log)
        {
            masking.add_message_markers();
            masking.add_json_marker("plain");
            masking.add_json_array_marker("responses", poll_responses_ranges_evaluator());
        }
        install_log_masking(*request, std::move(masking));
        return 0;
    }

    int32_t zendi_send_message::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        if (const int32_t error = send(*request, true); error != 0)
            return error;
        return map_http_status(get_http_code());
    }

    bool zendi_send_message::is_status_success() const
    {
        const int32_t status = get_status_code();
        return status == status_ok || status == status_scheduled || status == status_sent_as_regular;
    }

    int32_t zendi_send_message::read_results(const rapidjson::Value& results)
    {
        const int32_t status = get_status_code();
        if (status == status_scheduled)
        {
            if (!scheduled_.read_reply(results))
                return wpie_http_parse_response;
        }
        else
        {
            const auto* id = tools::find_member(results, "msgId");
            if (!id || !id->IsInt64())
                return wpie_http_parse_response;
            msg_id_ = id->GetInt64();
            scheduled_.set_state(status == status_sent_as_regular ? scheduled_send_state::sent_as_regular : 0);
            if (const auto* prev = tools::find_member(results, "prevMsgId"); prev && prev->IsInt64())
                prev_msg_id_ = prev->GetInt64();
        }
        tools::unserialize_value(results, "pollId", poll_id_);
        tools::unserialize_value(results, "taskId", task_id_);
        if (const auto* state = tools::find_member(results, "state"); state && state->IsString())
            duplicate_ = std::string_view(state->GetString(), state->GetStringLength()) == "duplicate";
        return 0;
    }

    int32_t zendi_send_message::on_empty_results()
    {
        return wpie_http_parse_response;
    }

    int32_t zendi_send_message::on_status_error()
    {
        const int32_t status = get_status_code();
        qWarning("msg with reqId= %s failed. code:%d reason: %s", qPrintable(request_id_), status, qPrintable(get_status_text()));
        switch (status)
        {
            case 40000: return wpie_error_request_error;
            case 40010: return wpie_send_status_40010;
            case 40011: return wpie_send_status_40011;
            case 40013: return wpie_send_error_606;
            case 40021: return wpie_send_error_421;
            case 40022: return wpie_send_error_422;
            case 40300: return wpie_send_forbidden;
            case 40400: return wpie_error_not_found;
            case 40500: return wpie_error_too_fast_sending;
            case 40607: return wpie_send_error_603;
            case 50000: return wpie_error_server_internal;
            default: break;
        }
        const int32_t code = fortel_packet::on_status_error();
        return code == wpie_error_message_unknown ? wpie_error_unknown_status : code;
    }
}
