/*
 * Checks how captured blocks become dated lines of hex and text, first through the static
 * conversions and then through a log attached to a live pipeline. Blocks enter by AppendBlock or
 * by Receive and flush, get a time stamp from the pipeline's clock, and are read back from disk
 * with ReadTextLog. Both clocks read one variable of the fixture, so a test moves time for the
 * whole chain by changing it. The last two tests cover a log that cannot be opened and one that
 * cannot be written.
 */
#include "base/core/Application.h"
#include "base/core/Errors.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/TextLog.h"

#include "support/TempAppDir.h"
#include "support/TextLogReader.h"

// Qt
#include <QtTest>

namespace {

const QDateTime kMorning(QDate(2024, 3, 5), QTime(9, 7, 1, 234));

// A pipeline with a text log behind it, dated by a clock the test sets.
struct Fixture
{
    // Members are declared in order of dependence: each one takes the one before it, and
    // destruction runs backwards, so the log goes before the pipeline and the folder outlives the
    // store.
    TempAppDir dir;
    CaptureStore store{dir.file("$DATA$.TMP")};
    CaptureWindow window{store};
    CapturePipeline pipeline{window};
    TextLog log{pipeline};
    QDateTime now = kMorning;

    Fixture()
    {
        // The pipeline gets only the time of day; the log's clock also gives the date that is
        // joined to it. Both lambdas hold this, so a Fixture must not be copied or moved.
        pipeline.setClock([this] { return now.time(); });
        log.setClock([this] { return now; });
    }
};

} // namespace

class TestTextLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void linesOfABlock_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<char>("direction");
        QTest::addColumn<QByteArray>("lines");
        // A bar among the data is not escaped in the text column, while CR and LF each show as a
        // dot. The next row passes its length, 9, because a plain literal would end at the NUL.
        QTest::newRow("text and control bytes")
            << QByteArray("AB |\r\n") << 'R'
            << QByteArray("2024-03-05 09:07:01.234 R 0 41 42 20 7C 0D 0A |AB |..|\n");
        // Š š č €, the undefined 0x81, DEL, NBSP, soft hyphen, NUL.
        QTest::newRow("Windows-1250 as UTF-8")
            << QByteArray("\x8A\x9A\xE8\x80\x81\x7F\xA0\xAD\x00", 9) << 'S'
            << QByteArray("2024-03-05 09:07:01.234 S 0 8A 9A E8 80 81 7F A0 AD 00 "
                          "|\xC5\xA0\xC5\xA1\xC4\x8D\xE2\x82\xAC..\xC2\xA0..|\n");
        // The number after the direction is the decimal offset of the line's first byte: 41 bytes
        // give a full line at 0 and a line at 40 with the single byte 62.
        QTest::newRow("one line per 40 bytes")
            << QByteArray(40, 'a') + "b" << 'R'
            << "2024-03-05 09:07:01.234 R 0 " + QByteArray("61 ").repeated(39) + "61 |" +
                   QByteArray(40, 'a') + "|\n2024-03-05 09:07:01.234 R 40 62 |b|\n";
    }
    void linesOfABlock()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(char, direction);
        QFETCH(QByteArray, lines);
        QCOMPARE(TextLog::BlockLines(bytes, direction, kMorning), lines);
    }

    void stampsAreDated_data()
    {
        QTest::addColumn<QTime>("stamp");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("date");
        const QDate day(2024, 3, 5);
        QTest::newRow("same day") << QTime(9, 7, 1) << QDateTime(day, QTime(9, 7, 2)) << day;
        // The stamp has no date of its own. 23:59:59.990 seen at 00:00:00.020 on 5 March belongs
        // to 4 March.
        QTest::newRow("stored after midnight")
            << QTime(23, 59, 59, 990) << QDateTime(day, QTime(0, 0, 0, 20)) << day.addDays(-1);
        // A stamp one second ahead of the clock keeps today's date, so being later than now is not
        // enough to mean yesterday.
        QTest::newRow("a moment after now")
            << QTime(9, 7, 3) << QDateTime(day, QTime(9, 7, 2)) << day;
    }
    void stampsAreDated()
    {
        QFETCH(QTime, stamp);
        QFETCH(QDateTime, now);
        QFETCH(QDate, date);
        QCOMPARE(TextLog::StampDateTime(stamp, now), QDateTime(date, stamp));
    }

    // Every stored block reaches the file as soon as it is stored, after what the file held;
    // the lines read back give the blocks' bytes.
    void storedBlocksAreAppendedAtOnce()
    {
        Fixture f;
        f.dir.writeFile("log.txt", "earlier line\n");
        QVERIFY(f.log.open(f.dir.file("log.txt")));
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        f.pipeline.AppendBlock("req", 'S');
        // The earlier line is 13 bytes long with its line feed, and mid(13) skips it. Nothing is
        // flushed before this read.
        QCOMPARE(ReadTextLog(f.dir.readFile("log.txt").mid(13)),
                 (QList<TextLogBlock>{{"2024-03-05 09:07:01.234", 'S', "req"}}));
        f.now = f.now.addSecs(1);
        f.pipeline.Receive(0, all, f.pipeline.elapsedMs());
        f.pipeline.flush();
        const QByteArray text = f.dir.readFile("log.txt");
        QVERIFY(text.startsWith("earlier line\n"));
        QString error;
        // The 256 bytes take seven lines, six of 40 and one of 16, yet must come back as one block
        // with one stamp.
        QCOMPARE(ReadTextLog(text.mid(13), &error),
                 (QList<TextLogBlock>{{"2024-03-05 09:07:01.234", 'S', "req"},
                                      {"2024-03-05 09:07:02.234", 'R', all}}));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void unopenableFileGivesTheReason()
    {
        Fixture f;
        QString reason;
        // The parent folders do not exist and open() is expected to fail rather than create them.
        QVERIFY(!f.log.open(f.dir.file("no/such/folder/log.txt"), &reason));
        QVERIFY(!reason.isEmpty());
        QVERIFY(!f.log.isOpen());
    }

    // A write that fails is reported once; the capture goes on without the text log.
    void failedWriteIsReportedOnceAndStops()
    {
        Fixture f;
        // This device opens normally but fails writes as if the disk were full, so the error comes
        // after a successful open().
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("No /dev/full on this system");
        QStringList reports;
        const auto previous =
            App::SetEscapedErrorHandler([&reports](std::exception_ptr e, QObject*) {
                try {
                    std::rethrow_exception(e);
                } catch (const IoError& error) {
                    reports.append(error.message());
                }
            });
        QVERIFY(f.log.open(QStringLiteral("/dev/full")));
        f.pipeline.AppendBlock("one", 'S');
        f.pipeline.AppendBlock("two", 'S');
        // The handler refers to the local list, so it is taken out before the checks below, which
        // leave the function when they fail.
        App::SetEscapedErrorHandler(previous);
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().contains(QStringLiteral("/dev/full")));
        // The first failure closes the log, which is why the second block adds no report although
        // both blocks are in the store.
        QVERIFY(!f.log.isOpen());
        QCOMPARE(f.store.rowCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestTextLog)
#include "tst_textlog.moc"
