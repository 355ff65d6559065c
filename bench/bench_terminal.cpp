// 10 MiB received without a line break, and one 16 MiB block of random bytes (escape bytes
// among them): the capture with the terminal shown, with it hidden, and with no terminal at
// all, and the text of each single block made by the terminal alone. Prints wall and CPU time, the
// ratio to the capture without a terminal and how far the peak of resident memory rose while
// the bytes were received; run with QT_QPA_PLATFORM=offscreen build/bench/bench_terminal
// [none|shown|hidden|alone] (a name runs that case alone, for a profiler)
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "port/core/CaptureFeed.h"
#include "port/core/Terminal.h"
#include "port/widgets/TerminalView.h"

#include "support/FakeSerialDevice.h"

#include "BenchMemory.h"
#include "BenchTiming.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTemporaryDir>
// std
#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
// POSIX
#include <malloc.h>

namespace {

enum class Shown
{
    None,
    Yes,
    Hidden
};

struct Figures
{
    double wall = 0;
    double cpu = 0;
    long peakKiB = 0; // the rise of the peak resident memory
};

// A case: `block` received again and again until `total` bytes came.
struct Case
{
    const char* name;
    QByteArray block;
    qsizetype total;
};

// Received blocks, each closed by a quiet period, with the window's events handled after each
// block as the event loop would.
Figures run(const QString& dir, Shown terminal, const Case& bytes)
{
    CaptureStore store(dir + QStringLiteral("/$DATA$.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    FakeSerialDevice device;
    CaptureFeed feed(device, pipeline, 0);
    device.open();

    QStackedWidget area;
    std::unique_ptr<TerminalSession> session;
    TerminalView* view = nullptr;
    if (terminal != Shown::None) {
        auto* capture = new QWidget(&area);
        area.addWidget(capture);
        view = new TerminalView(&area);
        area.addWidget(view);
        session = std::make_unique<TerminalSession>(device, pipeline);
        QObject::connect(session.get(), &TerminalSession::textReceived, view,
                         &TerminalView::appendReceived);
        QObject::connect(view, &TerminalView::columnsChanged, session.get(),
                         &TerminalSession::setColumns);
        area.resize(800, 600);
        area.setCurrentWidget(view);
        area.show();
        QApplication::processEvents();
        if (terminal == Shown::Hidden)
            area.setCurrentWidget(capture);
        QApplication::processEvents();
    }

    const long before = resetPeak();
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (qsizetype sent = 0; sent < bytes.total; sent += bytes.block.size()) {
        device.feed(bytes.block);
        pipeline.RCVTimeOutTimer();
        QApplication::processEvents();
    }
    if (view)
        view->repaint();
    Figures figures{wall.nsecsElapsed() / 1e9, cpuSeconds() - cpu, statusKiB("VmHWM:") - before};
    store.closeAndRemove();
    return figures;
}

// The text of one block made by the terminal alone, without a view.
Figures textOf(const QString& dir, const QByteArray& block)
{
    CaptureStore store(dir + QStringLiteral("/$DATA$.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    FakeSerialDevice device;
    TerminalSession session(device, pipeline);
    const long before = resetPeak();
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const TerminalText text = session.textOf(block);
    Figures figures{wall.nsecsElapsed() / 1e9, cpuSeconds() - cpu, statusKiB("VmHWM:") - before};
    store.closeAndRemove();
    return figures;
}

// The best of three runs, each figure on its own.
template <typename Run> Figures bestOf3(Run run)
{
    Figures best{1e9, 1e9, LONG_MAX};
    for (int i = 0; i < 3; ++i) {
        const Figures f = run();
        best = {std::min(best.wall, f.wall), std::min(best.cpu, f.cpu),
                std::min(best.peakKiB, f.peakKiB)};
    }
    return best;
}

} // namespace

int main(int argc, char* argv[])
{
    // Large allocations mapped and given back when freed, so that the peak of resident memory
    // shows what each case allocates rather than what the heap kept from the case before.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    constexpr qsizetype kText = 10 << 20;
    QByteArray text(kText, '\0');
    for (qsizetype i = 0; i < kText; ++i)
        text[i] = char('0' + i % 64); // no CR, no LF
    QByteArray random(16 << 20, '\0');
    QRandomGenerator generator(9);
    generator.fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    const Case cases[] = {{"4 KiB", text.first(4096), kText},
                          {"one", text, kText},
                          {"random", random, random.size()}};
    std::printf("10 MiB without a line break in 4 KiB blocks or one block, and one 16 MiB\n"
                "block of random bytes; the one blocks also given to the terminal alone (best\n"
                "of 3 runs; ratios to no terminal; peak: the rise of the peak resident memory)\n");
    std::printf("%-7s %-8s %9s %9s %10s %9s %9s %9s\n", "blocks", "terminal", "wall s", "CPU s",
                "wall ratio", "CPU ratio", "peak KiB", "RSS KiB");
    for (const Case& bytes : cases) {
        Figures base;
        for (const Shown terminal : {Shown::None, Shown::Yes, Shown::Hidden}) {
            const char* name = terminal == Shown::None  ? "none"
                               : terminal == Shown::Yes ? "shown"
                                                        : "hidden";
            if (!only.isEmpty() && only != name)
                continue;
            const Figures best = bestOf3([&] { return run(dir.path(), terminal, bytes); });
            if (terminal == Shown::None)
                base = best;
            std::printf("%-7s %-8s %9.3f %9.3f %10.2f %9.2f %9ld %9ld\n", bytes.name, name,
                        best.wall, best.cpu, best.wall / base.wall, best.cpu / base.cpu,
                        best.peakKiB, statusKiB("VmRSS:"));
        }
    }
    for (const Case& bytes : {cases[1], cases[2]}) {
        if (!only.isEmpty() && only != "alone")
            break;
        const Figures best = bestOf3([&] { return textOf(dir.path(), bytes.block); });
        std::printf("%-7s %-8s %9.3f %9.3f %10s %9s %9ld %9ld\n", bytes.name, "alone", best.wall,
                    best.cpu, "", "", best.peakKiB, statusKiB("VmRSS:"));
    }
    std::printf("Peak RSS %ld KiB\n", statusKiB("VmHWM:"));
    return 0;
}
