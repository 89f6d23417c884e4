#pragma once

// The bounds the notes' reading process runs within, set by the system so that nothing it reads can
// run past them: processor time, address space, no core file.
namespace NoteLimits {

// Processor time: SIGXCPU at the soft limit, SIGKILL at the hard one should that be caught.
constexpr int kProcessorSeconds = 2;
constexpr int kProcessorSecondsHard = 3;
// The address space it may grow by once loaded: the parser's 16 MiB, the pictures' budget and what
// decoding them takes, the body's copies in its encodings and the markup, with room.
constexpr long long kMemoryBudget = 192LL * 1024 * 1024;

// How it ends when it does not answer.
constexpr int kExitMisused = 3;
constexpr int kExitOverMemory = 4;

// Async-signal-safe: also called between fork and exec.
void limitProcessorTime();
// Its address space as it is now, plus the budget; false when it cannot be set.
bool limitMemory();

} // namespace NoteLimits
