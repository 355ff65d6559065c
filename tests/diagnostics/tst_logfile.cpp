/*
 * Runs the application object against a temporary program folder, with a settable clock and fixed
 * machine data, and compares its log line by line, in memory and on disk. Constructing a Run
 * writes the start block and ending it writes the stop block, so a test that looks for the stop
 * block has to call end() before it reads the file. The expected blocks are built from the same
 * clock start, user and memory texts that are passed in, which is why those constants have to
 * change together. Other tests cover line prefixes, save interval, line limit, switches, a failed
 * start and the title.
 */
#include "base/core/Conversions.h"
#include "diagnostics/core/TVOXApplication.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QtTest>

namespace {

// The date reappears in kLogName and the time in the expected start block, so a change here has to
// be made there too.
const QDateTime kStart(QDate(2007, 3, 15), QTime(10, 20, 30));
const QString kLogName = QStringLiteral("Exceptions/SerScope_20070315.except");

// Fixed machine data, so the start block does not depend on the computer running the test. Each
// text set here is repeated in expectedStartBlock().
TVOXWindows computer()
{
    TVOXWindows w;
    w.userName = QStringLiteral("novak");
    w.computerName = QStringLiteral("dilna-pc");
    w.systemDescription = QStringLiteral("Linux v6.1.0 Debian GNU/Linux 12 (bookworm)");
    w.totalMemory = QStringLiteral("16,000 MB");
    w.freeMemory = QStringLiteral("9,500 MB");
    return w;
}

// Diagnostics of a program file "SerScope" in a temporary program folder, at a settable time.
struct Run
{
    // Only a reference: the folder has to outlive the Run, because destroying the application
    // still writes the stop block into it. The tests declare the folder first for that reason.
    const TempAppDir& dir;
    // Declared before app on purpose. Members are destroyed in reverse order, so the application's
    // destructor can still read this time through the clock callback.
    QDateTime now = kStart;
    std::unique_ptr<TVOXApplication> app;

    explicit Run(const TempAppDir& d, const QStringList& params = {}) : dir(d)
    {
        // The clock callback captures this, so a later change of now is seen by the running
        // application. A Run must therefore stay where it was built; a moved one would leave the
        // callback pointing at the old object.
        app = std::make_unique<TVOXApplication>(params, dir.file("SerScope"), dir.path(),
                                                computer(), [this] { return now; });
    }
    // Destroying the application is what ends a run: its destructor appends the stop block,
    // stamped with the current value of now.
    void end() { app.reset(); }
};

// Reads what is on disk, not what the log holds in memory; the two differ between saves.
QStringList fileLines(const TempAppDir& dir)
{
    QString text = QString::fromUtf8(dir.readFile(kLogName));
    // The line end that closes the last line would otherwise give an extra empty entry: "a\nb\n"
    // splits into three parts, not two.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty string gives a list with one empty entry, so an empty file needs its own
    // case to count as no lines.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

const QString kSeparator = QStringLiteral("# ") + QString(89, QLatin1Char('-'));

QStringList expectedStartBlock(const QString& programFile)
{
    // Thirteen lines, a number the line limit test counts on. The last one keeps the space after
    // "#". The processor text is asked from the running machine, as computer() sets none.
    return {kSeparator,
            QStringLiteral("# START APLIKACE : Serscope v 15 Mar 2007 10:20:30"),
            kSeparator,
            QStringLiteral("# PROCES    : ") + programFile,
            QStringLiteral("# VERZE     : ") + QStringLiteral(SERSCOPE_VERSION_TEXT),
            QStringLiteral("# UZIVATEL  : novak"),
            QStringLiteral("# POCITAC   : dilna-pc"),
            QStringLiteral("# SYSTEM    : Linux v6.1.0 Debian GNU/Linux 12 (bookworm)"),
            QStringLiteral("# PROCESOR  : ") + Conv::ProcessorNameText(),
            QStringLiteral("# CELKEM RAM: 16,000 MB"),
            QStringLiteral("# VOLNE RAM : 9,500 MB"),
            kSeparator,
            QStringLiteral("# ")};
}

QStringList expectedStopBlock(const QString& time)
{
    // Five lines, also counted by the line limit test. The time is passed as text because it
    // differs from run to run, while the start block is always expected at kStart.
    return {QStringLiteral("# "), kSeparator, QStringLiteral("# STOP APLIKACE v ") + time,
            kSeparator, QStringLiteral("# ")};
}

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Dates in the log are expected as "15 Mar 2007 10:20:30", the C locale's form, so the default
    // locale is fixed before any test runs.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void runWritesStartAndStopBlocks()
    {
        TempAppDir dir;
        Run run(dir);
        QVERIFY(run.app->log().enabled());
        QCOMPARE(run.app->title(), QStringLiteral("Serscope"));
        QCOMPARE(run.app->log().fileName(), dir.file(kLogName));
        // The start block is in the file at once.
        QCOMPARE(fileLines(dir), expectedStartBlock(dir.file("SerScope")));
        run.now = kStart.addSecs(3600 * 15); // past midnight: still the start day's file
        run.end();
        // Fifteen hours after 10:20:30 is 01:20:30 on 16 March, yet the stop block is looked for
        // in the file named 20070315: the name is chosen once, at the start.
        QCOMPARE(fileLines(dir), expectedStartBlock(dir.file("SerScope")) +
                                     expectedStopBlock(QStringLiteral("16 Mar 2007 01:20:30")));
    }

    void secondRunOfTheDayAppends()
    {
        TempAppDir dir;
        // The temporary Run is a complete first run with the clock left at kStart, so its stop
        // time equals its start time.
        Run(dir).end();
        Run second(dir);
        second.now = kStart.addSecs(60);
        second.end();
        const QStringList start = expectedStartBlock(dir.file("SerScope"));
        // Both runs fall on one day and share a file name. The second must keep the first one's 18
        // lines and put its own start and stop blocks after them.
        QCOMPARE(fileLines(dir), start + expectedStopBlock("15 Mar 2007 10:20:30") + start +
                                     expectedStopBlock("15 Mar 2007 10:21:30"));
    }

    void entryLinesAlignUnderTheText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("prefix");
        // Kind 0 gets neither time nor tag, the other kinds both. The padding after the tag is not
        // one fixed width, so the text column varies: the info prefix is 34 characters long, the
        // exception prefix 36.
        const QString at = QStringLiteral("# 15 Mar 2007 10:20:30 [ ");
        QTest::newRow("block") << 0 << QStringLiteral("# ");
        QTest::newRow("info") << 1 << at + QStringLiteral("INFO   ] ");
        QTest::newRow("error") << 2 << at + QStringLiteral("CHYBA  ] ");
        QTest::newRow("exception") << 3 << at + QStringLiteral("VYJIMKA  ] ");
        QTest::newRow("enter") << 4 << at + QStringLiteral("VSTUP  ] ");
        QTest::newRow("leave") << 5 << at + QStringLiteral("OPUSTENI  ] ");
        QTest::newRow("note") << 6 << at + QStringLiteral("POPIS  ] ");
    }
    void entryLinesAlignUnderTheText()
    {
        QFETCH(int, kind);
        QFETCH(QString, prefix);
        TempAppDir dir;
        Run run(dir);
        // The start block is already there, in memory and on disk alike, so one offset serves for
        // both comparisons below.
        const qsizetype before = run.app->log().lines().size();
        // The text mixes both kinds of line end and finishes with one. Three lines are expected:
        // no carriage return is left over and the final line end adds no empty fourth line. The
        // last argument saves at once, so the file can be compared too.
        run.app->log().add(LogKind(kind), QStringLiteral("první\r\ndruhá\ntřetí\r\n"), true);
        // Continuation lines carry no prefix of their own, only as many spaces as the first line's
        // prefix is long.
        const QString indent(prefix.size(), QLatin1Char(' '));
        const QStringList expected{prefix + QStringLiteral("první"),
                                   indent + QStringLiteral("druhá"),
                                   indent + QStringLiteral("třetí")};
        QCOMPARE(run.app->log().lines().mid(before), expected);
        QCOMPARE(fileLines(dir).mid(before), expected);
    }

    void fileIsRewrittenEveryHundredLines()
    {
        TempAppDir dir;
        Run run(dir);
        const qsizetype start = fileLines(dir).size();
        // One entry short of the interval, so none of these may reach the file yet. The start
        // block's own lines do not count, or the save would come early.
        for (int i = 0; i < TVOXLogFile::SaveInterval - 1; ++i)
            run.app->log().add(LogKind::Info, QStringLiteral("entry %1").arg(i));
        QCOMPARE(fileLines(dir).size(), start);
        // This entry completes the interval and brings all the waiting ones to disk with it.
        run.app->log().add(LogKind::Info, QStringLiteral("entry 99"));
        QCOMPARE(fileLines(dir).size(), start + TVOXLogFile::SaveInterval);
        // Only one entry is waiting now, so the interval cannot explain a save; the true argument
        // forces it.
        run.app->log().add(LogKind::Note, QStringLiteral("forced"), true);
        QVERIFY(fileLines(dir).last().endsWith(QStringLiteral("] forced")));
    }

    void oldestLinesAreDroppedAboveTheLimit()
    {
        TempAppDir dir;
        QByteArray old;
        // The lines are numbered from 0, so a line's number equals how many lines stood before it.
        // That makes the first surviving line show how many were dropped.
        for (int i = 0; i < 6000; ++i)
            old += "old " + QByteArray::number(i) + '\n';
        dir.writeFile(kLogName, old);
        Run run(dir);
        // The limit already holds after the start block, before the run ends: 6000 read lines plus
        // 13 new ones are cut while the log is in memory.
        QCOMPARE(run.app->log().lines().size(), TVOXLogFile::LineLimit);
        run.end();
        const QStringList lines = fileLines(dir);
        QCOMPARE(lines.size(), TVOXLogFile::LineLimit);
        // 6000 old lines, 13 of the start block and 5 of the stop block: the first 1018 went.
        QCOMPARE(lines.first(), QStringLiteral("old 1018"));
        // Lines are dropped from the front only, so the newest block stays whole.
        QCOMPARE(lines.mid(lines.size() - 5), expectedStopBlock("15 Mar 2007 10:20:30"));
    }

    void switchesTurnTheLogOnAndOff_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("none") << QStringList() << true;
        QTest::newRow("other parameter") << QStringList{"data.ssc"} << true;
        QTest::newRow("nologfile") << QStringList{"/NOLOGFILE"} << false;
        QTest::newRow("nologfile, mixed case") << QStringList{"x.ssc", "/NoLogFile"} << false;
        QTest::newRow("logfile") << QStringList{"/logfile"} << true;
        // With both switches given, "/LogFile" after "/NOLOGFILE" leaves the log on. The opposite
        // order is not tested here.
        QTest::newRow("both") << QStringList{"/NOLOGFILE", "/LogFile"} << true;
    }
    void switchesTurnTheLogOnAndOff()
    {
        QFETCH(QStringList, params);
        QFETCH(bool, enabled);
        TempAppDir dir;
        Run run(dir, params);
        QCOMPARE(run.app->log().enabled(), enabled);
        // Parameters are kept in upper case, so "x.ssc" is found as "X.SSC".
        for (const QString& p : params)
            QVERIFY(run.app->params().contains(p.toUpper()));
        // A forced save must not bring a file into being while the log is off; with the log on it
        // gives the file an entry besides the two blocks.
        run.app->log().add(LogKind::Error, QStringLiteral("x"), true);
        run.end();
        QCOMPARE(fileLines(dir).isEmpty(), !enabled);
        // The folder is expected in both cases: switching the log off stops the file, not the
        // creation of its folder.
        QVERIFY(QDir(dir.file("Exceptions")).exists());
    }

    void logSwitchesAreRecognisedInAnyCase()
    {
        QVERIFY(TVOXApplication::IsLogSwitch(QStringLiteral("/LogFile")));
        QVERIFY(TVOXApplication::IsLogSwitch(QStringLiteral("/nologfile")));
        // The leading slash is part of the switch; the bare word is an ordinary parameter.
        QVERIFY(!TVOXApplication::IsLogSwitch(QStringLiteral("LOGFILE")));
        QVERIFY(!TVOXApplication::IsLogSwitch(QStringLiteral("logtofile")));
    }

    void failedStartIsReportedAndLogsNothing()
    {
        TempAppDir dir;
        // A plain file with the folder's name makes it impossible to create the folder, which
        // forces the failure.
        dir.writeFile("Exceptions", "not a folder");
        // Has to exist before the Run, because the message is shown from within the application's
        // constructor.
        ScriptedDialogs dialogs;
        Run run(dir);
        QVERIFY(!run.app->log().enabled());
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked[0].kind, MsgKind::Error);
        const QString expected = QStringLiteral("Chyba při startu logování ") + dir.file(kLogName) +
                                 QStringLiteral("\r\nVýpis je vypnut ...\r\n\r\n");
        QVERIFY2(dialogs.asked[0].text.startsWith(expected), qPrintable(dialogs.asked[0].text));
        QVERIFY(dialogs.asked[0].text.size() > expected.size()); // the reason follows
        // Even a forced entry is dropped after a failed start, in memory as well as on disk.
        run.app->log().add(LogKind::Error, QStringLiteral("ignored"), true);
        QVERIFY(run.app->log().lines().isEmpty());
    }

    void versionAndTitleComeFromTheProgramFile()
    {
        TempAppDir dir;
        // An upper case name with an extension shows which parts are normalised: the title becomes
        // "Serscope" and the extension stays ".bin", while the log's name keeps "SERSCOPE" as
        // given.
        TVOXApplication app({}, dir.file("SERSCOPE.bin"), dir.path(), computer(),
                            [] { return kStart; });
        QCOMPARE(app.title(), QStringLiteral("Serscope"));
        QCOMPARE(app.exeExt(), QStringLiteral(".bin"));
        QCOMPARE(app.exeDir(), dir.path());
        // Three dots mean a version of four parts.
        QCOMPARE(app.version().count(QLatin1Char('.')), 3);
        QCOMPARE(app.titleAndVersion(), QStringLiteral("Serscope ") + app.version());
        QCOMPARE(TVOXApplication::instance(), &app);
        QVERIFY(QFile::exists(dir.file("Exceptions/SERSCOPE_20070315.except")));
    }

    void dateAndTimeFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("C") << QLocale::c() << QStringLiteral("15 Mar 2007 09:05:07");
        // The Czech form has a two-digit year and no leading zero in the hour, while the C form
        // pads 9 to 09.
        QTest::newRow("Czech") << QLocale(QLocale::Czech) << QStringLiteral("15.03.07 9:05:07");
    }
    void dateAndTimeFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QCOMPARE(Diag::DateTimeText(QDateTime(QDate(2007, 3, 15), QTime(9, 5, 7)), locale), text);
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
