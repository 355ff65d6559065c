// The built program answering a Modbus master through its automatic replies and scripts, over
// two pseudo-terminals joined by a plain forwarder: the program opens one, libmodbus the other.
#include "support/ProgramProcess.h"
#include "support/PtyPair.h"
#include "support/TempAppDir.h"

// Qt
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
// std
#include <atomic>
#include <thread>
// libmodbus
#include <modbus.h>

namespace {

// Copies bytes between the masters of two pseudo-terminals until destroyed.
class Forwarder
{
public:
    Forwarder(const PtyPair& a, const PtyPair& b)
        : m_thread([this, ma = a.master(), mb = b.master()] { run(ma, mb); })
    {}
    ~Forwarder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run(int a, int b)
    {
        char buffer[4096];
        while (!m_stop) {
            pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                for (ssize_t done = 0; n > 0 && done < n;) {
                    const ssize_t w = ::write(fds[1 - i].fd, buffer + done, size_t(n - done));
                    if (w <= 0)
                        break;
                    done += w;
                }
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The program with a profile "Test" on the port, opened at start, in a program folder of its
// own.
struct ProgramRig
{
    TempAppDir dir;
    PtyPair programSide;
    PtyPair masterSide;
    QProcess program;

    bool start(const QByteArray& profileExtra)
    {
        const QByteArray port = programSide.path().toLocal8Bit();
        dir.writeFile("PortProfiles.INI", "[Test]\r\nCPSET_PORT=" + port +
                                              "\r\nCPSET_BAUD=115200\r\nCPSET_TIMEOUT=5\r\n" +
                                              profileExtra);
        dir.writeFile("SerScope.INI", "[Booleans]\r\nOpen=1\r\nShowChangesDlgAfterUpdate=0\r\n"
                                      "[Strings]\r\nLastProfil=Test\r\n[AddPorts]\r\n" +
                                          port + "=TRUE\r\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SERSCOPE_APPDIR"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(SERSCOPE_BINARY), {});
        if (!program.waitForStarted())
            return false;
        QDeadlineTimer deadline(20000);
        while (!processHolds(program.processId(), programSide.path()) && !deadline.hasExpired())
            QThread::msleep(20);
        QThread::msleep(300); // the script is loaded after the port opened
        return !deadline.hasExpired();
    }
    ~ProgramRig()
    {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    }
    // The application log's lines, once the program has ended.
    QString log()
    {
        program.terminate();
        program.waitForFinished(10000);
        QString all;
        for (const QFileInfo& file : QDir(dir.file("Exceptions")).entryInfoList(QDir::Files)) {
            QFile f(file.filePath());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromLatin1(f.readAll());
        }
        return all;
    }
};

// A libmodbus master on a pseudo-terminal.
struct Master
{
    modbus_t* ctx;
    explicit Master(const PtyPair& pty)
        : ctx(modbus_new_rtu(pty.path().toLocal8Bit().constData(), 115200, 'N', 8, 1))
    {
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 1, 0);
        modbus_connect(ctx);
    }
    ~Master()
    {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};

// Reads registers until the program, which loads its script or rows once the port is open,
// answers; false when it never does. A request met before that goes unanswered, or is
// answered after libmodbus gave up on it.
bool firstAnswer(Master& master, int address, int count, uint16_t* registers)
{
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired();) {
        if (modbus_read_registers(master.ctx, address, count, registers) == count)
            return true;
    }
    return false;
}

QString examplePath(const char* name)
{
    return QStringLiteral(SERSCOPE_SOURCE_DIR "/examples/") + QLatin1String(name);
}

} // namespace

class TestScriptsProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theModbusSlaveExampleAnswersAMaster()
    {
        ProgramRig rig;
        QVERIFY(rig.programSide.isValid() && rig.masterSide.isValid());
        Forwarder forwarder(rig.programSide, rig.masterSide);
        QVERIFY(rig.start("CPSET_Skript=" + examplePath("modbus-slave.js").toLocal8Bit() + "\r\n"));
        Master master(rig.masterSide);
        // Register r holds n + r, n counting the requests answered: from the first answer on,
        // n grows by one a read.
        uint16_t registers[10] = {};
        QVERIFY(firstAnswer(master, 0, 10, registers));
        QThread::msleep(300); // late answers to the requests before it are dropped
        modbus_flush(master.ctx);
        int first = 0;
        for (int read = 0; read < 100; ++read) {
            QCOMPARE(modbus_read_registers(master.ctx, 0, 10, registers), 10);
            if (read == 0)
                first = registers[0];
            for (int r = 0; r < 10; ++r)
                QCOMPARE(int(registers[r]), first + read + r);
        }
        uint16_t beyond[2];
        QCOMPARE(modbus_read_registers(master.ctx, 9, 2, beyond), -1);
        QCOMPARE(errno, EMBXILADD);
    }

    void anAutomaticReplyRowAnswers()
    {
        ProgramRig rig;
        Forwarder forwarder(rig.programSide, rig.masterSide);
        rig.dir.writeFile("AutoReply.ini",
                          "[Test]\r\nCount=1\r\nPattern1=01 03 00 05 00 01 ?? ??\r\n"
                          "Reply1=01 03 02 12 34 CRC16\r\nDelay1=50\r\n");
        QVERIFY(rig.start(""));
        Master master(rig.masterSide);
        uint16_t value = 0;
        QVERIFY(firstAnswer(master, 5, 1, &value));
        QCOMPARE(int(value), 0x1234);
        // Another request matches no row: no answer.
        QCOMPARE(modbus_read_registers(master.ctx, 6, 1, &value), -1);
    }

    // Without a window the script's log lines go to stdout and its verdict ends the run.
    void aHeadlessScriptEndsTheRunWithItsVerdict_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::newRow("pass") << QByteArray(
                                     "log('ahoj'); after(50, function () { pass('hotovo'); });")
                              << 0 << "ahoj\nPASS: hotovo\n";
        QTest::newRow("fail") << QByteArray("after(10, function () { fail('chybí odpověď'); });")
                              << 4 << "FAIL: chybí odpověď\n";
    }
    void aHeadlessScriptEndsTheRunWithItsVerdict()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        TempAppDir dir;
        PtyPair pty;
        dir.writeFile("verdict.js", script);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SERSCOPE_APPDIR"), dir.path());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(SERSCOPE_BINARY),
                      {"--headless", "--port", pty.path(), "--script", dir.file("verdict.js")});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(out.endsWith(output), qPrintable(out));
    }

    // A handler that never returns is interrupted and the capture keeps storing; the error,
    // with the handler's line, is in the application log.
    void anEndlessScriptDoesNotStopTheCapture()
    {
        ProgramRig rig;
        rig.dir.writeFile("endless.js", "// one\nfunction onBlock() {\n    for (;;) {}\n}\n");
        QVERIFY(rig.start("CPSET_Skript=endless.js\r\n"));
        const QString store = rig.dir.file("$DATA$.TMP");
        QVERIFY(rig.programSide.write("first"));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(store).size(), qint64(270), 5000);
        QThread::msleep(1500);
        QVERIFY(rig.programSide.write("second"));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(store).size(), qint64(2 * 270), 5000);
        QThread::msleep(1500); // "second" met the loop when the script came after "first"
        const QString log = rig.log();
        QVERIFY2(log.contains("endless.js:2:"), qPrintable(log.right(800)));
    }
};

QTEST_GUILESS_MAIN(TestScriptsProgram)
#include "tst_scripts_program.moc"
