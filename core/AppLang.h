/*
 * Keeps all interface texts in one X-macro list, so the declarations and definitions cannot drift
 * apart: each X(name, english) line becomes a function name() declared here and defined in
 * AppLang.cpp. The entry name doubles as the translation key, so renaming an entry makes
 * translations stored under the old name stop matching, and the English default shows instead.
 * Several entries share the same English text, such as the three "Shutdown" entries, yet each
 * keeps its own key and can be translated differently. Leading spaces in a default, as in
 * app_button_enable, are part of the text. Keys::keyCodeForName compares the stored hot-key
 * setting against the eight pref_pop_key_* texts, so changing one of those texts changes which
 * stored names are recognized. Adding a text takes only one new line; every line but the last must
 * keep its trailing backslash.
 */
#pragma once
#include <QString>

// The interface texts of the core, the main timer window and the preferences window: one function per
// entry, each returning the current translation of "AppLang.<entry>" or the English default.
#define RESTOLO_APPLANG_ENTRIES(X) \
    X(app_enable_text, "Start Restolo") \
    X(app_disable_text, "Stop Restolo") \
    X(menu_item_show_quorlin, "Show Restolo") \
    X(menu_item_about_quorlin, "About ZOKA Restolo") \
    X(menu_item_show_zokaservices, "ZOKA Service Center") \
    X(menu_item_visit_website, "ZOKA Software Website") \
    X(menu_item_preferences, "Preferences") \
    X(menu_item_quit_application, "Quit ZOKA Restolo") \
    X(menu_item_start_template, "Start Template") \
    X(menu_item_start_preset, "Start Preset") \
    X(menu_item_shutdown, "Shutdown") \
    X(menu_item_restart, "Restart") \
    X(menu_item_sleep_mode, "Sleep Mode") \
    X(menu_item_log_out, "Log Out") \
    X(menu_item_minutes, "min.") \
    X(menu_item_window, "Window") \
    X(menu_item_check_updates, "Check for Updates") \
    X(app_button_enable, "  Start Restolo") \
    X(app_button_disable, "  Stop Restolo") \
    X(app_shutdown_in, "Shutdown in:") \
    X(app_restart_in, "Restart in:") \
    X(app_sleep_in, "Sleep Mode in:") \
    X(app_logout_in, "Log Out in:") \
    X(app_text_minutes, "Minutes") \
    X(app_failed_shutdown, "The computer was not shut down") \
    X(app_failed_restart, "The computer was not restarted") \
    X(app_failed_sleep, "The computer was not put to sleep") \
    X(app_failed_logout, "You were not logged out") \
    X(app_text_shutdown, "Shutdown") \
    X(app_text_restart, "Restart") \
    X(app_text_sleep, "Sleep") \
    X(app_text_logout, "Log Out") \
    X(app_button_close, "Close") \
    X(pref_pop_not_none, "None") \
    X(pref_pop_not_not, "Notification") \
    X(pref_pop_not_notandsound, "Notification + Sound") \
    X(pref_pop_nottime_before, "before") \
    X(pref_window_titel, "ZOKA Restolo - Settings") \
    X(toolbar_generel, "General") \
    X(toolbar_templates, "Templates") \
    X(toolbar_updates, "Updates") \
    X(pref_label_show_menu, "Status Item:") \
    X(pref_label_window, "Window:") \
    X(pref_label_preset, "Presets:") \
    X(pref_label_hotkey, "Shortcut:") \
    X(pref_label_notification, "Notification:") \
    X(pref_label_sound, "Sound:") \
    X(pref_chk_show_item, "Show Status Item") \
    X(pref_chk_show_time, "Show Time") \
    X(pref_chk_use_growl, "Use Desktop Notifications") \
    X(pref_chk_show_window, "Show Window at Launch") \
    X(pref_chk_open_window, "Open Window") \
    X(pref_chk_show_notification, "Show Notification") \
    X(pref_chk_play_sound, "Play Sound") \
    X(pref_chk_key, "Key") \
    X(pref_hotkey_unavailable, "Global shortcuts are not available in Wayland sessions.") \
    X(pref_pop_key_space, "Space") \
    X(pref_pop_key_tab, "Tab") \
    X(pref_pop_key_up, "Cursor Up") \
    X(pref_pop_key_down, "Cursor Down") \
    X(pref_pop_key_right, "Cursor Right") \
    X(pref_pop_key_left, "Cursor Left") \
    X(pref_pop_key_enter, "Enter") \
    X(pref_pop_key_backspace, "Backspace") \
    X(pref_label_titel, "Title:") \
    X(pref_label_type, "Type:") \
    X(pref_label_time, "Time:") \
    X(pref_label_not_time, "Not. Time:") \
    X(pref_label_notes, "Notes:") \
    X(pref_pop_type_shutdown, "Shutdown") \
    X(pref_pop_type_restart, "Restart") \
    X(pref_pop_type_sleep, "Sleep Mode") \
    X(pref_pop_type_logout, "Log Out") \
    X(pref_template_titel, "ZOKA Restolo") \
    X(pref_template_note, "You can write a short description about ZOKA Restolo.") \
    X(pref_button_check_now, "Check Now") \
    X(pref_pop_check_daily, "Daily") \
    X(pref_pop_check_weekly, "Weekly") \
    X(pref_pop_check_monthly, "Monthly") \
    X(update_message_message, "Do you want to check for updates automatically at launch?") \
    X(update_message_description, "If you don't want to check for updates, hit the button -Don't check.") \
    X(update_message_check_update, "Check Automatically") \
    X(update_message_not_check, "Don't Check")

namespace AppLang {
// Only the name is used here; the English default matters only in the definitions, so changing a
// default touches nothing but AppLang.cpp.
#define RESTOLO_DECLARE_TEXT(name, english) QString name();
// The helper macro is undefined right after use so its name does not leak into every file that
// includes this header.
RESTOLO_APPLANG_ENTRIES(RESTOLO_DECLARE_TEXT)
#undef RESTOLO_DECLARE_TEXT
} // namespace AppLang
