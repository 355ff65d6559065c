#pragma once

// What the benchmarks share: memory figures, the burst, and the program's receive path timed
// on a burst written into a pseudo-terminal.
#include "BenchMemory.h"
#include "base/core/AppDir.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "port/core/CaptureFeed.h"
#include "port/device/SerialDevice.h"

#include "support/PtyPair.h"

// Qt
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
// std
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
// POSIX
#include <poll.h>

namespace Bench {

// The program folder of a benchmark: a temporary folder with its program settings.
struct TempProgramDir
{
    QTemporaryDir dir;
    TempProgramDir()
    {
        App::SetAppDir(dir.path());
        App::OpenProgramSettings();
    }
    [[nodiscard]] QString path() const { return dir.path(); }
};

// size pseudo-random bytes, the same on every call.
inline QByteArray burst(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    std::mt19937 random(20261221u);
    std::generate(bytes.begin(), bytes.end(), [&random] { return char(random()); });
    return bytes;
}

// Writes the bytes on the device side as fast as the terminal takes them; started is the
// moment of the first write.
// done, when given, is set once all is written.
inline std::thread writer(const PtyPair& pty, const QByteArray& bytes, QElapsedTimer& started,
                          std::atomic<bool>* done = nullptr)
{
    started.start();
    return std::thread([&pty, &bytes, done] {
        pty.write(bytes);
        if (done)
            *done = true;
    });
}

// The stored bytes of all rows, and the number of blocks they form.
// What a plain reader gets from fd: it polls and reads until count bytes are in or 5 s pass
// without any.
inline QByteArray readUpTo(int fd, qint64 count)
{
    QByteArray received;
    received.reserve(count);
    char buffer[65536];
    while (received.size() < count) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0)
            break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, qsizetype(n));
    }
    return received;
}

inline QByteArray storedBytes(const CaptureStore& store, int& blocks)
{
    QByteArray bytes;
    blocks = 0;
    for (qint64 r = 0; r < store.rowCount(); ++r) {
        const QList<QByteArray> fields = store.read(r).rowText().split(',');
        if (fields.size() != 42)
            return {};
        if (!fields.first().isEmpty())
            ++blocks;
        for (int c = 2; c < 42 && !fields.at(c).isEmpty(); ++c)
            bytes.append(char(fields.at(c).toInt(nullptr, 16)));
    }
    return bytes;
}

struct ProgramRun
{
    double receivedSeconds = 0; // the last byte is among the pending bytes
    double storedSeconds = 0;   // the last block is in the capture store
    int blocks = 0;             // received blocks the burst became
    bool complete = false;      // the store holds the whole burst
};

// The program's receive path over an open device whose far end is the pty's master: the
// pipeline with its 20 ms receive timeout and the capture store in dir.
inline ProgramRun captureBurst(SerialDevice& device, const PtyPair& pty, const QByteArray& bytes,
                               const QString& dir)
{
    CaptureStore store(dir + QStringLiteral("/$DATA$.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    CaptureFeed feed(device, pipeline, 0);

    ProgramRun run;
    qint64 inBlocks = 0;
    QElapsedTimer clock;
    // Connected after the pipeline, so it sees the bytes the pipeline has just taken.
    QObject::connect(&device, &SerialDevice::rxChar, &pipeline, [&] {
        if (inBlocks + pipeline.PendingBytes().size() == bytes.size())
            run.receivedSeconds = clock.nsecsElapsed() / 1e9;
    });
    QEventLoop loop;
    // A pause of the line longer than the timeout splits the burst; it ends with its last byte.
    QObject::connect(&pipeline, &CapturePipeline::blockReceived, &loop,
                     [&](const QByteArray& block) {
                         inBlocks += block.size();
                         ++run.blocks;
                         if (inBlocks >= bytes.size())
                             loop.quit();
                     });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    std::atomic<bool> written = false;
    std::thread farSide = writer(pty, bytes, clock, &written);
    loop.exec();
    run.storedSeconds = clock.nsecsElapsed() / 1e9;
    device.close();
    // What the program did not take in time is drained, so that the writer can end.
    while (!written)
        pty.drainSlave();
    farSide.join();
    int blocks = 0;
    run.complete = storedBytes(store, blocks) == bytes && blocks == run.blocks;
    store.closeAndRemove();
    return run;
}

} // namespace Bench
