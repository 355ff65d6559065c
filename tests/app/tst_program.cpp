// The real program binary in a temporary program folder.
#include "support/TempAppDir.h"

// Qt
#include <QProcess>
#include <QtTest>

class TestProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sigtermDeletesTheCaptureStoreAndEndsTheLog()
    {
        TempAppDir dir;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SERSCOPE_APPDIR"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(SERSCOPE_BINARY), {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.file("$DATA$.TMP")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.file("SerScope.INI")), 20000);
        program.terminate(); // SIGTERM
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(!QFile::exists(dir.file("$DATA$.TMP")));
        const QStringList logs =
            QDir(dir.file("Exceptions")).entryList({QStringLiteral("*.except")}, QDir::Files);
        QCOMPARE(logs.size(), 1);
        const QByteArray log = dir.readFile("Exceptions/" + logs.first());
        QVERIFY(log.contains("START APLIKACE"));
        QVERIFY(log.contains("STOP APLIKACE"));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
