#pragma once

// The global hot key (stand-in until the hot key is built).
namespace Keys {
inline void initHotKey() {}
inline void registerHotKey() {}
inline void removeHotKey() {}
inline void updateHotKey() {}
} // namespace Keys
