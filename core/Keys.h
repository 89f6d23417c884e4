#pragma once
#include <QString>
#include <memory>

class HotKey;

// The global hot key that brings up the main timer window, made from the four hot-key settings.
namespace Keys {

extern std::unique_ptr<HotKey> appHotKey;
// Carbon modifier mask and Mac virtual key code of the last registration.
extern qint32 keymodifier;
extern qint32 keycode;

void initHotKey();
void registerHotKey();
void removeHotKey();
void updateHotKey();

// The key code for a key name as the settings store it: "F1" to "F16" or the localized name of one of
// eight keys, letter case ignored; 0 for any other text.
qint32 keyCodeForName(const QString& name);

} // namespace Keys
