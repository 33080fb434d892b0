#pragma once

// The id of a file kept by the messenger's file-sharing storage, taken from its link.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace core::tools
{
    struct filesharing_id
    {
        std::string file_id;
        std::optional<std::string> source_id;
    };

    // The id of a file-sharing link: the link's host and path start with one of the file
    // hosts of the product configuration; the id is the last path segment before any query,
    // the source the text after the last "=". Nothing for any other text.
    std::optional<filesharing_id> parse_filesharing_id(std::string_view uri);

    // The content class and variant of a file id by its first character.
    std::pair<int32_t, int32_t> get_content_type_of_id(std::string_view file_id);

    // False, leaving the outputs, when the uri yields no file id or an empty one.
    bool get_filesharing_content_type(std::string_view uri, int32_t& type, int32_t& subtype);
}
