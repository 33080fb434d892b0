#pragma once
// The text engine's enumerations: plain ints that callers across the GUI pass around.

namespace Ui::TextRendering
{
    enum LinksVisibility
    {
        DONT_SHOW_LINKS = 0,
        SHOW_LINKS = 1,
    };

    enum ProcessLineFeeds
    {
        KEEP_LINE_FEEDS = 0,
        REMOVE_LINE_FEEDS = 1,
    };

    enum LinksUnderline
    {
        NO_UNDERLINE = 0,
        UNDERLINE = 1,
        THEME_UNDERLINE = 2,
    };

    enum HorizontalAlignment
    {
        LEFT = 0,
        CENTER = 1,
        RIGHT = 2,
    };

    enum VerticalPosition
    {
        TOP = 0,
        MIDDLE = 1,
        BASELINE = 2,
        BOTTOM = 3,
    };

    enum WordType : int
    {
        TEXT = 0,
        LINK = 1,
        MENTION = 2,
        EMOJI = 3,
        NICK = 4,
        COMMAND = 5,
        HASHTAG = 6,
    };

    enum Space : int
    {
        WITHOUT_SPACE_AFTER = 0,
        WITH_SPACE_AFTER = 1,
    };
}
