#pragma once

// The four power actions that end a countdown. Each hands its request to the system and returns at
// once; a request the system refuses, fails or cannot be reached for is said to the user (and on
// standard error) when its answer comes, and leaves the program running.
namespace Actions {

void shutDownMac();
void restartMac();
void hibernateMac();
void LogOffUser();

} // namespace Actions
