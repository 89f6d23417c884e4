/*
 * Builds the global hot key from the settings. registerHotKey reads the three modifier switches
 * and the key name, turns them into a modifier mask and a key code, and hands both to the HotKey
 * made by initHotKey. Without initHotKey, registerHotKey still sets keymodifier and keycode but
 * registers nothing. updateHotKey removes the old key before adding the new one, so a changed
 * setting replaces the old combination instead of adding a second.
 */
#include "core/Keys.h"
#include "core/AppLang.h"
#include "core/Preferences.h"
#include "platform/HotKey.h"
#include "platform/TextEquality.h"

#include <utility>

namespace Keys {

std::unique_ptr<HotKey> appHotKey;
qint32 keymodifier = 0;
qint32 keycode = 0;

namespace {
constexpr qint32 kCommand = 0x100;
constexpr qint32 kOption = 0x800;
constexpr qint32 kControl = 0x1000;
constexpr qint32 kIdentifier = 666;

bool setting(const char* key)
{
    return Preferences::prefData.value(QLatin1String(key)).toBool();
}
} // namespace

qint32 keyCodeForName(const QString& name)
{
    // The table is built on each call because eight of its names come from the current
    // translation; a name stored under another language then matches nothing and gives 0.
    const std::pair<QString, qint32> table[] = {
        {QStringLiteral("F1"), 122},  {QStringLiteral("F2"), 120},  {QStringLiteral("F3"), 99},
        {QStringLiteral("F4"), 118},  {QStringLiteral("F5"), 96},   {QStringLiteral("F6"), 97},
        {QStringLiteral("F7"), 98},   {QStringLiteral("F8"), 100},  {QStringLiteral("F9"), 101},
        {QStringLiteral("F10"), 109}, {QStringLiteral("F11"), 103}, {QStringLiteral("F12"), 111},
        {QStringLiteral("F13"), 105}, {QStringLiteral("F14"), 107}, {QStringLiteral("F15"), 113},
        {QStringLiteral("F16"), 106},
        {AppLang::pref_pop_key_space(), 49},     {AppLang::pref_pop_key_tab(), 48},
        {AppLang::pref_pop_key_up(), 126},       {AppLang::pref_pop_key_down(), 125},
        {AppLang::pref_pop_key_right(), 124},    {AppLang::pref_pop_key_left(), 123},
        {AppLang::pref_pop_key_enter(), 36},     {AppLang::pref_pop_key_backspace(), 51},
    };
    // The first entry that matches, in table order, wins.
    for (const auto& [keyName, code] : table)
        if (textEquals(name, keyName))
            return code;
    return 0;
}

void initHotKey()
{
    appHotKey = std::make_unique<HotKey>();
}

void registerHotKey()
{
    // Both are reset first, so a key name that no longer matches leaves a code of 0 instead of the
    // previous key.
    keymodifier = 0;
    keycode = 0;
    if (setting("globalhotkey_command"))
        keymodifier |= kCommand;
    if (setting("globalhotkey_option"))
        keymodifier |= kOption;
    if (setting("globalhotkey_control"))
        keymodifier |= kControl;
    keycode = keyCodeForName(Preferences::prefData.value(QStringLiteral("globalhotkey_key")).toString());
    if (appHotKey)
        appHotKey->AddKey(keycode, quint32(keymodifier), OSTypeFromStringMBS("ZOKAQUORLIN"), kIdentifier);
}

void removeHotKey()
{
    if (appHotKey)
        appHotKey->RemoveKey();
}

void updateHotKey()
{
    removeHotKey();
    registerHotKey();
}

} // namespace Keys
