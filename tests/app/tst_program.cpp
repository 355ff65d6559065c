// The real program binary in a temporary program folder.
#include "capture/core/CaptureRow.h"

#include "support/ProgramProcess.h"
#include "support/PtyPair.h"
#include "support/SmallDisk.h"
#include "support/TempAppDir.h"

// Qt
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
// std
#include <atomic>
#include <thread>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Byte i of the stream a device sends.
char streamByte(qint64 i)
{
    return char((quint64(i) * 2654435761u) >> 13);
}

// The bytes of whole capture rows; false for a part of a row or a record that is no row.
bool rowBytes(const QByteArray& records, QByteArray& bytes)
{
    if (records.size() % kRecordSize != 0)
        return false;
    for (qsizetype at = 0; at < records.size(); at += kRecordSize) {
        CaptureRecord record;
        std::memcpy(&record, records.constData() + at, kRecordSize);
        const QStringList fields = record.fields();
        if (fields.isEmpty())
            return false;
        for (int c = 2; c < kViewColumns && !fields.at(c).isEmpty(); ++c)
            bytes.append(char(fields.at(c).toInt(nullptr, 16)));
    }
    return true;
}

QByteArray dayLog(const TempAppDir& dir)
{
    return dayLog(dir.file("Exceptions"));
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // SIGTERM ends the program in the orderly way whatever it is showing: the capture store is
    // removed and the log ends with its stop block.
    void sigtermEndsTheProgram_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("logBeforeSignal"); // waited for in the day's log
        QTest::newRow("running") << "" << QStringList() << QByteArray("START APLIKACE");
        // The communication settings cannot store their first profile: the error report
        // comes up while the main window is created, before the event loop runs.
        QTest::newRow("error report while the window is created")
            << "profiles unwritable" << QStringList() << QByteArray("nelze uložit do souboru");
        // A period that is not a number: the error report of the start-up task.
        QTest::newRow("error report after start") << "" << QStringList{"logtofile", "abc", "x.SSC"}
                                                  << QByteArray("není platné celé číslo");
    }
    void sigtermEndsTheProgram()
    {
        QFETCH(QString, setUp);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, logBeforeSignal);
        TempAppDir dir;
        if (setUp == "profiles unwritable")
            QVERIFY(QDir(dir.path()).mkdir("PortProfiles.INI"));
        QProcess program;
        start(program, dir, arguments);
        QTRY_VERIFY_WITH_TIMEOUT(dayLog(dir).contains(logBeforeSignal), 20000);
        if (setUp.isEmpty()) // the window and its capture store exist
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.file("$DATA$.TMP")), 20000);
        program.terminate(); // SIGTERM
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(!QFile::exists(dir.file("$DATA$.TMP")));
        const QByteArray log = dayLog(dir);
        QVERIFY(log.indexOf(logBeforeSignal) < log.lastIndexOf("STOP APLIKACE"));
    }

    // The box "Chyba při startu logování" is the first thing the program shows (its log
    // folder cannot be created); SIGTERM then ends the program before any window exists.
    void sigtermWhileTheLogStartIsReported()
    {
        TempAppDir dir;
        dir.writeFile("Exceptions", "a file where the folder belongs");
        QProcess program;
        start(program, dir, {});
        QTest::qWait(1000); // the box is shown; a signal sent earlier waits for its loop
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFile::exists(dir.file("$DATA$.TMP")));
    }

    // A device floods the port while the capture store and a recording fill the program
    // folder's disk: storing stops on whole rows with one message in the log, the port is still
    // read, and SIGTERM ends the program at once.
    void floodThatFillsTheDisk()
    {
        SmallDisk disk(32 << 20);
        if (!disk.isValid())
            QSKIP(qPrintable(disk.whyNot()));
        // The day's log lies beside the full disk, where it can still be written.
        QTemporaryDir logs;
        QVERIFY(QFile::link(logs.path(), disk.file("Exceptions")));
        PtyPair pty;
        QVERIFY(pty.isValid());
        const QByteArray port = pty.path().toLocal8Bit();
        QVERIFY(writeFile(disk.file("PortProfiles.INI"),
                          "[Flood]\r\nCPSET_PORT=" + port +
                              "\r\nCPSET_BAUD=115200\r\nCPSET_TIMEOUT=20\r\n"));
        QVERIFY(writeFile(disk.file("SerScope.INI"),
                          "[Booleans]\r\nOpen=1\r\nShowChangesDlgAfterUpdate=0\r\n[Strings]\r\n"
                          "LastProfil=Flood\r\n[AddPorts]\r\n" +
                              port + "=TRUE\r\n"));
        const QString recording = disk.file("flood.SSC");
        const QString store = disk.file("$DATA$.TMP");
        QProcess program;
        start(program, disk.path(), {"LOGTOFILE", "0", recording});
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(recording) && processHolds(program.processId(), pty.path()), 20000);

        // Written as fast as the program reads it: more than one block of the longest (16 MiB),
        // whose rows alone are three times what the disk holds.
        constexpr qint64 kFlood = qint64(40) << 20;
        std::atomic<qint64> written{0};
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            QByteArray chunk(4096, Qt::Uninitialized);
            while (written < kFlood && !stop) {
                for (qsizetype i = 0; i < chunk.size(); ++i)
                    chunk[i] = streamByte(written + i);
                if (!pty.write(chunk))
                    return;
                written += chunk.size();
            }
        });
        const auto joinWriter = qScopeGuard([&] {
            stop = true;
            writer.join();
        });
        // The port is still read after storing stopped at the first block (at 16 MiB at the
        // latest): the whole flood goes in, the rest of it dropped as while paused.
        QTRY_COMPARE_WITH_TIMEOUT(written.load(), kFlood, 60000);
        QVERIFY(processHolds(program.processId(), pty.path()));

        const QByteArray stored = fileBytes(store);
        QVERIFY(stored.size() > 0);
        QCOMPARE(stored.size() % kRecordSize, 0);
        QVERIFY(fileBytes(recording) == stored);
        QByteArray bytes;
        QVERIFY(rowBytes(stored, bytes));
        QVERIFY(bytes.size() > 0 && bytes.size() < kFlood);
        for (qint64 i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != streamByte(i))
                QFAIL(qPrintable(QStringLiteral("byte %1 differs").arg(i)));
        }

        QElapsedTimer clock;
        clock.start();
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        const qint64 endedMs = clock.elapsed();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(endedMs < 2000, qPrintable(QStringLiteral("%1 ms").arg(endedMs)));
        QVERIFY(!QFile::exists(store));
        QVERIFY(fileBytes(recording) == stored);
        // The log is written when the program ends.
        const QByteArray log = dayLog(logs.path());
        const QByteArray message = "Na disku není místo: " + store.toUtf8();
        QCOMPARE(log.count(message), 1);
        QVERIFY(log.indexOf(message) < log.lastIndexOf("STOP APLIKACE"));
    }

private:
    static void start(QProcess& program, const TempAppDir& dir, const QStringList& arguments)
    {
        start(program, dir.path(), arguments);
    }
    static void start(QProcess& program, const QString& folder, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SERSCOPE_APPDIR"), folder);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SERSCOPE_BINARY), arguments);
        QVERIFY(program.waitForStarted());
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
