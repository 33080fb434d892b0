#include "core/wim/fortel/get_history.h"

#include "core/http/http_request.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    get_history::get_history(wim_packet_params params, get_history_params history_params, QString language)
        : fortel_packet(std::move(params))
        , hist_params_(std::move(history_params))
        , language_(std::move(language))
        , messages_(std::make_shared<history_messages>())
        , dlg_state_(std::make_shared<archive::dlg_state>())
        , persons_(std::make_shared<archive::persons_map>())
    {
    }

    int32_t get_history::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("sn", tools::make_string(hist_params_.aimid, a), a);
        params.AddMember("fromMsgId", rapidjson::Value(static_cast<int64_t>(hist_params_.from_msg_id)), a);
        if (hist_params_.till_msg_id > 0)
            params.AddMember("tillMsgId", rapidjson::Value(static_cast<int64_t>(hist_params_.till_msg_id)), a);
        params.AddMember("count", hist_params_.count, a);
        params.AddMember("patchVersion", tools::make_string(hist_params_.patch_version, a), a);
        if (!language_.isEmpty())
            params.AddMember("lang", tools::make_string(language_, a), a);
        rapidjson::Value mentions(rapidjson::kObjectType);
        mentions.AddMember("resolve", false, a);
        params.AddMember("mentions", mentions, a);
        doc.AddMember("params", params, a);

        setup_request(doc, a, *request, get_method());
        qDebug("get history request initialized contact=<%s> patch-version=<%s>", hist_params_.aimid.c_str(),
               hist_params_.patch_version.c_str());

        auto masking = make_log_masking();
        masking.add_json_marker("aimsid", aimsid_range_evaluator());
        if (!get_params().full_log)
            masking.add_message_markers();
        install_log_masking(*request, std::move(masking));
        return 0;
    }

    int32_t get_history::read_results(const rapidjson::Value& results)
    {
        auto& state = *dlg_state_;
        if (uint32_t unread = 0; tools::unserialize_value(results, "unreadCnt", unread))
            state.set_unread_count(unread);
        if (uint32_t mentions = 0; tools::unserialize_value(results, "unreadMentionMeCount", mentions))
            state.set_unread_mentions_count(mentions);
        tools::unserialize_value(results, "olderMsgId", older_msgid_);
        if (int64_t last = 0; tools::unserialize_value(results, "lastMsgId", last))
            state.set_last_msgid(last);

        if (const auto* yours = tools::find_member(results, "yours"); yours && yours->IsObject())
        {
            tools::unserialize_value(*yours, "lastRead", state.yours_last_read_);
            tools::unserialize_value(*yours, "lastReadMention", state.last_read_mention_);
        }
        if (const auto* theirs = tools::find_member(results, "theirs"); theirs && theirs->IsObject())
        {
            tools::unserialize_value(*theirs, "lastDelivered", state.theirs_last_delivered_);
            tools::unserialize_value(*theirs, "lastRead", state.theirs_last_read_);
        }

        if (std::string version; tools::unserialize_value(results, "patchVersion", version) && !version.empty())
            state.set_history_patch_version(std::move(version));
        qDebug("parsing incoming history from a server contact=<%s> history-patch=<%s>", hist_params_.aimid.c_str(),
               state.get_history_patch_version().c_str());

        if (const auto* patch = tools::find_member(results, "patch"))
            patches_ = read_modifications(*patch);

        persons_ = parse_persons(results);

        if (const auto* heads = tools::find_member(results, "lastMessageHeads"); heads && heads->IsArray())
            state.set_heads(read_heads(*heads, *persons_));

        // A backward page (count 0 or less) lists the newest message first.
        const bool backward = hist_params_.count <= 0;
        if (!read_message_list(results, older_msgid_, hist_params_.aimid, *messages_, *persons_, backward))
            return wpie_http_parse_response;

        if (const auto person = persons_->find(hist_params_.aimid); person != persons_->end())
        {
            state.friendly_ = person->second.friendly.toStdString();
            state.official_ = person->second.official.value_or(false);
        }

        history_messages pinned;
        if (read_message_list(results, -1, hist_params_.aimid, pinned, *persons_, true, "pinned"))
            state.set_pinned_messages(std::move(pinned));

        tools::unserialize_flag(results, "noRecentsUpdate", state.no_recents_update_);
        if (const auto* number = tools::find_member(results, "noRecentsUpdate"); number && number->IsNumber() && !tools::is_flag(*number))
            state.no_recents_update_ = number->GetDouble() != 0;

        if (const auto* topic = tools::find_member(results, "parentTopic"); topic && topic->IsObject())
        {
            archive::thread_parent_topic parent;
            parent.unserialize(*topic);
            state.set_parent_topic(std::move(parent));
        }

        set_last_message(*messages_, state);
        apply_modifications(patches_, *messages_);
        return 0;
    }
}
