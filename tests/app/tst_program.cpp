// The real program binary in a temporary program folder.
#include "support/TempAppDir.h"

// Qt
#include <QProcess>
#include <QtTest>

namespace {

QByteArray dayLog(const TempAppDir& dir)
{
    const QStringList logs =
        QDir(dir.file("Exceptions")).entryList({QStringLiteral("*.except")}, QDir::Files);
    return logs.size() == 1 ? dir.readFile("Exceptions/" + logs.first()) : QByteArray();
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

private:
    static void start(QProcess& program, const TempAppDir& dir, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SERSCOPE_APPDIR"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SERSCOPE_BINARY), arguments);
        QVERIFY(program.waitForStarted());
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
