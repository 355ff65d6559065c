/*
 * Checks the automatic replies to received blocks, from the text of a row to the bytes on the
 * line. ReplyBytes and ParsePattern turn text into bytes and patterns, Matches holds a pattern
 * against a block, and Load and Save keep the rows of each profile in an INI file. AutoResponder
 * takes a block closed by the pipeline, picks a row and sends its reply through the composer after
 * the row's delay. The tests with a responder drive the device by hand and must let the event loop
 * run before a reply can appear.
 */
#include "base/core/IniFile.h"
#include "capture/core/CapturePipeline.h"
#include "port/SendingFixture.h"
#include "port/core/CaptureFeed.h"
#include "scripting/core/AutoReply.h"

#include "support/TempAppDir.h"

// Qt
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

// Makes the optional known to Qt's meta-type system, so that it can be a column of test data.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestAutoReply : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replyBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        QTest::newRow("plain") << "01 03 04" << std::optional(QByteArray("\x01\x03\x04", 3));
        QTest::newRow("lower case, no blanks") << "0a0b" << std::optional(QByteArray("\x0a\x0b"));
        // Modbus: 01 03 04 00 64 00 65 has the CRC value 0xC77B, sent low byte first.
        QTest::newRow("CRC16 token")
            << "01 03 04 00 64 00 65 CRC16"
            << std::optional(QByteArray("\x01\x03\x04\x00\x64\x00\x65\x7b\xc7", 9));
        // The 18 digits are the characters 1 to 9; their CRC 0x4B37 follows as 37 4B. The token is
        // also taken in lower case and with no blank before it.
        QTest::newRow("CRC16 of the standard check string")
            << "313233343536373839crc16" << std::optional(QByteArray("123456789\x37\x4b"));
        // In hex 10 + 20 + F0 is 120, of which the sum byte keeps the low 20.
        QTest::newRow("SUM8 token")
            << "10 20 F0 SUM8" << std::optional(QByteArray("\x10\x20\xf0\x20"));
        // From this row on the result is no value at all, which differs from an empty array: text
        // that is wrong in one place gives no bytes, not even those before the mistake.
        QTest::newRow("token alone") << "CRC16" << std::optional<QByteArray>();
        QTest::newRow("odd digits") << "010" << std::optional<QByteArray>();
        QTest::newRow("not hex") << "01 0G" << std::optional<QByteArray>();
        QTest::newRow("any byte is no reply") << "01 ??" << std::optional<QByteArray>();
        QTest::newRow("token not at the end") << "CRC16 01" << std::optional<QByteArray>();
        QTest::newRow("empty") << "" << std::optional<QByteArray>();
    }
    void replyBytes()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QByteArray>, bytes);
        QCOMPARE(AutoReply::ReplyBytes(text), bytes);
    }

    void matching_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("inBlock");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("matches");
        // The length 8 is needed because the literal holds zero bytes; without it the array would
        // end after 01 03.
        const QByteArray request("\x01\x03\x00\x00\x00\x02\xc4\x0b", 8);
        QTest::newRow("whole block") << "01 03 00 00 00 02 C4 0B" << false << request << true;
        QTest::newRow("any bytes") << "01 03 ?? ?? 00 02 ????" << false << request << true;
        QTest::newRow("a prefix is not the whole block") << "01 03" << false << request << false;
        QTest::newRow("a prefix in the block") << "01 03" << true << request << true;
        // The pair 00 02 starts at offset 4. The zero bytes at offsets 2 and 3 are followed by
        // another zero, so the search has to go on past them.
        QTest::newRow("in the middle") << "00 02" << true << request << true;
        // Offset 6 is the last place where two bytes still fit into eight.
        QTest::newRow("at the end") << "C40B" << true << request << true;
        QTest::newRow("not there") << "02 03" << true << request << false;
        QTest::newRow("longer than the block")
            << "01 03 00 00 00 02 C4 0B 00" << true << request << false;
        QTest::newRow("a bad pattern matches nothing") << "01 0" << true << request << false;
    }
    void matching()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, inBlock);
        QFETCH(QByteArray, block);
        QFETCH(bool, matches);
        const auto parsed = AutoReply::ParsePattern(pattern);
        // A pattern that does not parse gives no value; the && then stops before the dereference
        // and the row counts as no match.
        QCOMPARE(parsed && AutoReply::Matches(*parsed, block, inBlock), matches);
    }

    void rowsAreKeptPerProfileInOrder()
    {
        TempAppDir dir;
        IniFile ini(dir.file("AutoReply.ini"));
        const QList<AutoReplyRow> meter{
            {"01 03 ?? ?? 00 02", "01 03 04 00 64 00 65 CRC16", 5, false, true},
            {"01 06", "01 06 00 01 00 03 CRC16", 0, true, false}};
        const QList<AutoReplyRow> other{{"AA", "BB", 60000, false, true}};
        QVERIFY(AutoReply::Save(ini, "Měřidlo", meter));
        QVERIFY(AutoReply::Save(ini, "Jiný", other));
        // A second IniFile over the same file, so the rows are not taken from the object that
        // saved them.
        IniFile again(dir.file("AutoReply.ini"));
        QCOMPARE(AutoReply::Load(again, "Měřidlo"), meter);
        QCOMPARE(AutoReply::Load(again, "Jiný"), other);
        // Saving fewer rows leaves none of the old ones behind.
        QVERIFY(AutoReply::Save(ini, "Měřidlo", {meter[1]}));
        QCOMPARE(AutoReply::Load(IniFile(dir.file("AutoReply.ini")), "Měřidlo"),
                 QList<AutoReplyRow>{meter[1]});
        // A profile without saved rows gives an empty list.
        QVERIFY(AutoReply::Load(again, "Neznámý").isEmpty());
    }

    // A received block is answered after the row's delay through the send path, as an "S"
    // block after the "R" block; the first matching enabled row wins.
    void theFirstMatchingRowAnswersAfterItsDelay()
    {
        SendingFixture f;
        CaptureFeed feed(f.device, f.pipeline, 0);
        AutoResponder responder(f.pipeline, f.composer);
        // Row 0 fits but is switched off, row 1 fits and waits 150 ms, row 2 fits with no delay.
        // If the quickest row won instead of the first, DD would go out.
        responder.setRows(
            {{"01 03 ?? ?? 00 02 ?? ??", "EE", 0, false, false},
             {"01 03 ?? ?? 00 02 ?? ??", "01 03 04 00 64 00 65 CRC16", 150, false, true},
             {"01 03", "DD", 0, true, true}});
        QSignalSpy replied(&responder, &AutoResponder::replied);
        QElapsedTimer clock;
        f.device.feed(QByteArray("\x01\x03\x00\x00\x00\x02\xc4\x0b", 8));
        // Closes the block at once instead of waiting for the line to fall quiet.
        f.pipeline.RCVTimeOutTimer();
        clock.start();
        QVERIFY(replied.wait(2000));
        // The bound is 10 ms below the row's delay, because the clock starts only after the block
        // was closed.
        QVERIFY2(clock.elapsed() >= 140, qPrintable(QString::number(clock.elapsed())));
        // The signal carries the index of the row that answered, counted from zero with the
        // disabled row included.
        QCOMPARE(replied.first().at(0).toInt(), 1);
        const QByteArray reply("\x01\x03\x04\x00\x64\x00\x65\x7b\xc7", 9);
        QCOMPARE(f.device.writes, QByteArrayList{reply});
        QCOMPARE(f.blocks(),
                 (QList<CapturedBlock>{{'R', QByteArray("\x01\x03\x00\x00\x00\x02\xc4\x0b", 8)},
                                       {'S', reply}}));
    }

    void nothingIsSentWhilePaused()
    {
        SendingFixture f;
        CaptureFeed feed(f.device, f.pipeline, 0);
        AutoResponder responder(f.pipeline, f.composer);
        responder.setRows({{"41", "42", 0, true, true}});
        f.device.feed("A");
        f.pipeline.RCVTimeOutTimer();
        // The pause comes after the block was closed. Even with a delay of 0 the reply has not
        // gone out by then, so the pause can still hold it back; qWait runs the event loop long
        // enough for a reply to show.
        f.pipeline.setPaused(true);
        QTest::qWait(50);
        QVERIFY(f.device.writes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAutoReply)
#include "tst_autoreply.moc"
