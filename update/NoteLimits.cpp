/*
 * Applies the note reader's limits to the calling process: processor time capped by the header's
 * seconds without raising an inherited hard limit, core files off, and address space held to its
 * present size plus the memory budget.
 */
#include "update/NoteLimits.h"

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

void NoteLimits::limitProcessorTime()
{
    rlimit cpu{kProcessorSeconds, kProcessorSecondsHard};
    // If getrlimit fails, the initialised values stand.
    getrlimit(RLIMIT_CPU, &cpu);
    // Never above what it was given.
    const rlim_t hard = cpu.rlim_max == RLIM_INFINITY || cpu.rlim_max > rlim_t(kProcessorSecondsHard)
        ? rlim_t(kProcessorSecondsHard)
        : cpu.rlim_max;
    cpu.rlim_max = hard;
    // An inherited hard limit of 1 s gives soft and hard limits of 1.
    cpu.rlim_cur = hard > rlim_t(kProcessorSeconds) ? rlim_t(kProcessorSeconds) : hard;
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
}

bool NoteLimits::limitMemory()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return false;
    long long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmSize:", 7) == 0)
            std::sscanf(line + 7, "%lld", &kib);
    std::fclose(status);
    if (kib <= 0)
        return false;
    // VmSize is in KiB; when several lines match, the last one read wins.
    const rlim_t limit = rlim_t(kib * 1024 + kMemoryBudget);
    const rlimit memory{limit, limit};
    return setrlimit(RLIMIT_AS, &memory) == 0;
}
