#pragma once
#include "support/TimeBounds.h"

// Deadlines the program itself promises around its start and its bus, with room for a machine busy
// with other builds (several times what it takes at rest).
namespace StartDeadlines {
// A start whose lock cannot be used, or whose running copy goes away meanwhile, runs within 1 s; its
// launch is done within this (the hand-over to a copy that does not answer takes 15 s).
constexpr int kRunsMs = 8000;
// A start whose running copy takes the knock and never answers gives up after 15 s.
constexpr int kGivesUpMs = 15000 + kRunsMs;
// Another caller is answered within 1 s after an oversized message has been answered.
constexpr int kAnsweredAfterMs = int(withRoom(1000));
// Resident memory is back within 8 MiB of what it was within 10 s of a large request.
constexpr int kMemoryBackMs = int(withRoom(10000));
} // namespace StartDeadlines
