// Reads arbitrary bytes as a chat's index file, then answers pages and hole searches from what
// was read and writes the index out again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <QtGlobal>

#include "core/archive/archive_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    (void)quiet;
    static const auto folder = [] {
        auto dir = std::filesystem::temp_directory_path() / ("archive_index_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }();
    const auto path = folder / "_idx6";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    core::archive::archive_index index(path.wstring(), "fuzz");
    index.load_from_local();

    core::archive::headers_list page;
    index.get_messages(-1, 50, 0, page, 1);
    const int64_t middle = index.size() ? index.headers().begin()->first + 1 : 1;
    index.get_messages(middle, 10, 10, page, 0);
    core::archive::archive_hole hole;
    index.get_next_hole(-1, hole, 100);
    index.has_hole_in_range(middle, 10, 5);
    index.validate_hole_request({ middle, 1, 0 }, 10);
    std::vector<int64_t> ids{ middle, 1, 2 };
    index.filter_deleted_messages(ids);
    if (index.need_optimization())
        index.optimize();
    index.save_all();
    core::archive::archive_index again(path.wstring(), "fuzz");
    if (!again.load_from_local())
        std::abort(); // what the index writes must read back
    return 0;
}
