#pragma once

// Timings of the benchmarks.

// Qt
#include <QElapsedTimer>
#include <QProcess>
// std
#include <algorithm>
#include <ctime>

inline double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// CPU time of a clock: CLOCK_PROCESS_CPUTIME_ID, or CLOCK_THREAD_CPUTIME_ID for the calling
// thread alone (when a writer runs in a thread of its own).
inline double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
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

// The best time of grep -c -F counting the pattern's lines in the file, in the C locale.
inline double grepSeconds(const QString& path, const QString& pattern)
{
    return bestSeconds([&] {
        QProcess grep;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        grep.setProcessEnvironment(env);
        grep.start(QStringLiteral("grep"),
                   {QStringLiteral("-c"), QStringLiteral("-F"), pattern, path});
        grep.waitForFinished(-1);
    });
}
