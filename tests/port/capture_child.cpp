// The capture of one system port into the capture store and a recording, as the program runs
// it, for tests that kill it: capture_child PORT RECORDING FOLDER. Prints "ready" once the
// port is open.
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/Recording.h"
#include "port/core/CaptureFeed.h"
#include "port/device/PortDevice.h"

// Qt
#include <QCoreApplication>
// std
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    CaptureStore store(QString::fromLocal8Bit(argv[3]) + QStringLiteral("/$DATA$.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    PortDevice device;
    LineSettings line;
    line.port = QString::fromLocal8Bit(argv[1]);
    device.setLineSettings(line);
    CaptureFeed feed(device, pipeline, 0);
    Recorder recorder(store, nullptr);
    recorder.StartRecording(QString::fromLocal8Bit(argv[2]), 0);
    if (!device.open())
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
