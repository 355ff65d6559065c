/*
 * Gives the steady clock's time since its epoch in whole milliseconds.
 */
#include "base/core/MonotonicClock.h"

// std
#include <chrono>

qint64 MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
