// One contact's archive: its lazy load with the clean-ups up to the deletion mark, history
// updates, edit backups, the locale guess, and the files it leaves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include "archive_test_support.h"
#include "core/archive/contact_archive.h"
#include "test_support.h"

using namespace core::archive;
using namespace core::testing::archive;

namespace
{
    history_message_sptr message(int64_t id, int64_t prev, const QString& text = {})
    {
        auto m = std::make_shared<history_message>();
        m->msgid = id;
        m->prev_msgid = prev;
        m->time = 1700000000 + id;
        m->text = text.isEmpty() ? QStringLiteral("message %1").arg(id) : text;
        return m;
    }

    history_block_sptr block(std::initializer_list<history_message_sptr> messages) { return std::make_shared<history_block>(messages); }

    class ArchiveContact : public ::testing::Test
    {
    protected:
        std::wstring folder() const { return dir_.filePath("contact").toStdWString(); }
        QString file(const char* name) const { return dir_.filePath(QStringLiteral("contact/") + QLatin1String(name)); }
        std::unique_ptr<contact_archive> open() const { return std::make_unique<contact_archive>(folder(), QStringLiteral("contact")); }

        storage::result_type store(contact_archive& a, history_block_sptr batch, int64_t older = -1, bool no_older = false)
        {
            first_load loaded;
            a.load_from_local(loaded);
            headers_list headers;
            dlg_state state;
            dlg_state_changes changes;
            storage::result_type result{ true, 12345 };
            a.update_history(batch, headers, state, changes, result, older, no_older);
            return result;
        }

        history_block read(contact_archive& a, std::vector<int64_t> ids)
        {
            history_block out;
            read_errors errors;
            a.get_messages_buddies(ids, out, errors);
            EXPECT_TRUE(errors.empty());
            return out;
        }

        void set_state(contact_archive& a, const dlg_state& s)
        {
            dlg_state_changes changes;
            a.set_dlg_state(s, changes);
        }

        QTemporaryDir dir_;
    };
}

TEST_F(ArchiveContact, EmptyFolderLoadsLazilyAndAgainAfterFree)
{
    auto a = open();
    first_load loaded;
    a->load_from_local(loaded);
    EXPECT_EQ(loaded, first_load::loaded_now);
    a->load_from_local(loaded);
    EXPECT_EQ(loaded, first_load::already_loaded);
    // The times are measured: on a busy machine even an empty folder can take some.
    EXPECT_THAT(a->loading_metrics(), ::testing::MatchesRegex("index: [0-9]+ ms\r\nmentions: [0-9]+ ms\r\ngallery: [0-9]+ ms\r\n"));
    a->free_dialog();
    a->load_from_local(loaded);
    EXPECT_EQ(loaded, first_load::loaded_now);
    EXPECT_EQ(a->get_last_message_id(), -1);
    EXPECT_FALSE(a->get_locale());
}

TEST_F(ArchiveContact, UpdatesSkipAndCutAtTheDeletionMark)
{
    auto a = open();
    dlg_state s;
    s.set_del_up_to(100);
    set_state(*a, s);

    core::testing::log_capture log;
    auto patch = message(95, 80);
    patch->set_patch(true);
    auto fixed = message(120, 90);
    const auto kept = message(130, 120);
    EXPECT_TRUE(store(*a, block({ message(90, 80), patch, message(100, 95), fixed, kept })).succeeded);
    EXPECT_TRUE(log.contains("skipped obsolete message id=<90> is_patch=<no> del_up_to=<100>"));
    EXPECT_TRUE(log.contains("skipped obsolete message id=<95> is_patch=<yes> del_up_to=<100>"));
    EXPECT_TRUE(log.contains("skipped obsolete message id=<100>"));
    EXPECT_TRUE(log.contains("fixed message prev_msgid id=<120> prev_id=<90> del_up_to=<100>"));
    EXPECT_EQ(fixed->prev_msgid, -1) << "the caller's object is changed";
    EXPECT_GE(fixed->data_offset, 0);

    const auto stored = read(*a, { 90, 120, 130 });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->prev_msgid, -1);
    EXPECT_EQ(stored[1]->prev_msgid, 120);
    EXPECT_EQ(stored[1]->text, "message 130");
}

TEST_F(ArchiveContact, WhatCountsAsAChange)
{
    auto a = open();
    auto first = message(10, -1);
    first->update_patch_version = "10";
    first->shared_contact = shared_contact_data{ "n", "+1", "sn" };
    store(*a, block({ first }));

    struct change_case
    {
        const char* name;
        std::function<void(history_message&)> edit;
        bool written;
    };
    const change_case cases[] = {
        { "equal", [](history_message&) {}, false },
        { "older patch version 9", [](history_message& m) { m.update_patch_version = "9"; }, false },
        { "newer patch version 11", [](history_message& m) { m.update_patch_version = "11"; }, true },
        { "no shared contact", [](history_message& m) { m.shared_contact.reset(); }, false },
        { "other predecessor", [](history_message& m) { m.prev_msgid = 5; }, true },
        { "reactions appear", [](history_message& m) { m.reactions = reactions_state{ true, std::nullopt }; }, true },
    };
    for (const auto& c : cases)
    {
        auto incoming = message(10, -1, "changed " + QString::fromLatin1(c.name));
        incoming->update_patch_version = "10";
        incoming->shared_contact = first->shared_contact;
        c.edit(*incoming);
        const auto result = store(*a, block({ incoming }));
        EXPECT_EQ(result.error, c.written ? 0 : 12345) << c.name << ": an untouched result means nothing was written";
        if (c.written)
        {
            // Put the entry back into its first shape for the next row.
            auto again = message(10, -1);
            again->update_patch_version = "11";
            again->shared_contact = first->shared_contact;
            store(*a, block({ again }));
            first->update_patch_version = "11";
        }
    }
}

TEST_F(ArchiveContact, OlderLinkIsCutOnlyForAStoredMessage)
{
    auto a = open();
    store(*a, block({ message(42, 41), message(43, 42) }));
    EXPECT_EQ(store(*a, block({}), 42, false).error, 12345);
    EXPECT_EQ(store(*a, block({}), -1, true).error, 12345);
    EXPECT_EQ(store(*a, block({}), 7, true).error, 12345);
    EXPECT_TRUE(store(*a, block({}), 42, true).succeeded);
    EXPECT_EQ(read(*a, { 42 })[0]->prev_msgid, -1);
    EXPECT_EQ(read(*a, { 42 })[0]->text, "message 42");

    // A body that cannot be read is invalidated, never rewritten as a stand-in.
    QFile::resize(file("_db6"), 0);
    auto b = open();
    EXPECT_EQ(store(*b, block({}), 43, true).error, 12345);
    EXPECT_EQ(b->get_messages_for_update(), (std::vector<int64_t>{ 43 }));
}

TEST_F(ArchiveContact, FailedDataWriteLeavesTheIndex)
{
    auto a = open();
    first_load loaded;
    a->load_from_local(loaded);
    ASSERT_TRUE(QDir().mkpath(file("_db6"))); // a folder where the data file should be
    core::testing::log_capture log;
    headers_list headers(1);
    dlg_state state;
    dlg_state_changes changes;
    storage::result_type result{ true, 0 };
    a->update_history(block({ message(1, -1) }), headers, state, changes, result, -1, false);
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(log.contains("update data error"));
    EXPECT_EQ(headers.size(), 1u);
    EXPECT_EQ(a->get_last_message_id(), -1);
}

TEST_F(ArchiveContact, EditBackupsRevertAndSurviveARestart)
{
    auto a = open();
    store(*a, block({ message(1, -1, "original") }));
    dlg_state s;
    s.set_last_msgid(1);
    s.set_last_message(*message(1, -1, "original"));
    set_state(*a, s);

    history_message edit;
    edit.msgid = 1;
    edit.text = "first edit";
    a->update_message_data(edit);
    edit.text = "second edit";
    a->update_message_data(edit);
    EXPECT_EQ(read(*a, { 1 })[0]->text, "second edit");
    ASSERT_TRUE(QFile::exists(file("_edit_backups1")));

    history_message unknown;
    unknown.msgid = 77;
    a->update_message_data(unknown);
    EXPECT_EQ(a->edit_backups().size(), 1u) << "no entry, no backup";

    auto reopened = open();
    ASSERT_EQ(reopened->edit_backups().size(), 1u);
    EXPECT_EQ(reopened->edit_backups().at(1)->text, "first edit") << "the version before the last update";
    first_load loaded;
    reopened->load_from_local(loaded);
    reopened->revert_editing_message(1);
    EXPECT_EQ(read(*reopened, { 1 })[0]->text, "first edit");
    EXPECT_EQ(reopened->get_dlg_state().get_last_message().text, "first edit");
    EXPECT_FALSE(QFile::exists(file("_edit_backups1"))) << "the last backup gone, the file goes";
    reopened->revert_editing_message(1);
    EXPECT_EQ(read(*reopened, { 1 })[0]->text, "first edit");
}

TEST_F(ArchiveContact, EditBackupsFileWithATooLargeCount)
{
    QDir().mkpath(file(""));
    core::tools::binary_stream one;
    message(5, -1, "backup")->serialize(one);
    QByteArray image;
    const auto be = [&image](int32_t v) {
        char w[4];
        qToBigEndian<qint32>(v, w);
        image.append(w, 4);
    };
    be(1000);
    be(static_cast<int32_t>(one.available()));
    image.append(one.read_available(), static_cast<qsizetype>(one.available()));
    be(0);
    be(50); // a record cut short
    image.append("abc");
    QFile f(file("_edit_backups1"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();

    auto a = open();
    ASSERT_EQ(a->edit_backups().size(), 1u);
    EXPECT_EQ(a->edit_backups().at(5)->text, "backup");
}

TEST_F(ArchiveContact, LoadCleansUpToTheDeletionMark)
{
    {
        auto a = open();
        store(*a, block({ message(50, -1), message(80, 50), message(120, 80) }));
        auto mention = message(40, -1);
        a->add_mention(mention);
        a->add_mention(message(60, -1));
        dlg_state s;
        s.set_last_msgid(80);
        s.set_last_message(*message(80, 50));
        s.last_read_mention_ = 40;
        set_state(*a, s);
        dlg_state mark;
        mark.set_last_msgid(80);
        mark.set_del_up_to(100);
        mark.last_read_mention_ = 40;
        set_state(*a, mark);
    }
    auto a = open();
    first_load loaded;
    a->load_from_local(loaded);
    EXPECT_EQ(read(*a, { 120 }).size(), 1u);
    history_block gone;
    read_errors errors;
    EXPECT_FALSE(a->get_messages_buddies({ 50, 80 }, gone, errors));
    const auto state = a->get_dlg_state();
    EXPECT_EQ(state.get_last_msgid(), -1);
    EXPECT_EQ(state.get_last_message().msgid, -1);
    EXPECT_TRUE(a->get_mentions().empty()) << "mentions up to max(del_up_to, last read mention) go";

    // Deleting up to an id on a freed archive loads it first.
    a->free_dialog();
    a->delete_messages_up_to(120);
    EXPECT_EQ(a->get_last_message_id(), -1);
}

TEST_F(ArchiveContact, ReadsByIdSkipUnknownAndPatchEntries)
{
    auto a = open();
    auto patch = message(3, 2);
    patch->set_patch(true);
    store(*a, block({ message(1, -1), message(2, 1), patch }));
    history_block out;
    read_errors errors{ { 99, 9 } };
    EXPECT_FALSE(a->get_messages_buddies({ 3, 7 }, out, errors));
    EXPECT_EQ(errors.size(), 1u) << "the pairs list stays as it was";
    EXPECT_TRUE(a->get_messages_buddies({ 7, 2, 3 }, out, errors));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->msgid, 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ArchiveContact, LocaleFromTheNewestMessages)
{
    auto a = open();
    store(*a, block({ message(1, -1, "hello"), message(2, 1, QStringLiteral("ґ ў")) }));
    EXPECT_FALSE(a->get_locale());
    store(*a, block({ message(3, 2, QStringLiteral("latin and one ж")) }));
    EXPECT_EQ(a->get_locale(), std::optional<std::string>("ru_RU"));
}

TEST_F(ArchiveContact, DraftsInTheDialogStateAndAllowedReactions)
{
    auto a = open();
    draft local;
    local.time = 10;
    local.message = message(0, -1, "typing");
    a->set_draft(local);
    EXPECT_FALSE(a->get_dlg_state().get_draft()) << "a draft in state 0 is not attached";
    local.state = draft::synced;
    a->set_draft(local);
    ASSERT_TRUE(a->get_dlg_state().get_draft());
    EXPECT_EQ(a->get_dlg_state().get_draft()->message->text, "typing");

    allowed_reactions_data r;
    r.version = 5;
    r.emojis = { "a" };
    a->set_allowed_reactions(r);
    r.emojis = { "b" };
    a->set_allowed_reactions(r);
    EXPECT_EQ(a->get_allowed_reactions().emojis, QStringList{ "a" }) << "an equal version is dropped";
    a->update_allowed_reactions(r);
    EXPECT_EQ(a->get_allowed_reactions().emojis, QStringList{ "b" });
    EXPECT_EQ(a->get_reactions_order_map()->value("b"), 0);
}

TEST_F(ArchiveContact, DamagedFilesAreDetectedAndRecovered)
{
    {
        auto a = open();
        store(*a, block({ message(1, -1), message(2, 1) }));
        store(*a, block({ message(3, 2) }));
        store(*a, block({ message(4, 3) }));
    }
    // The last index block is torn, and the body of message 2 is damaged inside its block.
    const auto index_size = QFileInfo(file("_idx6")).size();
    ASSERT_TRUE(QFile::resize(file("_idx6"), index_size - 5));
    QFile data(file("_db6"));
    ASSERT_TRUE(data.open(QIODevice::ReadWrite));
    QByteArray bytes = data.readAll();
    core::tools::binary_stream first;
    message(1, -1)->serialize(first);
    const auto second_block = 16 + first.available();
    bytes[static_cast<qsizetype>(second_block + 8 + 4)] = '\x7f'; // a record length past the end
    data.seek(0);
    data.write(bytes);
    data.close();

    core::testing::log_capture log;
    auto a = open();
    first_load loaded;
    a->load_from_local(loaded);
    history_block out;
    read_errors errors;
    EXPECT_TRUE(a->get_messages_buddies({ 1, 2, 3, 4 }, out, errors));
    ASSERT_EQ(out.size(), 3u) << "the torn block's message is gone from the index, the rest stays";
    EXPECT_EQ(out[0]->text, "message 1");
    EXPECT_EQ(out[1]->text, invalid_message_text);
    EXPECT_EQ(out[2]->text, "message 3");
    EXPECT_EQ(errors, (read_errors{ { 2, 2 } }));
    EXPECT_TRUE(log.contains("unserialize message error"));
    EXPECT_EQ(a->get_messages_for_update(), (std::vector<int64_t>{ 2 })) << "fetched again from the server";

    // The index was written anew from what could be read, and loads cleanly on its own; the
    // torn end of an append held nothing stored, so no copy is kept.
    EXPECT_FALSE(QFile::exists(file("_idx6.damaged")));
    archive_index index(folder() + L"/_idx6", "contact");
    EXPECT_TRUE(index.load_from_local()) << index.last_error();
    EXPECT_EQ(index.size(), 3u);
}

TEST_F(ArchiveContact, ADamagedIndexIsKeptAsideAndLosesOnlyTheDamagedBlock)
{
    {
        auto a = open();
        for (int64_t id = 1; id <= 10; ++id)
            store(*a, block({ message(id, id > 1 ? id - 1 : -1) }));
    }
    // The version byte of the first header, after the block's lengths and the record's type and
    // length.
    QFile index_file(file("_idx6"));
    ASSERT_TRUE(index_file.open(QIODevice::ReadWrite));
    QByteArray damaged = index_file.readAll();
    damaged[16] = 7;
    index_file.seek(0);
    index_file.write(damaged);
    index_file.close();

    core::testing::log_capture log;
    auto a = open();
    first_load loaded;
    a->load_from_local(loaded);
    const auto out = read(*a, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out.front()->msgid, 2);
    EXPECT_EQ(out.back()->text, "message 10");
    archive_hole hole;
    EXPECT_EQ(a->get_next_hole(-1, hole, -1), archive_hole_error::ok);
    EXPECT_EQ(hole.from, 2) << "the lost message is fetched again as a hole";

    // The damaged file is kept beside the rewritten one, which loads cleanly.
    QFile kept(file("_idx6.damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    archive_index index(folder() + L"/_idx6", "contact");
    EXPECT_TRUE(index.load_from_local()) << index.last_error();
    EXPECT_EQ(index.size(), 9u);

    // Damage again: the earlier copy stays and the new one takes the next name.
    a.reset();
    ASSERT_TRUE(index_file.open(QIODevice::ReadWrite));
    QByteArray again = index_file.readAll();
    again[16] = 7;
    index_file.seek(0);
    index_file.write(again);
    index_file.close();
    a = open();
    a->load_from_local(loaded);
    EXPECT_EQ(read(*a, { 3, 10 }).size(), 2u);
    QFile second(file("_idx6.damaged.1"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), again);
}
