// The message archive against SQLite doing the same work in the same run: one table of
// messages with an index on (chat, id), bodies stored in the archive's own stored form.
//   - append 100,000 messages to one chat in batches of 100 (one transaction per batch);
//   - read the newest page of 50 messages, and a page of 50 from the middle.
// Neither side forces its writes to the disk (SQLite runs with synchronous=OFF).

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include <QtGlobal>

#include "bench_pair.h"
#include "core/archive/archive_index.h"
#include "core/archive/contact_archive.h"

namespace
{
    using namespace core::archive;

    constexpr int64_t message_count = 100000;
    constexpr int64_t batch_size = 100;
    constexpr int64_t page = 50;

    std::filesystem::path bench_dir(const char* name)
    {
        auto dir = std::filesystem::temp_directory_path() / (std::string("core_archive_bench_") + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }

    void remove_bench_dir(const char* name)
    {
        std::filesystem::remove_all(std::filesystem::temp_directory_path()
                                    / (std::string("core_archive_bench_") + name + "_" + std::to_string(::getpid())));
    }

    history_block_sptr make_batch(int64_t first)
    {
        static const QString words = QStringLiteral("lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor ");
        auto batch = std::make_shared<history_block>();
        batch->reserve(batch_size);
        for (int64_t id = first; id < first + batch_size; ++id)
        {
            auto m = std::make_shared<history_message>();
            m->msgid = id;
            m->prev_msgid = id - 1;
            m->time = 1700000000 + id;
            m->flags = (id % 3 == 0) ? message_flags::outgoing : 0;
            m->text = words.left(20 + static_cast<int>(id % 60));
            m->internal_id = QStringLiteral("req-%1").arg(id);
            if (id % 7 == 0)
            {
                core::data::range_format bold;
                bold.type = core::data::format_type::bold;
                bold.range.length = 5;
                m->format = format_data{ bold };
            }
            batch->push_back(std::move(m));
        }
        return batch;
    }

    // The SQLite side: the same rows, the same stored bodies.
    class sqlite_archive
    {
    public:
        explicit sqlite_archive(const std::filesystem::path& file)
        {
            sqlite3_open(file.string().c_str(), &db_);
            exec("PRAGMA synchronous=OFF");
            exec("PRAGMA journal_mode=WAL");
            exec("CREATE TABLE IF NOT EXISTS messages(chat TEXT, id INTEGER, prev INTEGER, time INTEGER, flags INTEGER, body BLOB)");
            exec("CREATE UNIQUE INDEX IF NOT EXISTS messages_chat_id ON messages(chat, id)");
            sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO messages VALUES(?, ?, ?, ?, ?, ?)", -1, &insert_, nullptr);
            sqlite3_prepare_v2(db_, "SELECT body FROM messages WHERE chat = ? AND id < ? ORDER BY id DESC LIMIT ?", -1, &page_, nullptr);
        }
        ~sqlite_archive()
        {
            sqlite3_finalize(insert_);
            sqlite3_finalize(page_);
            sqlite3_close(db_);
        }

        void append(const history_block& batch)
        {
            exec("BEGIN");
            core::tools::binary_stream body;
            for (const auto& m : batch)
            {
                body.reset();
                m->serialize(body);
                sqlite3_bind_text(insert_, 1, "chat@chat.sendrik", -1, SQLITE_STATIC);
                sqlite3_bind_int64(insert_, 2, m->msgid);
                sqlite3_bind_int64(insert_, 3, m->prev_msgid);
                sqlite3_bind_int64(insert_, 4, m->time);
                sqlite3_bind_int64(insert_, 5, m->flags);
                sqlite3_bind_blob(insert_, 6, body.read_available(), static_cast<int>(body.available()), SQLITE_STATIC);
                sqlite3_step(insert_);
                sqlite3_reset(insert_);
            }
            exec("COMMIT");
        }

        // The page of messages before `before`, read back into message records.
        size_t read_page(int64_t before)
        {
            history_block out;
            sqlite3_bind_text(page_, 1, "chat@chat.sendrik", -1, SQLITE_STATIC);
            sqlite3_bind_int64(page_, 2, before);
            sqlite3_bind_int64(page_, 3, page);
            while (sqlite3_step(page_) == SQLITE_ROW)
            {
                auto m = std::make_shared<history_message>();
                m->unserialize(std::string_view(static_cast<const char*>(sqlite3_column_blob(page_, 0)), static_cast<size_t>(sqlite3_column_bytes(page_, 0))));
                out.push_back(std::move(m));
            }
            sqlite3_reset(page_);
            return out.size();
        }

    private:
        void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

        sqlite3* db_ = nullptr;
        sqlite3_stmt* insert_ = nullptr;
        sqlite3_stmt* page_ = nullptr;
    };

    size_t read_archive_page(contact_archive& archive, int64_t from)
    {
        headers_list headers;
        archive.get_message_headers(from, page, 0, headers);
        history_block out;
        read_errors errors;
        archive.get_messages(headers, out, errors);
        return out.size();
    }

    std::vector<history_block_sptr> all_batches()
    {
        std::vector<history_block_sptr> batches;
        for (int64_t first = 1; first <= message_count; first += batch_size)
            batches.push_back(make_batch(first));
        return batches;
    }

    void quiet() { qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}); }

    void BM_ArchiveAppend100k(benchmark::State& state)
    {
        quiet();
        const auto batches = all_batches();
        int round = 0;
        core::bench::run_pair(
            state,
            [&] {
                const auto dir = bench_dir("ours") / std::to_string(round);
                contact_archive archive(dir.wstring(), QStringLiteral("chat@chat.sendrik"));
                first_load loaded;
                archive.load_from_local(loaded);
                for (const auto& batch : batches)
                {
                    headers_list headers;
                    dlg_state s;
                    dlg_state_changes changes;
                    storage::result_type result;
                    archive.update_history(batch, headers, s, changes, result, -1, false);
                }
            },
            [&] {
                const auto dir = bench_dir("sqlite");
                sqlite_archive db(dir / "archive.db");
                for (const auto& batch : batches)
                    db.append(*batch);
                ++round;
            });
        state.counters["messages"] = static_cast<double>(message_count);
        remove_bench_dir("ours");
        remove_bench_dir("sqlite");
    }
    BENCHMARK(BM_ArchiveAppend100k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

    template <bool Newest>
    void BM_ArchivePage(benchmark::State& state)
    {
        quiet();
        const auto ours_dir = bench_dir(Newest ? "page_ours_newest" : "page_ours_middle");
        const auto sqlite_dir = bench_dir(Newest ? "page_sqlite_newest" : "page_sqlite_middle");
        contact_archive archive(ours_dir.wstring(), QStringLiteral("chat@chat.sendrik"));
        first_load loaded;
        archive.load_from_local(loaded);
        sqlite_archive db(sqlite_dir / "archive.db");
        for (const auto& batch : all_batches())
        {
            headers_list headers;
            dlg_state s;
            dlg_state_changes changes;
            storage::result_type result;
            archive.update_history(batch, headers, s, changes, result, -1, false);
            db.append(*batch);
        }
        const int64_t from = Newest ? -1 : message_count / 2;
        size_t sink = 0;
        core::bench::run_pair(
            state, [&] { sink += read_archive_page(archive, from); },
            [&] { sink += db.read_page(Newest ? message_count + 1 : message_count / 2); });
        benchmark::DoNotOptimize(sink);
        remove_bench_dir(Newest ? "page_ours_newest" : "page_ours_middle");
        remove_bench_dir(Newest ? "page_sqlite_newest" : "page_sqlite_middle");
    }
    BENCHMARK(BM_ArchivePage<true>)->Name("BM_ArchiveNewestPage")->UseManualTime()->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_ArchivePage<false>)->Name("BM_ArchiveMiddlePage")->UseManualTime()->Unit(benchmark::kMicrosecond);
}

namespace
{
    // The index of a chat with 1,000,000 messages: loaded from its file and asked for the newest
    // page and a page before an id. SQLite does the same work: the chat's header rows are read
    // into memory, and the two pages are answered by queries on the (chat, id) index.
    constexpr int64_t index_count = 1000000;

    struct header_row
    {
        int64_t id;
        int64_t prev;
        int64_t time;
        int64_t offset;
        int32_t flags;
        int32_t size;
    };

    void BM_ArchiveIndexLoad1M(benchmark::State& state)
    {
        quiet();
        const auto ours_dir = bench_dir("index_ours");
        const auto sqlite_dir = bench_dir("index_sqlite");
        const auto index_path = (ours_dir / "_idx6").wstring();
        {
            archive_index writer(index_path, "chat@chat.sendrik");
            headers_list headers;
            headers.reserve(index_count);
            for (int64_t id = 1; id <= index_count; ++id)
            {
                message_header h;
                h.msgid = id;
                h.prev_msgid = id - 1;
                h.time = 1700000000 + id;
                h.data_offset = id * 120;
                h.data_size = 100;
                h.flags = id % 3 == 0 ? message_flags::outgoing : 0;
                headers.push_back(h);
            }
            writer.insert_headers(headers);
            writer.save_all();
        }
        sqlite3* db = nullptr;
        const auto db_path = (sqlite_dir / "index.db").string();
        sqlite3_open(db_path.c_str(), &db);
        sqlite3_exec(db, "PRAGMA synchronous=OFF; CREATE TABLE headers(chat TEXT, id INTEGER, prev INTEGER, time INTEGER, offset INTEGER, "
                         "flags INTEGER, size INTEGER); CREATE UNIQUE INDEX headers_chat_id ON headers(chat, id); BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO headers VALUES('chat@chat.sendrik', ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (int64_t id = 1; id <= index_count; ++id)
        {
            sqlite3_bind_int64(insert, 1, id);
            sqlite3_bind_int64(insert, 2, id - 1);
            sqlite3_bind_int64(insert, 3, 1700000000 + id);
            sqlite3_bind_int64(insert, 4, id * 120);
            sqlite3_bind_int(insert, 5, id % 3 == 0 ? 4 : 0);
            sqlite3_bind_int(insert, 6, 100);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);

        const int64_t before = index_count / 2;
        size_t sink = 0;
        core::bench::run_pair(
            state,
            [&] {
                archive_index index(index_path, "chat@chat.sendrik");
                index.load_from_local();
                headers_list newest;
                index.get_messages(-1, page, 0, newest, 1);
                headers_list earlier;
                index.get_messages(before, page, 0, earlier, 0);
                sink += newest.size() + earlier.size();
            },
            [&] {
                sqlite3* db = nullptr;
                sqlite3_open(db_path.c_str(), &db);
                std::vector<header_row> rows;
                rows.reserve(index_count);
                sqlite3_stmt* all = nullptr;
                sqlite3_prepare_v2(db, "SELECT id, prev, time, offset, flags, size FROM headers WHERE chat = ? ORDER BY id", -1, &all, nullptr);
                sqlite3_bind_text(all, 1, "chat@chat.sendrik", -1, SQLITE_STATIC);
                while (sqlite3_step(all) == SQLITE_ROW)
                    rows.push_back({ sqlite3_column_int64(all, 0), sqlite3_column_int64(all, 1), sqlite3_column_int64(all, 2),
                                     sqlite3_column_int64(all, 3), sqlite3_column_int(all, 4), sqlite3_column_int(all, 5) });
                sqlite3_finalize(all);
                sqlite3_stmt* pages = nullptr;
                sqlite3_prepare_v2(db, "SELECT id, prev, time, offset, flags, size FROM headers WHERE chat = ? AND id < ? ORDER BY id DESC LIMIT 50", -1,
                                   &pages, nullptr);
                for (const int64_t bound : { index_count + 1, before })
                {
                    sqlite3_bind_text(pages, 1, "chat@chat.sendrik", -1, SQLITE_STATIC);
                    sqlite3_bind_int64(pages, 2, bound);
                    while (sqlite3_step(pages) == SQLITE_ROW)
                        ++sink;
                    sqlite3_reset(pages);
                }
                sqlite3_finalize(pages);
                sqlite3_close(db);
                sink += rows.size();
            });
        benchmark::DoNotOptimize(sink);
        remove_bench_dir("index_ours");
        remove_bench_dir("index_sqlite");
    }
    BENCHMARK(BM_ArchiveIndexLoad1M)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}
