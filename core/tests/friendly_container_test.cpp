// The display-name table's merge modes: what changes, what is kept, and what is reported.

#include "core/wim/friendly_container.h"

#include <gtest/gtest.h>

using core::wim::friendly_container;

namespace
{
    struct merge_case
    {
        const char* what;
        // The entry before: name, nickname, authoritative (empty name = no entry).
        QString before_name;
        QString before_nick;
        bool before_authoritative;
        // The data merged and its modes.
        QString name;
        QString nick;
        std::optional<bool> official;
        bool authoritative;
        bool fill_only;
        // The name afterwards and whether a change is reported.
        QString after_name;
        bool reported;
    };

    const merge_case cases[] = {
        { "a new entry", {}, {}, false, "Bob", "bob", {}, true, false, "Bob", true },
        { "the same data again", "Bob", "bob", true, "Bob", "bob", {}, true, false, "Bob", false },
        { "a rename from the list", "Bob", "bob", true, "Bobby", "bob", {}, true, false, "Bobby", true },
        { "other data does not replace the list's", "Bob", "bob", true, "Robert", "rob", {}, false, false, "Bob", false },
        { "other data replaces other data", "Bob", "bob", false, "Robert", "bob", {}, false, false, "Robert", true },
        { "fill-only keeps a known name", "Bob", "bob", false, "Robert", "bob", {}, false, true, "Bob", false },
        { "an empty name never wipes a known one", "Bob", "bob", true, "", "bobby", {}, true, false, "Bob", true },
        { "the official flag alone is a change", "Bob", "bob", true, "Bob", "bob", true, true, false, "Bob", true },
        { "nothing to merge", {}, {}, false, "", "", {}, true, false, "", false },
    };
}

TEST(FriendlyContainer, MergeModes)
{
    for (const auto& c : cases)
    {
        friendly_container table;
        if (!c.before_name.isEmpty())
            table.merge("bob@x", c.before_name, c.before_nick, {}, c.before_authoritative, false);
        const auto changed = table.merge("bob@x", c.name, c.nick, c.official, c.authoritative, c.fill_only);
        EXPECT_EQ(changed.has_value(), c.reported) << c.what;
        EXPECT_EQ(table.get_friendly("bob@x"), c.after_name) << c.what;
        if (changed)
        {
            EXPECT_EQ(changed->friendly, c.after_name) << c.what;
        }
    }
}

TEST(FriendlyContainer, AMapReportsOnlyTheEntriesThatChanged)
{
    friendly_container table;
    core::archive::persons_map persons;
    persons["a@x"].friendly = QStringLiteral("Ann");
    persons["b@x"].friendly = QStringLiteral("Ben");
    EXPECT_EQ(table.merge(persons, true, false).size(), 2u);
    persons["b@x"].friendly = QStringLiteral("Benjamin");
    const auto changed = table.merge(persons, true, false);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed.front().sn, "b@x");
    EXPECT_EQ(changed.front().friendly, QStringLiteral("Benjamin"));
}
