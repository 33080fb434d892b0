#include "gui/styles/style_variable.h"

#include <array>

namespace Styling
{
    namespace
    {
        struct NameEntry
        {
            StyleVariable var;
            QStringView name;
        };

        // One pair per colour role, in value order; built once and never changed.
        const std::array<NameEntry, styleVariableCount>& nameTable()
        {
            static const auto table = []
            {
                static constexpr const char16_t* names[] = {
        u"app_secondary",
        u"base",
        u"base_light",
        u"base_primary",
        u"base_primary_hover",
        u"base_primary_active",
        u"base_secondary",
        u"base_secondary_hover",
        u"base_secondary_active",
        u"base_tertiary",
        u"base_bright",
        u"base_bright_active",
        u"base_bright_hover",
        u"base_ultrabright",
        u"base_ultrabright_hover",
        u"base_ultralight",
        u"base_bright_inverse",
        u"base_bright_inverse_hover",
        u"icon_negative",
        u"icon_negative_hover",
        u"icon_negative_active",
        u"icon_notification_red",
        u"text_accent",
        u"text_solid",
        u"text_solid_dark",
        u"text_solid_permanent",
        u"text_solid_permanent_hover",
        u"text_solid_permanent_active",
        u"text_primary",
        u"text_primary_hover",
        u"text_primary_active",
        u"base_globalwhite",
        u"base_globalwhite_permanent",
        u"base_globalwhite_permanent_hover",
        u"base_globalwhite_secondary",
        u"base_globalblack_permanent",
        u"primary",
        u"primary_hover",
        u"primary_active",
        u"primary_pastel",
        u"primary_selected",
        u"primary_inverse",
        u"primary_bright",
        u"primary_bright_hover",
        u"primary_bright_active",
        u"primary_light",
        u"secondary_info",
        u"secondary_rainbow_warning",
        u"secondary_rainbow_mint",
        u"secondary_rainbow_cold",
        u"secondary_rainbow_warm",
        u"secondary_rainbow_orange",
        u"secondary_rainbow_aqua",
        u"secondary_rainbow_purple",
        u"secondary_rainbow_pink",
        u"secondary_rainbow_blue",
        u"secondary_rainbow_green",
        u"secondary_rainbow_vuzi",
        u"secondary_rainbow_yellow",
        u"secondary_rainbow_emerald",
        u"secondary_rainbow_emerald_hover",
        u"secondary_rainbow_emerald_active",
        u"secondary_attention",
        u"secondary_attention_hover",
        u"secondary_attention_active",
        u"chat_environment",
        u"chat_thread_environment",
        u"chat_primary",
        u"chat_primary_hover",
        u"chat_primary_active",
        u"chat_primary_media",
        u"chat_secondary",
        u"chat_secondary_media",
        u"chat_tertiary",
        u"ghost_primary",
        u"ghost_primary_inverse",
        u"ghost_primary_inverse_hover",
        u"ghost_primary_inverse_active",
        u"ghost_secondary",
        u"ghost_secondary_inverse",
        u"ghost_secondary_inverse_hover",
        u"ghost_light",
        u"ghost_light_inverse",
        u"ghost_tertiary",
        u"ghost_ultralight",
        u"ghost_ultralight_inverse",
        u"ghost_accent",
        u"ghost_accent_hover",
        u"ghost_accent_active",
        u"ghost_overlay",
        u"ghost_border_inverse",
        u"ghost_quaternary",
        u"ghost_perceptible",
        u"lucent_tertiary",
        u"lucent_tertiary_hover",
        u"lucent_tertiary_active",
        u"app_primary",
        u"typing_text",
        u"typing_animation",
        u"chatevent_text",
        u"chatevent_background",
        u"newplate_background",
        u"newplate_text",
        u"task_cheaps_create",
        u"task_cheaps_create_hover",
        u"task_cheaps_create_active",
        u"task_cheaps_in_progress",
        u"task_cheaps_in_progress_hover",
        u"task_cheaps_in_progress_active",
        u"task_cheaps_denied",
        u"task_cheaps_denied_hover",
        u"task_cheaps_denied_active",
        u"task_cheaps_ready",
        u"task_cheaps_ready_hover",
        u"task_cheaps_ready_active",
        u"task_cheaps_closed",
        u"task_cheaps_closed_hover",
        u"task_cheaps_closed_active",
        u"icon_call_contrast",
        u"secondary_selected",
        u"background_call_tooltip",
        u"background_context_menu_hover_themed",
        u"stroke_call",
        u"icon_context_menu_themed",
        u"light_icon_negative",
        u"icon_callkit",
        u"app_primary_dark",
        u"light_lucent_tertiary",
        u"base_globalblack_inverse",
        u"dark_base_tertiary",
        u"video_tooltip_background",
        u"background_system_notification",
        u"button_secondary_background",
        u"button_secondary_background_hover",
        u"button_secondary_background_active",
        u"background_blue_tint",
        u"background_green_tint",
        u"background_accent_tint_alpha",
        u"background_text_primary",
        u"icon_secondary_alpha",
        u"tooltip_text_blue_themed",
        u"tooltip_text_green_themed"
                };
                static_assert(std::size(names) == styleVariableCount);
                std::array<NameEntry, styleVariableCount> t{};
                for (int i = 0; i < styleVariableCount; ++i)
                    t[i] = NameEntry{ static_cast<StyleVariable>(i), QStringView(names[i]) };
                return t;
            }();
            return table;
        }
    }

    std::optional<StyleVariable> findStyleVariable(QStringView name)
    {
        for (const auto& entry : nameTable())
        {
            if (entry.name.size() == name.size() && entry.name == name)
                return entry.var;
        }
        return std::nullopt;
    }

    StyleVariable getStyleVariableFromName(QStringView name)
    {
        return findStyleVariable(name).value_or(StyleVariable::BASE);
    }

    QStringView getStyleVariableName(StyleVariable var)
    {
        const auto index = static_cast<int>(var);
        if (index < 0 || index >= styleVariableCount)
            return {};
        return nameTable()[index].name;
    }
}
