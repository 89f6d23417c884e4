#pragma once

// The four power actions that end a countdown. Each hands its request to the system and returns at
// once; a refused or failed request is ignored and leaves the program running.
namespace Actions {

void shutDownMac();
void restartMac();
void hibernateMac();
void LogOffUser();

} // namespace Actions
