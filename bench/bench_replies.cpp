// Reply latency of the automatic replies and of a script: a device on a pseudo-terminal's
// master writes a Modbus request and waits for the first byte of the reply; the time from the
// request's last byte to the reply's first byte, over 1000 requests, beside the receive
// timeout (a reply can only come after the block has ended).
// Prints its figures; run build/bench/bench_replies
#include "BenchSupport.h"
#include "BenchTiming.h"
#include "base/core/IniFile.h"
#include "port/core/SendComposer.h"
#include "port/core/SendRestrictions.h"
#include "port/device/QtSerialDevice.h"
#include "scripting/core/AutoReply.h"
#include "scripting/core/ScriptHost.h"

// Qt
#include <QCoreApplication>
#include <QFile>
// std
#include <cstdio>
#include <vector>

namespace {

constexpr int kRequests = 1000;
constexpr int kTimeoutMs = 5;
const QByteArray kRequest("\x01\x03\x00\x00\x00\x01\x84\x0a", 8);

// Writes each request and times the reply's first byte; the replies are read whole.
std::vector<double> measure(const PtyPair& pty, int replyBytes)
{
    std::vector<double> ms;
    for (int i = 0; i < kRequests; ++i) {
        pty.write(kRequest);
        QElapsedTimer sent;
        sent.start();
        const QByteArray first = pty.read(1, 2000);
        if (first.isEmpty())
            break;
        ms.push_back(sent.nsecsElapsed() / 1e6);
        if (first.size() < replyBytes)
            pty.read(replyBytes - first.size(), 2000);
    }
    return ms;
}

void print(const char* what, std::vector<double> ms)
{
    if (ms.size() < size_t(kRequests)) {
        std::printf("%-10s only %zu of %d requests answered\n", what, ms.size(), kRequests);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-10s median %6.2f ms   p99 %6.2f ms   max %6.2f ms   (receive timeout %d ms)\n",
                what, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), kTimeoutMs);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Bench::TempProgramDir dir;
    for (const bool script : {false, true}) {
        PtyPair pty;
        QtSerialDevice device;
        LineSettings line;
        line.port = pty.path();
        line.baudRate = QStringLiteral("115200");
        device.setLineSettings(line);
        CaptureStore store(dir.path() + QStringLiteral("/$DATA$.TMP"));
        CaptureWindow window(store);
        CapturePipeline pipeline(window);
        pipeline.setReceiveTimeout(kTimeoutMs);
        CaptureFeed feed(device, pipeline, 0);
        SendRestrictions restrictions([] { return RestrictionSettings{}; });
        IniFile settings(dir.path() + QStringLiteral("/SerScope.INI"));
        SendComposer composer(device, pipeline, restrictions, settings);
        AutoResponder responder(pipeline, composer);
        ScriptHost host(pipeline, composer);
        if (script) {
            const QString file = dir.path() + QStringLiteral("/reply.js");
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write("function onBlock(dir, bytes) {\n"
                    "    if (dir === 'R' && bytes.length === 8 && bytes[1] === 3)\n"
                    "        sendHex('01 03 02 12 34 B5 33');\n"
                    "}\n");
            f.close();
            host.load(file);
        } else {
            responder.setRows(
                {{"01 03 ?? ?? 00 01 ?? ??", "01 03 02 12 34 CRC16", 0, false, true}});
        }
        if (!device.open())
            return 1;
        std::vector<double> ms;
        std::atomic<bool> done = false;
        std::thread far([&] {
            ms = measure(pty, 7);
            done = true;
        });
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done)
                loop.quit();
        });
        check.start(50);
        loop.exec();
        far.join();
        print(script ? "script" : "row", ms);
        device.close();
        store.closeAndRemove();
    }
    return 0;
}
