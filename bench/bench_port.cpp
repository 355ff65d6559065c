// Start-up of the port settings with many profiles, and the send histories with hostile files.
// Prints its figures; run with QT_QPA_PLATFORM=offscreen build/bench/bench_port
#include "base/core/AppDir.h"
#include "base/core/IniFile.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "port/core/CommSession.h"
#include "port/core/PortControl.h"
#include "port/device/LoopbackDevice.h"
#include "port/widgets/SendGroup.h"
#include "port/widgets/TDlg_SetComm.h"

#include "BenchTiming.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
// std
#include <cstdio>

namespace {

// A profile's 23 keys as the program writes them.
const QByteArray kSection =
    "CPSET_PORT=COM1\r\nCPSET_BAUD=9600\r\nCPSET_DATAB=8\r\nCPSET_STOPB=1\r\n"
    "CPSET_PARITA=None\r\nCPSET_FLOW=None\r\nCPSET_TIMEOUT=20\r\nCPSET_RTS=1\r\n"
    "CPSET_DTR=0\r\nCPSET_NevysilatPri_CTS=0\r\nCPSET_NevysilatPri_DSR=0\r\n"
    "CPSET_NevysilatPri_DCD=0\r\nCPSET_NevysilatPri_Ring=0\r\nCPSET_VysilatPri_CTS=0\r\n"
    "CPSET_VysilatPri_DSR=0\r\nCPSET_VysilatPri_DCD=0\r\nCPSET_VysilatPri_Ring=0\r\n"
    "CPSET_OmezTimeout=0\r\nCPSET_OmezTimeOutHod=0\r\nCPSET_OmezTimeOutMin=0\r\n"
    "CPSET_OmezTimeOutSec=30\r\nCPSET_OmezZrusit=1\r\nCPSET_OmezOdeslat=0\r\n";

// The program's port part as the main window creates it: the session, its dialog, start-up.
struct PortStart
{
    // Members are built in this order whatever the initializer list says, so store exists before
    // window takes it, and session comes last because it needs device, pipeline and control.
    // Moving one up would hand out an object not yet constructed.
    LoopbackDevice device;
    CaptureStore store;
    CaptureWindow window{store};
    CapturePipeline pipeline{window};
    PortControl control{device, pipeline};
    CommSession session;
    explicit PortStart(const QString& dir)
        : store(dir + QStringLiteral("/$DATA$.TMP")),
          session(device, pipeline, control, App::ProgramSettings(),
                  dir + QStringLiteral("/PortProfiles.INI"))
    {}
};

// Rewrites the profile file with count sections of the same keys, then times building the port
// part, its dialog and StartUp() together.
void profiles(const QString& dir, int count)
{
    const QString file = dir + QStringLiteral("/PortProfiles.INI");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    for (int i = 0; i < count; ++i)
        out.write("[Profile " + QByteArray::number(i) + "]\r\n" + kSection);
    // Closing flushes the buffered tail to disk, so the session finds every section, and it comes
    // before the clock starts, so writing is not timed.
    out.close();
    QElapsedTimer t;
    t.start();
    PortStart start(dir);
    TDlg_SetComm dialog(start.session);
    start.session.StartUp();
    std::printf("profiles: %6d sections (%5.1f MB): start-up %.3f s\n", count,
                double(QFileInfo(file).size()) / 1e6, seconds(t));
}

// Replaces TextAsc.DAT with content; if the write fails or is short, the case prints no line.
void history(const QString& dir, const char* what, const QByteArray& content)
{
    QFile out(dir + QStringLiteral("/TextAsc.DAT"));
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        return;
    out.close();
    QElapsedTimer t;
    t.start();
    PortStart start(dir);
    start.session.composer().LoadSettings(dir + u'/');
    SendGroup group(start.session.composer());
    group.show();
    // show() leaves layout and painting to queued events; running them here brings that work into
    // the measured time.
    QApplication::processEvents();
    std::printf("history: %-32s %5.1f MB: %5lld items, load and show %.3f s\n", what,
                double(content.size()) / 1e6,
                static_cast<long long>(start.session.composer().historyAsc().size()), seconds(t));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Must precede any output; each result then appears as its line ends, even through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    App::SetAppDir(dir.path());
    App::OpenProgramSettings();
    // The count doubles each time: linear start-up takes twice as long per step, quadratic four
    // times.
    for (const int count : {10000, 20000, 40000})
        profiles(dir.path(), count);

    QByteArray random(50 << 20, '\0');
    QRandomGenerator generator(9);
    // fillRange counts 32-bit words, hence the division: 52428800 bytes are 13107200 words with no
    // tail left over. The fixed seed repeats the same bytes every run.
    generator.fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    // PortStart names this file too, so the 40000 profiles left there could weigh on the history
    // times.
    QFile::remove(dir.filePath(QStringLiteral("PortProfiles.INI")));
    history(dir.path(), "empty file", QByteArray());
    history(dir.path(), "50 MB random bytes", random);
    // 18 bytes a line, so 54 MB in all.
    history(dir.path(), "3 million lines", QByteArray("0123456789ABCDEF\r\n").repeated(3000000));
    history(dir.path(), "one 10 MB line", QByteArray(10 << 20, 'x'));
    return 0;
}
