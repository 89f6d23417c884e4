#pragma once
#include "platform/HTTPSocket.h"
#include "support/TimeBounds.h"

// While one lives, the transfers' own times (a minute without data, five minutes in all) run kScale
// times shorter, so that a test watches the owners' real times end a transfer: a minute becomes 3 s,
// still whole seconds for curl's idle rule. Reaching the server keeps its minute.
struct ScaledTransferTimes {
    static constexpr int kScale = 20;
    ScaledTransferTimes() { HTTPSocket::setTimeScaleForTests(kScale); }
    ~ScaledTransferTimes() { HTTPSocket::setTimeScaleForTests(1); }
    ScaledTransferTimes(const ScaledTransferTimes&) = delete;
    ScaledTransferTimes& operator=(const ScaledTransferTimes&) = delete;
    // A time the program promises, as it runs here.
    static constexpr qint64 scaled(qint64 milliseconds) { return milliseconds / kScale; }
    // curl judges "nothing arriving" by the speed over its last five seconds, unscaled: silence after
    // data ends a transfer up to this much later than the idle time.
    static constexpr qint64 kSpeedWindowMs = 6000;
    // How long a test waits for a transfer the program promises to end after the given time.
    static constexpr qint64 waitForEnd(qint64 promisedMs) { return withRoom(scaled(promisedMs)) + kSpeedWindowMs; }
};
