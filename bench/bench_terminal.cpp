// 10 MiB received without a line break: the capture with the terminal shown, with it hidden,
// and with no terminal at all. Prints wall and CPU time and the ratio to the capture without
// a terminal; run with QT_QPA_PLATFORM=offscreen build/bench/bench_terminal [none|shown|hidden]
// (a name runs that case alone, for a profiler)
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
#include <QStackedWidget>
#include <QTemporaryDir>
// std
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr qsizetype kTotal = 10 << 20;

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
};

// Received blocks of blockSize bytes, each closed by a quiet period, with the window's events
// handled after each block as the event loop would.
Figures run(const QString& dir, Shown terminal, qsizetype blockSize)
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

    QByteArray block(blockSize, '\0');
    for (qsizetype i = 0; i < blockSize; ++i)
        block[i] = char('0' + i % 64); // no CR, no LF
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (qsizetype sent = 0; sent < kTotal; sent += blockSize) {
        device.feed(block);
        pipeline.RCVTimeOutTimer();
        QApplication::processEvents();
    }
    if (view)
        view->repaint();
    Figures figures{wall.nsecsElapsed() / 1e9, cpuSeconds() - cpu};
    store.closeAndRemove();
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    std::printf("10 MiB received without a line break (best of 3 runs; ratios to no terminal)\n");
    std::printf("%-7s %-8s %9s %9s %10s %9s %9s\n", "blocks", "terminal", "wall s", "CPU s",
                "wall ratio", "CPU ratio", "RSS KiB");
    for (const qsizetype blockSize : {qsizetype(4096), kTotal}) {
        Figures base;
        for (const Shown terminal : {Shown::None, Shown::Yes, Shown::Hidden}) {
            const char* name = terminal == Shown::None  ? "none"
                               : terminal == Shown::Yes ? "shown"
                                                        : "hidden";
            if (!only.isEmpty() && only != name)
                continue;
            Figures best{1e9, 1e9};
            for (int i = 0; i < 3; ++i) {
                const Figures f = run(dir.path(), terminal, blockSize);
                best = {std::min(best.wall, f.wall), std::min(best.cpu, f.cpu)};
            }
            if (terminal == Shown::None)
                base = best;
            std::printf("%-7s %-8s %9.3f %9.3f %10.2f %9.2f %9ld\n",
                        blockSize == kTotal ? "one" : "4 KiB", name, best.wall, best.cpu,
                        best.wall / base.wall, best.cpu / base.cpu, statusKiB("VmRSS:"));
        }
    }
    std::printf("Peak RSS %ld KiB\n", statusKiB("VmHWM:"));
    return 0;
}
