// `SerScope --frames` run as a script runs it: the built program, no display.
#include "capture/core/DataFiles.h"

#include "CaptureFixture.h"

// Qt
#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {

// Sender and receiver both come from byte 1, so a Modbus frame to address 01 looks up the pair
// 0101 and both names read Stanice_1.
const QByteArray kModbus = "[Modbus RTU - stanice 1]\r\nSender=1\r\nReceiver=1\r\nStartByte=01\r\n"
                           "Format=HEX\r\nExtendedInfo=1\r\nLenghtType=Block\r\nLenghtPos=1\r\n"
                           "CRCType=Word_LH\r\nCRCStart=1\r\nDecode=ModbusRTU\r\n"
                           "0101=Stanice_1,Stanice_1\r\n";

// Result of one run of the program. The exit code stays -1 unless the process ended normally, so a
// timeout, a crash or a failed start cannot pass for one of the expected codes.
struct Run
{
    int exitCode = -1;
    QStringList out;
    QByteArray err;
};

// Starts the built program with its application folder set to appDir and waits up to 30 seconds.
// Output is split into lines for row by row comparison; standard error is kept raw.
Run frames(const QString& appDir, const QStringList& arguments)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SERSCOPE_APPDIR"), appDir);
    // Without these variables the child cannot pick up the display or platform plugin of the
    // session that runs the tests.
    for (const char* display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(display));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SERSCOPE_BINARY), arguments);
    Run run;
    if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    run.out = out.split(u'\n');
    // split() gives at least one element even for empty output, so last() is valid here. The
    // newline that ends the last line leaves an empty element, which would otherwise count as a
    // line.
    if (run.out.last().isEmpty())
        run.out.removeLast();
    run.err = program.readAllStandardError();
    return run;
}

} // namespace

// Each test saves a capture in the fixture's folder and runs the program on a separate application
// folder. Expected exit codes are 0 for a finished listing, even an empty one, 1 for input that
// cannot be read, 2 for wrong usage and 3 when a listed frame fails its check.
class TestFramesProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsFramesAndExits_data()
    {
        QTest::addColumn<QStringList>("blocks"); // "S:" sent; stamped 10:00:00.000 on
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("request and reply")
            << QStringList{"S:01030000000AC5CD", "0103020064B9AF"} << 0
            << QStringList{"10:00:00.000;S;0;0;8;Modbus RTU - stanice 1;Stanice_1;Stanice_1;OK;0",
                           "10:00:00.000;R;1;0;7;Modbus RTU - stanice 1;Stanice_1;Stanice_1;OK;"};
        // The valid frame ends in C5CD, so the last byte CE breaks the CRC. The leading EE is
        // skipped, which puts the frame at column 1 with length 8.
        QTest::newRow("a damaged frame") << QStringList{"EE01030000000AC5CE"} << 3
                                         << QStringList{"10:00:00.000;R;0;1;8;Modbus RTU - "
                                                        "stanice 1;Stanice_1;Stanice_1;Chyba;"};
        QTest::newRow("no frames") << QStringList{"EEEE"} << 0 << QStringList{};
    }
    void listsFramesAndExits()
    {
        QFETCH(QStringList, blocks);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        CaptureFixture f;
        f.blocks(blocks);
        const QString data = f.dir.file(QStringLiteral("capture.SSC"));
        SaveStoreTo(f.store, data);
        TempAppDir program;
        program.writeFile(QStringLiteral("AddrPair.def"), kModbus);
        // Taken after AddrPair.def is written, so the comparison at the end shows only what the
        // run itself added.
        const QStringList before = QDir(program.path()).entryList(QDir::AllEntries);
        const Run run = frames(program.path(), {QStringLiteral("--frames"), data});
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out,
                 QStringList{"time;dir;row;column;length;protocol;sender;receiver;check;reply_ms"} +
                     lines);
        // No capture store, settings or log in the program's folder.
        QCOMPARE(QDir(program.path()).entryList(QDir::AllEntries), before);
    }

    void definitionsFromAnotherFile()
    {
        CaptureFixture f;
        f.block(QStringLiteral("01030000000AC5CD"));
        const QString data = f.dir.file(QStringLiteral("capture.SSC"));
        SaveStoreTo(f.store, data);
        // The new section name [Modbus RTU - S1] shows up in the protocol column, which proves
        // that the definitions came from this file. The replacement works on a copy because
        // kModbus is shared.
        f.dir.writeFile(QStringLiteral("other.def"),
                        QByteArray(kModbus).replace("stanice 1", "S1"));
        TempAppDir program; // without AddrPair.def: no frames
        // One line is the header alone.
        QCOMPARE(frames(program.path(), {"--frames", data}).out.size(), 1);
        const Run run = frames(program.path(), {"--defs=" + f.dir.file(QStringLiteral("other.def")),
                                                "--frames=" + data});
        QCOMPARE(run.exitCode, 0);
        // value() gives an empty string when the row is missing, so the test fails instead of
        // reading past the list.
        QCOMPARE(run.out.value(1), "10:00:00.000;R;0;0;8;Modbus RTU - S1;Stanice_1;Stanice_1;OK;");
    }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("missing data file") << "missing" << 1;
        QTest::newRow("folder") << "folder" << 1;
        QTest::newRow("not a capture") << "garbage" << 1;
        QTest::newRow("missing definitions") << "no defs" << 1;
        QTest::newRow("no file named") << "usage" << 2;
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QString, what);
        QFETCH(int, exitCode);
        TempAppDir program;
        program.writeFile(QStringLiteral("garbage.SSC"), QByteArray(2 * 270, '\x01'));
        CaptureFixture f;
        f.block(QStringLiteral("41"));
        const QString data = f.dir.file(QStringLiteral("capture.SSC"));
        SaveStoreTo(f.store, data);
        // Keyed by the "what" column. A key that is not here would give an empty argument list and
        // start the program without --frames, so new data rows need an entry.
        const QMap<QString, QStringList> arguments{
            {"missing", {"--frames", program.file("missing.SSC")}},
            {"folder", {"--frames", program.path()}},
            {"garbage", {"--frames", program.file("garbage.SSC")}},
            {"no defs", {"--frames", data, "--defs", program.file("missing.def")}},
            {"usage", {"--frames"}}};
        const Run run = frames(program.path(), arguments[what]);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(!run.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFramesProgram)
#include "tst_frames_program.moc"
