// The built program as an unattended recorder: started from the command line without a
// display, with pseudo-terminals as its ports.
#include "capture/core/CaptureRow.h"

#include "support/ProgramProcess.h"
#include "support/PtyPair.h"
#include "support/SocatLink.h"
#include "support/TempAppDir.h"
#include "support/TextLogReader.h"

// Qt
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
// std
#include <csignal>
#include <cstring>
// POSIX
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using Block = QPair<char, QByteArray>;

constexpr int kStartMs = 20000;

// The blocks of a capture file, read from its 270-byte rows.
QList<Block> fileBlocks(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    QList<Block> blocks;
    for (qsizetype at = 0; at + kRecordSize <= all.size(); at += kRecordSize) {
        CaptureRecord record;
        std::memcpy(static_cast<void*>(&record), all.constData() + at, kRecordSize);
        const QStringList fields = record.fields();
        if (fields.isEmpty())
            return {{'!', "a row that is no capture row"}};
        if (!fields.first().isEmpty() || blocks.isEmpty())
            blocks.append(
                Block(fields.first().isEmpty() ? '?' : fields.first().at(0).toLatin1(), {}));
        for (int c = 2; c < fields.size() && !fields.at(c).isEmpty(); ++c)
            blocks.back().second.append(char(fields.at(c).toInt(nullptr, 16)));
    }
    return blocks;
}

// The blocks of a text log, read back from its hex digits.
QList<Block> logBlocks(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString error;
    QList<Block> blocks;
    for (const TextLogBlock& b : ReadTextLog(file.readAll(), &error))
        blocks.append({b.direction, b.bytes});
    if (!error.isEmpty())
        return {{'!', error.toUtf8()}};
    return blocks;
}

QList<Block> received(const QList<QByteArray>& bursts)
{
    QList<Block> blocks;
    for (const QByteArray& b : bursts)
        blocks.append({'R', b});
    return blocks;
}

// Capture stores left in the program folder.
QStringList stores(const TempAppDir& dir)
{
    return QDir(dir.path()).entryList({QStringLiteral("$DATA$*")}, QDir::Files);
}

// The program binary started in a program folder, with no display. A window gets the
// offscreen platform; a headless run must choose it itself.
class Program
{
public:
    Program(const TempAppDir& dir, const QString& runtimeDir, const QStringList& arguments,
            bool window = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        if (window)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SERSCOPE_APPDIR"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(SERSCOPE_BINARY), arguments);
        m_process.waitForStarted();
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }
    // The exit code once ended, -1 when it did not end in time or not normally.
    int waitForExit(int ms = kStartMs)
    {
        if (!m_process.waitForFinished(ms) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    int endWith(int signal)
    {
        ::kill(pid_t(pid()), signal);
        return waitForExit();
    }
    QByteArray out() { return m_out += m_process.readAllStandardOutput(); }
    QByteArray err() { return m_err += m_process.readAllStandardError(); }
    // The messages it wrote (the program's dialogs' lines), without Qt's own notes.
    QByteArray messages()
    {
        QByteArray lines;
        for (const QByteArray& line : err().split('\n')) {
            if (line.startsWith("SerScope: "))
                lines += line + '\n';
        }
        return lines;
    }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

} // namespace

class TestRecorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!PtyPair().isValid())
            QSKIP("No pseudo-terminals on this system");
        // The window's single-instance lock is per network namespace: with one of its own the
        // test does not meet other copies of the program on this machine.
        if (::geteuid() == 0)
            ::unshare(CLONE_NEWNET);
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
    }

    // The help, the version and a bad command line need no display and leave the program
    // folder as it was (empty).
    void commandLineWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("--text-log <FILE>")
                              << QByteArray();
        QTest::newRow("help, short")
            << QStringList{"-h", "-p", "loop"} << 0 << QByteArray("--reconnect") << QByteArray();
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QByteArray("Serialscope " SERSCOPE_VERSION_TEXT "\n")
                                 << QByteArray();
        QTest::newRow("version, short")
            << QStringList{"-V"} << 0 << QByteArray("Serialscope " SERSCOPE_VERSION_TEXT "\n")
            << QByteArray();
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << 2 << QByteArray() << QByteArray("'bogus'");
        QTest::newRow("bad rate") << QStringList{"-p", "loop", "-b", "fast"} << 2 << QByteArray()
                                  << QByteArray("'fast'");
        QTest::newRow("headless without a port")
            << QStringList{"--headless"} << 2 << QByteArray() << QByteArray("--headless");
    }
    void commandLineWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        TempAppDir dir;
        Program program(dir, m_runtime.path(), arguments);
        QCOMPARE(program.waitForExit(), exitCode);
        if (exitCode == 0) {
            QVERIFY2(program.out().contains(out), program.out().constData());
            QCOMPARE(program.err(), QByteArray());
        } else {
            QCOMPARE(program.out(), QByteArray());
            const QByteArray reason = program.err().left(program.err().indexOf('\n'));
            QVERIFY2(reason.contains(err), program.err().constData());
            // The usage follows the reason.
            QVERIFY(program.err().contains("--headless"));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A recording of bursts with --port --baud --record --text-log: the capture file and the
    // text log hold every burst. A second run with the same files keeps the first run's.
    // Neither run writes the program's settings or leaves its capture store behind.
    void headlessRecordingHoldsEveryBurst()
    {
        PtyPair pty;
        TempAppDir dir;
        const QString record = dir.file("night.SSC");
        const QString text = dir.file("night.log");
        const QStringList arguments{"--headless", "--port", pty.path(),   "--baud", "115200",
                                    "--record",   record,   "--text-log", text};
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QList<QByteArray> first{"HELLO", all, QByteArray(100, 'A'), "\r\n"};
        const QList<QByteArray> second{"again", QByteArray("\x00\xFF", 2)};
        {
            Program run(dir, m_runtime.path(), arguments);
            waitUntilRecording(run, pty.path(), record);
            sendBursts(pty, first, text, 0);
            QCOMPARE(run.endWith(SIGTERM), 0);
            QCOMPARE(run.messages(), QByteArray());
        }
        QCOMPARE(fileBlocks(record), received(first));
        QCOMPARE(logBlocks(text), received(first));
        {
            Program run(dir, m_runtime.path(), arguments);
            waitUntilRecording(run, pty.path(), record);
            sendBursts(pty, second, text, first.size());
            QCOMPARE(run.endWith(SIGINT), 0);
        }
        QCOMPARE(logBlocks(text), received(first + second));
        QCOMPARE(fileBlocks(record), received(first + second));
        QCOMPARE(stores(dir), QStringList());
        QVERIFY(!QFile::exists(dir.file("SerScope.INI")));
        QVERIFY(!QFile::exists(dir.file("PortProfiles.INI")));
    }

    // --max-store stops storing at the bound with its message, once; both files end on whole
    // rows within the bound, and the recorder still ends with exit 0.
    void theStoresBoundStopsStoringWithItsMessage()
    {
        PtyPair pty;
        TempAppDir dir;
        const QString record = dir.file("bound.SSC");
        Program run(dir, m_runtime.path(),
                    {"--headless", "--port", pty.path(), "--max-store", "1", "-r", record});
        waitUntilRecording(run, pty.path(), record);
        const QByteArray chunk(4096, 'x');
        for (int i = 0; i < 2 * 256 && run.running(); ++i)
            QVERIFY(pty.write(chunk));
        QTRY_VERIFY_WITH_TIMEOUT(run.messages().contains("maximální velikosti 1 MiB"), kStartMs);
        QCOMPARE(run.endWith(SIGTERM), 0);
        QCOMPARE(run.messages().count("maximální velikosti"), 1);
        const qint64 recorded = QFileInfo(record).size();
        QVERIFY2(recorded > 0 && recorded <= 1024 * 1024, qPrintable(QString::number(recorded)));
        QCOMPARE(recorded % kRecordSize, 0);
    }

    // SIGTERM and SIGINT end the recorder with exit 0 once the bytes the port delivered are
    // stored: the profile's receive timeout (5 s) has not run out when the signal comes.
    void terminationStoresTheLastBlock_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void terminationStoresTheLastBlock()
    {
        QFETCH(int, signal);
        PtyPair pty;
        TempAppDir dir;
        dir.writeFile("PortProfiles.INI",
                      "[Lab]\r\nCPSET_PORT=" + pty.path().toUtf8() + "\r\nCPSET_TIMEOUT=5000\r\n");
        const QByteArray profiles = dir.readFile("PortProfiles.INI");
        const QString record = dir.file("r.SSC");
        const QString text = dir.file("r.log");
        Program run(dir, m_runtime.path(),
                    {"--headless", "--profile", "lab", "-r", record, "--text-log", text});
        waitUntilRecording(run, pty.path(), record);
        QVERIFY(pty.write("last words"));
        QCOMPARE(run.endWith(signal), 0);
        QCOMPARE(fileBlocks(record), received({"last words"}));
        QCOMPARE(logBlocks(text), received({"last words"}));
        QCOMPARE(dir.readFile("PortProfiles.INI"), profiles);
    }

    // A device unplugged and plugged in again three times under one name is reopened within a
    // second of each return; every burst is recorded once, no message is shown, and each loss
    // and return is one line of the application log.
    void replugUnderOneNameRecordsEveryBurstOnce()
    {
        if (!SocatLink::available())
            QSKIP("socat is not installed");
        TempAppDir dir;
        SocatLink device(dir.file("ttyV0"), dir.file("ttyV1"));
        QVERIFY(device.start());
        const QString record = dir.file("r.SSC");
        const QString text = dir.file("r.log");
        Program run(dir, m_runtime.path(),
                    {"--headless", "--reconnect", "-p", dir.file("ttyV0"), "-r", record,
                     "--text-log", text});
        waitUntilRecording(run, dir.file("ttyV0"), record);
        QList<QByteArray> bursts;
        for (int plug = 0; plug <= 3; ++plug) {
            bursts.append("burst " + QByteArray::number(plug));
            QVERIFY(device.write(bursts.back()));
            QTRY_COMPARE_WITH_TIMEOUT(logBlocks(text).size(), bursts.size(), kStartMs);
            if (plug == 3)
                break;
            const QString gone = device.portDevice();
            device.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!processHolds(run.pid(), gone), kStartMs);
            QVERIFY(device.start());
            QElapsedTimer back;
            back.start();
            QTRY_VERIFY_WITH_TIMEOUT(processHolds(run.pid(), device.portDevice()), kStartMs);
            QVERIFY2(back.elapsed() <= 1000, qPrintable(QString::number(back.elapsed())));
        }
        QCOMPARE(run.endWith(SIGTERM), 0);
        QCOMPARE(fileBlocks(record), received(bursts));
        QCOMPARE(logBlocks(text), received(bursts));
        QCOMPARE(run.messages(), QByteArray());
        const QByteArray log = dayLog(dir.file("Exceptions"));
        QCOMPARE(log.count("přestal odpovídat"), 3);
        QCOMPARE(log.count("je opět k dispozici a byl znovu otevřen"), 3);
    }

    // A port another program holds at start: with --reconnect it is opened once freed, without
    // it the recorder ends with exit 1 and the reason.
    void busyPortAtStart_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("reconnect") << true;
        QTest::newRow("no reconnect") << false;
    }
    void busyPortAtStart()
    {
        QFETCH(bool, reconnect);
        PtyPair pty;
        TempAppDir dir;
        QCOMPARE(::flock(pty.slave(), LOCK_EX | LOCK_NB), 0); // as a terminal program holds it
        const QString record = dir.file("r.SSC");
        QStringList arguments{"--headless", "-p", pty.path(), "-r", record};
        if (reconnect)
            arguments.append("--reconnect");
        Program run(dir, m_runtime.path(), arguments);
        if (!reconnect) {
            QCOMPARE(run.waitForExit(), 1);
            QVERIFY2(run.messages().contains("nelze otevřít"), run.err().constData());
            QCOMPARE(stores(dir), QStringList());
            return;
        }
        QTest::qWait(1500);
        QVERIFY(run.running());
        QVERIFY(!processHolds(run.pid(), pty.path()));
        QCOMPARE(run.messages(), QByteArray());
        QCOMPARE(::flock(pty.slave(), LOCK_UN), 0);
        QElapsedTimer freed;
        freed.start();
        QTRY_VERIFY_WITH_TIMEOUT(processHolds(run.pid(), pty.path()), kStartMs);
        QVERIFY2(freed.elapsed() <= 1000, qPrintable(QString::number(freed.elapsed())));
        QVERIFY(pty.write("after"));
        QTRY_COMPARE_WITH_TIMEOUT(fileBlocks(record), received({"after"}), kStartMs);
        QCOMPARE(run.endWith(SIGTERM), 0);
    }

    // What a headless recorder cannot do at start ends it with exit 1 and the reason.
    void startFailuresEndWithExitOne_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("missing port") << "port" << QByteArray("nelze otevřít");
        QTest::newRow("recording file") << "record" << QByteArray("x.SSC");
        QTest::newRow("text log") << "text" << QByteArray("t.log");
    }
    void startFailuresEndWithExitOne()
    {
        QFETCH(QString, what);
        QFETCH(QByteArray, reason);
        PtyPair pty;
        TempAppDir dir;
        const QString missing = dir.file("no/such/folder/");
        QStringList arguments{"--headless", "-p",
                              what == "port" ? dir.file("ttyNONE") : pty.path()};
        arguments += what == "text" ? QStringList{"--text-log", missing + "t.log"}
                                    : QStringList{"-r", what == "record" ? missing + "x.SSC"
                                                                         : dir.file("x.SSC")};
        Program run(dir, m_runtime.path(), arguments);
        QCOMPARE(run.waitForExit(), 1);
        QVERIFY2(run.messages().contains(reason), run.err().constData());
        QCOMPARE(stores(dir), QStringList());
    }

    // Recorders of two ports run beside the window in one program folder, each with a store
    // of its own; a second recorder of a port refuses; the window's settings stay untouched.
    void recordersOfTwoPortsBesideTheWindow()
    {
        PtyPair first;
        PtyPair second;
        TempAppDir dir;
        Program window(dir, m_runtime.path(), {}, true);
        // Settled: its store exists and it has noted its version.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.file("$DATA$.TMP")) &&
                                     dir.readFile("SerScope.INI").contains("SERSCOPEVersion"),
                                 kStartMs);
        const QByteArray settings = dir.readFile("SerScope.INI");
        const QByteArray profiles = dir.readFile("PortProfiles.INI");

        Program a(dir, m_runtime.path(),
                  {"--headless", "-p", first.path(), "-r", dir.file("a.SSC")});
        Program b(dir, m_runtime.path(),
                  {"--headless", "-p", second.path(), "-b", "19200", "-r", dir.file("b.SSC")});
        waitUntilRecording(a, first.path(), dir.file("a.SSC"));
        waitUntilRecording(b, second.path(), dir.file("b.SSC"));
        Program again(dir, m_runtime.path(), {"--headless", "-p", first.path()});
        QCOMPARE(again.waitForExit(), 1);
        QVERIFY2(again.messages().contains(first.path().toUtf8() + " už zaznamenává"),
                 again.err().constData());

        QVERIFY(first.write("to a"));
        QVERIFY(second.write("to b"));
        QTRY_COMPARE_WITH_TIMEOUT(fileBlocks(dir.file("a.SSC")), received({"to a"}), kStartMs);
        QTRY_COMPARE_WITH_TIMEOUT(fileBlocks(dir.file("b.SSC")), received({"to b"}), kStartMs);
        QCOMPARE(stores(dir).size(), 3);
        QCOMPARE(a.endWith(SIGTERM), 0);
        QCOMPARE(b.endWith(SIGTERM), 0);
        QVERIFY(window.running());
        QCOMPARE(stores(dir), QStringList{"$DATA$.TMP"});
        QCOMPARE(dir.readFile("SerScope.INI"), settings);
        QCOMPARE(dir.readFile("PortProfiles.INI"), profiles);
        QCOMPARE(window.endWith(SIGTERM), 0);
    }

    // In the window, --port and --baud open the port at start for this run; the profile and
    // Booleans/Open keep what they held, and --text-log writes the blocks as well.
    void windowOpensThePortOfTheCommandLine()
    {
        PtyPair pty;
        TempAppDir dir;
        dir.writeFile("PortProfiles.INI", "[Lab]\r\nCPSET_PORT=COM1\r\nCPSET_BAUD=9600\r\n");
        dir.writeFile("SerScope.INI", "[Strings]\r\nLastProfil=Lab\r\n[Booleans]\r\nOpen=0\r\n");
        const QByteArray profiles = dir.readFile("PortProfiles.INI");
        const QString text = dir.file("w.log");
        Program window(dir, m_runtime.path(), {"-p", pty.path(), "-b", "19200", "--text-log", text},
                       true);
        QTRY_VERIFY2_WITH_TIMEOUT(processHolds(window.pid(), pty.path()), window.err().constData(),
                                  kStartMs);
        QVERIFY(pty.write("seen"));
        QTRY_COMPARE_WITH_TIMEOUT(logBlocks(text), received({"seen"}), kStartMs);
        QCOMPARE(window.endWith(SIGTERM), 0);
        QCOMPARE(dir.readFile("PortProfiles.INI"), profiles);
        QVERIFY(dir.readFile("SerScope.INI").contains("\r\nOpen=0\r\n"));
        QCOMPARE(stores(dir), QStringList());
    }

private:
    // Ready: the recorder holds its port and has created its recording file.
    static void waitUntilRecording(Program& run, const QString& port, const QString& record)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(processHolds(run.pid(), port) && QFile::exists(record),
                                  run.err().constData(), kStartMs);
    }
    // Writes each burst once the one before is in the text log, which holds `before` blocks
    // before the first.
    static void sendBursts(const PtyPair& pty, const QList<QByteArray>& bursts, const QString& text,
                           qsizetype before)
    {
        for (qsizetype i = 0; i < bursts.size(); ++i) {
            QVERIFY(pty.write(bursts.at(i)));
            QTRY_COMPARE_WITH_TIMEOUT(logBlocks(text).size(), before + i + 1, kStartMs);
        }
    }

    QTemporaryDir m_runtime;
};

QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
