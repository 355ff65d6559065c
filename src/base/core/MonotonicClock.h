#pragma once

// Qt
#include <QtGlobal>

// Milliseconds of the system's monotonic clock, which is never set back and counts on while
// the program is busy: the arrival of received bytes and the time limits of blocks are
// measured on it, on whichever thread.
[[nodiscard]] qint64 MonotonicMs();
