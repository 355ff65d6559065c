#pragma once

// Timings of the benchmarks.

// Qt
#include <QElapsedTimer>
// std
#include <algorithm>

inline double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// The best of `runs` timings of run().
template <typename Run> double bestSeconds(Run run, int runs = 3)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, seconds(t));
    }
    return best;
}
