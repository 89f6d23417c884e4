#pragma once
#include <QString>
#include <functional>

// Plays sound files through libcanberra (PulseAudio or ALSA, whichever the desktop has). The library
// is opened and the context made at the first sound, not at start-up, and both kept for the run.
namespace SoundPlayer {

// Starts the file playing and returns without waiting for it to end: 0 when playing started, else
// libcanberra's (negative) error code. Nothing is shown when no sound can be had.
int play(const QString& filePath);

// Tests put a recorder in place of the sound device; an empty function restores the device.
void setPlayerForTesting(std::function<int(const QString&)> player);

} // namespace SoundPlayer
