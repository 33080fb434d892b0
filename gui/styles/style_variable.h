#pragma once
// Colour roles: every colour the GUI paints is named by one of these.

#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace Styling
{
    class StylingParams
    {
        Q_GADGET
    public:
        enum class StyleVariable
        {
        APP_SECONDARY = 0,
        BASE = 1,
        BASE_LIGHT = 2,
        BASE_PRIMARY = 3,
        BASE_PRIMARY_HOVER = 4,
        BASE_PRIMARY_ACTIVE = 5,
        BASE_SECONDARY = 6,
        BASE_SECONDARY_HOVER = 7,
        BASE_SECONDARY_ACTIVE = 8,
        BASE_TERTIARY = 9,
        BASE_BRIGHT = 10,
        BASE_BRIGHT_ACTIVE = 11,
        BASE_BRIGHT_HOVER = 12,
        BASE_ULTRABRIGHT = 13,
        BASE_ULTRABRIGHT_HOVER = 14,
        BASE_ULTRALIGHT = 15,
        BASE_BRIGHT_INVERSE = 16,
        BASE_BRIGHT_INVERSE_HOVER = 17,
        ICON_NEGATIVE = 18,
        ICON_NEGATIVE_HOVER = 19,
        ICON_NEGATIVE_ACTIVE = 20,
        ICON_NOTIFICATION_RED = 21,
        TEXT_ACCENT = 22,
        TEXT_SOLID = 23,
        TEXT_SOLID_DARK = 24,
        TEXT_SOLID_PERMANENT = 25,
        TEXT_SOLID_PERMANENT_HOVER = 26,
        TEXT_SOLID_PERMANENT_ACTIVE = 27,
        TEXT_PRIMARY = 28,
        TEXT_PRIMARY_HOVER = 29,
        TEXT_PRIMARY_ACTIVE = 30,
        BASE_GLOBALWHITE = 31,
        BASE_GLOBALWHITE_PERMANENT = 32,
        BASE_GLOBALWHITE_PERMANENT_HOVER = 33,
        BASE_GLOBALWHITE_SECONDARY = 34,
        BASE_GLOBALBLACK_PERMANENT = 35,
        PRIMARY = 36,
        PRIMARY_HOVER = 37,
        PRIMARY_ACTIVE = 38,
        PRIMARY_PASTEL = 39,
        PRIMARY_SELECTED = 40,
        PRIMARY_INVERSE = 41,
        PRIMARY_BRIGHT = 42,
        PRIMARY_BRIGHT_HOVER = 43,
        PRIMARY_BRIGHT_ACTIVE = 44,
        PRIMARY_LIGHT = 45,
        SECONDARY_INFO = 46,
        SECONDARY_RAINBOW_WARNING = 47,
        SECONDARY_RAINBOW_MINT = 48,
        SECONDARY_RAINBOW_COLD = 49,
        SECONDARY_RAINBOW_WARM = 50,
        SECONDARY_RAINBOW_ORANGE = 51,
        SECONDARY_RAINBOW_AQUA = 52,
        SECONDARY_RAINBOW_PURPLE = 53,
        SECONDARY_RAINBOW_PINK = 54,
        SECONDARY_RAINBOW_BLUE = 55,
        SECONDARY_RAINBOW_GREEN = 56,
        SECONDARY_RAINBOW_VUZI = 57,
        SECONDARY_RAINBOW_YELLOW = 58,
        SECONDARY_RAINBOW_EMERALD = 59,
        SECONDARY_RAINBOW_EMERALD_HOVER = 60,
        SECONDARY_RAINBOW_EMERALD_ACTIVE = 61,
        SECONDARY_ATTENTION = 62,
        SECONDARY_ATTENTION_HOVER = 63,
        SECONDARY_ATTENTION_ACTIVE = 64,
        CHAT_ENVIRONMENT = 65,
        CHAT_THREAD_ENVIRONMENT = 66,
        CHAT_PRIMARY = 67,
        CHAT_PRIMARY_HOVER = 68,
        CHAT_PRIMARY_ACTIVE = 69,
        CHAT_PRIMARY_MEDIA = 70,
        CHAT_SECONDARY = 71,
        CHAT_SECONDARY_MEDIA = 72,
        CHAT_TERTIARY = 73,
        GHOST_PRIMARY = 74,
        GHOST_PRIMARY_INVERSE = 75,
        GHOST_PRIMARY_INVERSE_HOVER = 76,
        GHOST_PRIMARY_INVERSE_ACTIVE = 77,
        GHOST_SECONDARY = 78,
        GHOST_SECONDARY_INVERSE = 79,
        GHOST_SECONDARY_INVERSE_HOVER = 80,
        GHOST_LIGHT = 81,
        GHOST_LIGHT_INVERSE = 82,
        GHOST_TERTIARY = 83,
        GHOST_ULTRALIGHT = 84,
        GHOST_ULTRALIGHT_INVERSE = 85,
        GHOST_ACCENT = 86,
        GHOST_ACCENT_HOVER = 87,
        GHOST_ACCENT_ACTIVE = 88,
        GHOST_OVERLAY = 89,
        GHOST_BORDER_INVERSE = 90,
        GHOST_QUATERNARY = 91,
        GHOST_PERCEPTIBLE = 92,
        LUCENT_TERTIARY = 93,
        LUCENT_TERTIARY_HOVER = 94,
        LUCENT_TERTIARY_ACTIVE = 95,
        APP_PRIMARY = 96,
        TYPING_TEXT = 97,
        TYPING_ANIMATION = 98,
        CHATEVENT_TEXT = 99,
        CHATEVENT_BACKGROUND = 100,
        NEWPLATE_BACKGROUND = 101,
        NEWPLATE_TEXT = 102,
        TASK_CHEAPS_CREATE = 103,
        TASK_CHEAPS_CREATE_HOVER = 104,
        TASK_CHEAPS_CREATE_ACTIVE = 105,
        TASK_CHEAPS_IN_PROGRESS = 106,
        TASK_CHEAPS_IN_PROGRESS_HOVER = 107,
        TASK_CHEAPS_IN_PROGRESS_ACTIVE = 108,
        TASK_CHEAPS_DENIED = 109,
        TASK_CHEAPS_DENIED_HOVER = 110,
        TASK_CHEAPS_DENIED_ACTIVE = 111,
        TASK_CHEAPS_READY = 112,
        TASK_CHEAPS_READY_HOVER = 113,
        TASK_CHEAPS_READY_ACTIVE = 114,
        TASK_CHEAPS_CLOSED = 115,
        TASK_CHEAPS_CLOSED_HOVER = 116,
        TASK_CHEAPS_CLOSED_ACTIVE = 117,
        ICON_CALL_CONTRAST = 118,
        SECONDARY_SELECTED = 119,
        BACKGROUND_CALL_TOOLTIP = 120,
        BACKGROUND_CONTEXT_MENU_HOVER_THEMED = 121,
        STROKE_CALL = 122,
        ICON_CONTEXT_MENU_THEMED = 123,
        LIGHT_ICON_NEGATIVE = 124,
        ICON_CALLKIT = 125,
        APP_PRIMARY_DARK = 126,
        LIGHT_LUCENT_TERTIARY = 127,
        BASE_GLOBALBLACK_INVERSE = 128,
        DARK_BASE_TERTIARY = 129,
        VIDEO_TOOLTIP_BACKGROUND = 130,
        BACKGROUND_SYSTEM_NOTIFICATION = 131,
        BUTTON_SECONDARY_BACKGROUND = 132,
        BUTTON_SECONDARY_BACKGROUND_HOVER = 133,
        BUTTON_SECONDARY_BACKGROUND_ACTIVE = 134,
        BACKGROUND_BLUE_TINT = 135,
        BACKGROUND_GREEN_TINT = 136,
        BACKGROUND_ACCENT_TINT_ALPHA = 137,
        BACKGROUND_TEXT_PRIMARY = 138,
        ICON_SECONDARY_ALPHA = 139,
        TOOLTIP_TEXT_BLUE_THEMED = 140,
        TOOLTIP_TEXT_GREEN_THEMED = 141,
        INVALID = 142
        };
        Q_ENUM(StyleVariable)
    };

    using StyleVariable = StylingParams::StyleVariable;

    // Number of colour roles (INVALID excluded).
    inline constexpr int styleVariableCount = 142;

    // The role whose lower-case name equals `name` exactly, or nothing.
    std::optional<StyleVariable> findStyleVariable(QStringView name);

    // The role whose lower-case name equals `name` exactly; BASE for any other text.
    StyleVariable getStyleVariableFromName(QStringView name);

    // The lower-case name of a colour role; an empty (null) text for INVALID or out-of-range values.
    QStringView getStyleVariableName(StyleVariable var);
}

