#pragma once

// A link's preview metadata as the messenger's preview service describes it (title, snippet,
// preview picture, icon, sizes), and the addresses and queries of that service's requests.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QString>

namespace core::wim
{
    struct wim_packet_params;
}

namespace core::wim::preview_proxy
{
    class link_meta
    {
    public:
        // (height, width)
        using size_pair = std::pair<int32_t, int32_t>;

        link_meta() = default;
        // Every field given; no_snippet is computed.
        link_meta(QString preview_url, QString download_url, QString title, QString annotation, QString favicon_url,
                  QString content_type, size_pair preview_size, int64_t file_size, size_pair origin_size, QString file_name,
                  QString file_format);

        // A refused reply: empty texts, no sizes, the status code, no snippet.
        static link_meta make_failure(int64_t status_code);

        // Nothing for text that is not JSON, lacks a string "status" or a "doc" object, or whose
        // document has no content type.
        static std::unique_ptr<link_meta> parse_json(std::string_view text);

        const QString& get_preview_url() const { return preview_url_; }
        const QString& get_download_url() const { return download_url_; }
        const QString& get_title() const { return title_; }
        const QString& get_annotation() const { return annotation_; }
        const QString& get_favicon_url() const { return favicon_url_; }
        const QString& get_content_type() const { return content_type_; }
        size_pair get_preview_size() const { return preview_size_; }
        int64_t get_file_size() const { return file_size_; }
        size_pair get_origin_size() const { return origin_size_; }
        const QString& get_file_name() const { return file_name_; }
        const QString& get_file_format() const { return file_format_; }
        int64_t get_status_code() const { return status_code_; }
        bool no_snippet() const { return no_snippet_; }

    private:
        QString preview_url_;
        QString download_url_;
        QString title_;
        QString annotation_;
        QString favicon_url_;
        QString content_type_;
        size_pair preview_size_{ 0, 0 };
        int64_t file_size_ = -1;
        size_pair origin_size_{ 0, 0 };
        QString file_name_;
        QString file_format_;
        int64_t status_code_ = 0;
        bool no_snippet_ = false;
    };

    // Nothing when the file cannot be read or is empty.
    std::unique_ptr<link_meta> load_link_meta(const QString& path);

    using parameters = std::map<std::string, std::string>;

    // The preview service's metadata address ("/misc/preview" + "/getPreview").
    std::string preview_service_address();
    // The address that fetches a link's content through the service.
    std::string url_content_address();

    // "url" (percent-encoded), "w" and "h" when above 0, "crop" "1" when set, and for favicon 2
    // or 3 "favicon" "1" with "favsize" 16 or 32.
    parameters metadata_parameters(const QString& url, std::optional<int32_t> width, std::optional<int32_t> height, bool crop,
                                   int32_t favicon);
    parameters url_parameter(const QString& url);

    // The base address, "?" and, in key order, "aimsid" (percent-encoded), "client" "zibbo",
    // "k" and the given parameters (a key already present keeps its value).
    std::string service_request_url(const std::string& base, const wim_packet_params& params, const parameters& own);

    // "&w=" and "&h=" appended for a width and a height above 0.
    QString append_requested_size(const QString& address, std::optional<int32_t> width, std::optional<int32_t> height);

    inline bool has_text(const QString& text) { return !text.isEmpty(); }
}
