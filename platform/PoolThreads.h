#pragma once

// Qt hands large image conversions and smooth scales to its global thread pool and waits for every
// slice. A pool thread that cannot be started (the task limit reached) never runs its slice, and the
// wait never ends. So the pool's threads are started here, at start-up, kept for good, and the pool is
// held to the threads that did start: later work waits for one of them, never for a new one.
namespace PoolThreads {
// False when not every thread asked for could be started: the pool then counts one that never runs,
// and waiting for the pool at exit would never end.
bool hold();
} // namespace PoolThreads
