#include "core/wim/loader/preview_proxy.h"


#include <rapidjson/document.h>

#include <charconv>

#include "common/log/log_categories.h"
#include "core/tools/file_tools.h"
#include "core/tools/json_helper.h"
#include "core/tools/query_string.h"
#include "core/urls/service_urls.h"
#include "core/wim/wim_packet.h"

namespace core::wim::preview_proxy
{
    namespace
    {
        using tools::find_member;

        QString string_of(const rapidjson::Value& node, const char* name)
        {
            QString out;
            tools::unserialize_value(node, name, out);
            return out;
        }

        // A string member holding a decimal number; nothing when missing or not a number.
        std::optional<int64_t> number_in_string(const rapidjson::Value& node, const char* name)
        {
            const auto* v = find_member(node, name);
            if (!v || !v->IsString())
                return std::nullopt;
            const char* begin = v->GetString();
            const char* end = begin + v->GetStringLength();
            int64_t value = 0;
            const auto [ptr, ec] = std::from_chars(begin, end, value);
            if (ec != std::errc() || ptr != end)
                return std::nullopt;
            return value;
        }

        link_meta::size_pair read_size(const rapidjson::Value& image, const char* width_name, const char* height_name)
        {
            const auto width = number_in_string(image, width_name).value_or(0);
            const auto height = number_in_string(image, height_name).value_or(0);
            if (width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX)
                return { static_cast<int32_t>(height), static_cast<int32_t>(width) };
            return { 0, 0 };
        }

        // The leading decimal integer of a text; 0 when it has none.
        int64_t leading_integer(std::string_view text)
        {
            int64_t value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            return value;
        }

        bool is_ok(std::string_view status)
        {
            return status.size() == 2 && (status[0] == 'o' || status[0] == 'O') && (status[1] == 'k' || status[1] == 'K');
        }

        struct image_part
        {
            QString preview_url;
            QString download_url;
            link_meta::size_pair preview_size{ 0, 0 };
            link_meta::size_pair origin_size{ 0, 0 };
            int64_t file_size = -1;
        };

        image_part read_image_part(const rapidjson::Value& doc, bool is_video)
        {
            image_part out;
            bool download_url_from_image = false;
            const auto* custom = find_member(doc, "custom_fields");
            if (custom && custom->IsArray() && !custom->Empty())
            {
                for (const auto& field : custom->GetArray())
                {
                    if (!field.IsObject())
                        continue;
                    const auto* name = find_member(field, "name");
                    if (name && name->IsString() && tools::string_view_of(*name) == "download_url")
                    {
                        out.download_url = string_of(field, "value");
                        break;
                    }
                }
            }
            else if (is_video)
            {
                out.download_url = string_of(doc, "url");
            }
            else
            {
                download_url_from_image = true;
            }

            const auto* images = find_member(doc, "images");
            if (!images || !images->IsArray() || images->Empty())
            {
                qCWarning(lcFileLoad).noquote() << QStringLiteral("Snippet image unavailable, url = %1").arg(string_of(doc, "url"));
                return out;
            }
            const auto& image = (*images)[0];
            if (!image.IsObject() || !find_member(image, "preview_url"))
                return out;
            if (download_url_from_image)
                tools::unserialize_value(image, "url", out.download_url);
            const auto* preview = find_member(image, "preview_url");
            if (!preview->IsString())
                return out;
            out.preview_size = read_size(image, "preview_width", "preview_height");
            out.origin_size = read_size(image, "origin_width", "origin_height");
            if (!is_video)
            {
                if (const auto size = number_in_string(image, "orig_size"); size && *size > 0)
                    out.file_size = *size;
            }
            out.preview_url = tools::qstring_of(*preview);
            return out;
        }
    }

    link_meta::link_meta(QString preview_url, QString download_url, QString title, QString annotation, QString favicon_url,
                         QString content_type, size_pair preview_size, int64_t file_size, size_pair origin_size, QString file_name,
                         QString file_format)
        : preview_url_(std::move(preview_url))
        , download_url_(std::move(download_url))
        , title_(std::move(title))
        , annotation_(std::move(annotation))
        , favicon_url_(std::move(favicon_url))
        , content_type_(std::move(content_type))
        , preview_size_(preview_size)
        , file_size_(file_size)
        , origin_size_(origin_size)
        , file_name_(std::move(file_name))
        , file_format_(std::move(file_format))
        , no_snippet_(preview_url_.isEmpty() && content_type_ == QLatin1String("image"))
    {
    }

    link_meta link_meta::make_failure(int64_t status_code)
    {
        link_meta meta;
        meta.file_size_ = 0;
        meta.status_code_ = status_code;
        meta.no_snippet_ = true;
        return meta;
    }

    std::unique_ptr<link_meta> link_meta::parse_json(std::string_view text)
    {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError())
            return nullptr;
        const auto* status = find_member(doc, "status");
        if (!status || !status->IsString())
            return nullptr;
        if (!is_ok(tools::string_view_of(*status)))
        {
            if (const auto* code = find_member(doc, "status_code"); code && code->IsString())
                return std::make_unique<link_meta>(make_failure(leading_integer(tools::string_view_of(*code))));
        }
        const auto* d = find_member(doc, "doc");
        if (!d || !d->IsObject())
            return nullptr;

        const QString content_type = string_of(*d, "content_type");
        const QString annotation = string_of(*d, "snippet");
        const auto image = read_image_part(*d, content_type == QLatin1String("video"));
        const QString title = string_of(*d, "title");
        QString favicon;
        if (const auto* icons = find_member(*d, "favicon"); icons && icons->IsArray() && !icons->Empty() && (*icons)[0].IsObject())
            tools::unserialize_value((*icons)[0], "preview_url", favicon);
        if (content_type.isEmpty())
            return nullptr;
        const QString file_name = string_of(*d, "file_name");
        QString format;
        if (const auto* images = find_member(*d, "images"); images && images->IsArray() && !images->Empty())
            tools::unserialize_value((*images)[0], "format", format);

        return std::make_unique<link_meta>(image.preview_url, image.download_url, title, annotation, favicon, content_type,
                                           image.preview_size, image.file_size, image.origin_size, file_name, format);
    }

    std::unique_ptr<link_meta> load_link_meta(const QString& path)
    {
        const QByteArray data = tools::read_file(path);
        if (data.isEmpty())
            return nullptr;
        return link_meta::parse_json(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    }

    std::string preview_service_address()
    {
        return tools::make_url(8, true) + "/getPreview";
    }

    std::string url_content_address()
    {
        return tools::make_url(17, true);
    }

    parameters metadata_parameters(const QString& url, std::optional<int32_t> width, std::optional<int32_t> height, bool crop,
                                   int32_t favicon)
    {
        parameters out;
        out.emplace("url", wim_packet::url_encode(url.toStdString()));
        if (width && *width > 0)
            out.emplace("w", std::to_string(*width));
        if (height && *height > 0)
            out.emplace("h", std::to_string(*height));
        if (crop)
            out.emplace("crop", "1");
        if (favicon == 2 || favicon == 3)
        {
            out.emplace("favicon", "1");
            out.emplace("favsize", favicon == 2 ? "16" : "32");
        }
        return out;
    }

    parameters url_parameter(const QString& url)
    {
        return { { "url", wim_packet::url_encode(url.toStdString()) } };
    }

    std::string service_request_url(const std::string& base, const wim_packet_params& params, const parameters& own)
    {
        parameters all{ { "aimsid", wim_packet::url_encode(params.aimsid) }, { "k", params.dev_id.toStdString() }, { "client", "zibbo" } };
        all.insert(own.begin(), own.end());
        std::string url = base;
        url += '?';
        url += tools::join_query(all);
        return url;
    }

    QString append_requested_size(const QString& address, std::optional<int32_t> width, std::optional<int32_t> height)
    {
        QString out = address;
        if (width && *width > 0)
            out += QStringLiteral("&w=%1").arg(*width);
        if (height && *height > 0)
            out += QStringLiteral("&h=%1").arg(*height);
        return out;
    }
}
