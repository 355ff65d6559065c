/*
 * Checks how a SendComposer turns hex text, ASCII text or a file into bytes and hands them to a
 * serial device that is played by a fake. A test sets up the composer and the device through a
 * fixture, starts a send, and then compares four results: the bytes the device was given, the
 * blocks that were captured, the messages that were asked for, and whether periodic sending is
 * still on. SendBytes reports by return code and stays silent, while OdesliExecute and
 * SendOnRequest turn such outcomes into messages. Writes normally end at once; with writesWait set
 * they stay open until finishWrite or close is called. Fixtures are built inside the test
 * functions, so every data row starts from fresh objects.
 */
#include "SendingFixture.h"

#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "base/core/IniFile.h"
#include "port/core/CaptureFeed.h"

// Qt
#include <QtTest>

namespace {

// These texts are compared letter by letter with what the dialogs were asked to show, so a change
// of wording in the program must be repeated here.
const QString kBadHex = QStringLiteral("Chybný formát HEX !!");
const QString kShortWrite =
    QStringLiteral("Chyba při odesílání - nesouhlasí počet bytů k odeslání a odeslaných !!");
const QString kBusy = QStringLiteral("Předchozí odesílání ještě neskončilo, data nebyla odeslána.");

// Names the state of the port before a send. Two pairs differ in one point only: unreadable lines
// with and without a restriction that needs them, and a blocking line with and without the force
// flag.
enum class Setup
{
    Open,
    Closed,
    ShortWrite,
    LinesUnreadable,
    LinesUnreadableUnrestricted,
    Blocked,
    BlockedForced
};

// fromHex skips characters that are not hex digits, so a typing error in an expected value gives
// other bytes instead of an error.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Keeps the order in which the messages were asked for, so comparing the list also proves that no
// extra message was shown.
QStringList askedTexts(const ScriptedDialogs& dialogs)
{
    QStringList texts;
    for (const auto& a : dialogs.asked)
        texts.append(a.text);
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests and calls a test once for each row that the slot of the
// same name with _data has added.
class TestSendComposer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A positive result is the number of bytes sent. The negative ones tell why the send failed:
    // -1 port closed, -2 fewer bytes went out than asked, -3 text is not valid hex, -4 lines could
    // not be read, -5 held back by a line.
    void sendBytesResults_data()
    {
        // QFETCH finds a column by its name and type, so both must match the variables in the test
        // function.
        QTest::addColumn<QString>("text");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("either case") << "0a1B" << Setup::Open << 2 << hex("0A1B");
        QTest::newRow("zero byte") << "00" << Setup::Open << 1 << hex("00");
        QTest::newRow("port closed") << "0A" << Setup::Closed << -1 << QByteArray();
        QTest::newRow("empty") << "" << Setup::Open << -3 << QByteArray();
        QTest::newRow("odd length") << "0A1" << Setup::Open << -3 << QByteArray();
        QTest::newRow("space") << "0A 1B" << Setup::Open << -3 << QByteArray();
        QTest::newRow("not a digit") << "0G" << Setup::Open << -3 << QByteArray();
        // Three bytes are asked for and the device takes one, so 01 has reached the device
        // although the result is an error.
        QTest::newRow("short write") << "010203" << Setup::ShortWrite << -2 << hex("01");
        QTest::newRow("lines unreadable") << "01" << Setup::LinesUnreadable << -4 << QByteArray();
        // The line read would fail here too, but no restriction is set, so the lines do not matter
        // and the byte goes out.
        QTest::newRow("lines not needed")
            << "01" << Setup::LinesUnreadableUnrestricted << 1 << hex("01");
        QTest::newRow("held") << "01" << Setup::Blocked << -5 << QByteArray();
        QTest::newRow("forced") << "01" << Setup::BlockedForced << 1 << hex("01");
    }
    void sendBytesResults()
    {
        QFETCH(QString, text);
        QFETCH(Setup, setup);
        QFETCH(int, result);
        QFETCH(QByteArray, written);
        SendingFixture f;
        const bool blocked = setup == Setup::Blocked || setup == Setup::BlockedForced;
        // The restriction is also set for the unreadable case, because only then does the send
        // depend on the state of the lines.
        f.restrictions.blockWhenActive[LineCts] = blocked || setup == Setup::LinesUnreadable;
        f.device.setInputLines({.cts = true});
        f.device.modemReadFails =
            setup == Setup::LinesUnreadable || setup == Setup::LinesUnreadableUnrestricted;
        if (setup == Setup::Closed)
            f.device.close();
        if (setup == Setup::ShortWrite)
            f.device.writeLimit = 1;
        // Another block is held first. The send of 01 must go out in spite of the active line and
        // must also end that hold, which the holding() check below proves.
        if (setup == Setup::BlockedForced)
            f.waiting.hold("02", {.cts = true}, true);

        QCOMPARE(f.composer.SendBytes(text, setup == Setup::BlockedForced, true), result);
        QCOMPARE(f.device.writes, written.isEmpty() ? QByteArrayList() : QByteArrayList{written});
        // Only a complete write is captured. After the short write the device has the byte 01, yet
        // no block may appear.
        const QList<CapturedBlock> expected{{'S', written}};
        QCOMPARE(f.blocks(), result > 0 ? expected : QList<CapturedBlock>{});
        // Only the plain blocked case leaves something waiting; the other failures must not start
        // a hold.
        QCOMPARE(f.waiting.holding(), setup == Setup::Blocked);
        QVERIFY(f.dialogs.asked.isEmpty()); // SendBytes itself never shows a message
    }

    // The clock moves only when the device signals txEmpty, so the time in the row tells whether
    // it was read before or after the write.
    void sentBlockIsStampedAfterTheWrite()
    {
        SendingFixture f;
        QTime now(10, 0, 0);
        // The clock reads the local variable by reference, so the later change made by the signal
        // handler is seen by the pipeline.
        f.pipeline.setClock([&now] { return now; });
        connect(&f.device, &SerialDevice::txEmpty, this, [&now] { now = QTime(10, 0, 1, 500); });
        QCOMPARE(f.composer.SendBytes("41", false, true), 1);
        // A stamp taken before the write would read 10:00:00.000 here.
        QCOMPARE(f.window.row(0).hex[0], QStringLiteral("S-10:00:01.500"));
    }

    // Several rows also fill the box that the format does not use, to show that its text has no
    // influence on the bytes or the messages.
    void odesliComposesBytes_data()
    {
        QTest::addColumn<SendFormat>("format");
        QTest::addColumn<JoinOrder>("order");
        QTest::addColumn<QString>("textHex");
        QTest::addColumn<QString>("textAsc");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QStringList>("messages");
        const auto hexF = SendFormat::Hex;
        const auto ascF = SendFormat::Ascii;
        const auto both = SendFormat::AsciiAndHex;
        const auto ascFirst = JoinOrder::AsciiFirst;
        const auto hexFirst = JoinOrder::HexFirst;
        QTest::newRow("hex") << hexF << ascFirst << "0a1B"
                             << "x" << hex("0A1B") << QStringList();
        QTest::newRow("hex zero") << hexF << ascFirst << "00"
                                  << "" << hex("00") << QStringList();
        QTest::newRow("ascii") << ascF << ascFirst << "FF"
                               << "AB" << hex("4142") << QStringList();
        // ASCII text is encoded as Windows-1250, where the two characters are the single bytes E8
        // and 80.
        QTest::newRow("ascii czech") << ascF << ascFirst << ""
                                     << "č€" << hex("E880") << QStringList();
        // The order decides which part comes first: hex 01 and text A give 01 41 here, and 41 01
        // in the next row.
        QTest::newRow("hex then ascii") << both << hexFirst << "01"
                                        << "A" << hex("0141") << QStringList();
        QTest::newRow("ascii then hex") << both << ascFirst << "01"
                                        << "A" << hex("4101") << QStringList();
        QTest::newRow("hex with space") << hexF << ascFirst << "0A 1B"
                                        << "" << QByteArray() << QStringList{kBadHex};
        QTest::newRow("hex odd") << hexF << ascFirst << "0A1"
                                 << "" << QByteArray() << QStringList{kBadHex};
        QTest::newRow("hex not digit") << hexF << ascFirst << "0G"
                                       << "" << QByteArray() << QStringList{kBadHex};
        // One bad part stops the whole send; the valid ASCII part is not sent alone.
        QTest::newRow("joined, bad hex") << both << hexFirst << "0"
                                         << "A" << QByteArray() << QStringList{kBadHex};
        // An empty box of the chosen format sends nothing and shows nothing, although SendBytes
        // itself answers an empty text with -3. The filled box of the other format is not used in
        // its place.
        QTest::newRow("hex empty") << hexF << ascFirst << ""
                                   << "AB" << QByteArray() << QStringList();
        QTest::newRow("ascii empty") << ascF << ascFirst << "41"
                                     << "" << QByteArray() << QStringList();
    }
    void odesliComposesBytes()
    {
        QFETCH(SendFormat, format);
        QFETCH(JoinOrder, order);
        QFETCH(QString, textHex);
        QFETCH(QString, textAsc);
        QFETCH(QByteArray, written);
        QFETCH(QStringList, messages);
        SendingFixture f;
        f.composer.setFormat(format);
        f.composer.setOrder(order);
        f.composer.setTextHex(textHex);
        f.composer.setTextAsc(textAsc);
        f.composer.OdesliExecute();
        // Joined parts must arrive as one write, so the list holds a single entry and not one for
        // each part.
        QCOMPARE(f.device.writes, written.isEmpty() ? QByteArrayList() : QByteArrayList{written});
        QCOMPARE(askedTexts(f.dialogs), messages);
        if (!messages.isEmpty())
            QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
    }

    // A short write is a failure for OdesliExecute: it shows the message, captures nothing and
    // switches periodic sending off.
    void shortWriteIsReportedAndNothingAppended()
    {
        SendingFixture f;
        f.device.writeLimit = 1;
        f.composer.setTextHex("0102");
        f.composer.setPeriodic(true);
        f.composer.OdesliExecute();
        QCOMPARE(askedTexts(f.dialogs), QStringList{kShortWrite});
        QVERIFY(f.blocks().isEmpty());
        QVERIFY(!f.composer.periodic());
    }

    // A far side that does not read: the write goes on while the program runs.
    void aWaitingWriteEndsLater_data()
    {
        // The word chooses how the pending write ends: all bytes out, one byte out, or the port
        // closed under it.
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("all went out") << "all" << 2 << QStringList();
        // Both this row and the next end with -2, but only a write that ran short on an open port
        // gives a message.
        QTest::newRow("time ran out") << "short" << -2 << QStringList{kShortWrite};
        // The port's own close or hang-up is what the user sees.
        QTest::newRow("port closed") << "close" << -2 << QStringList();
    }
    void aWaitingWriteEndsLater()
    {
        QFETCH(QString, end);
        QFETCH(int, result);
        QFETCH(QStringList, messages);
        SendingFixture f;
        // The feed joins the device to the pipeline, so that bytes arriving during the write can
        // be captured.
        CaptureFeed feed(f.device, f.pipeline, 0);
        f.device.writesWait = true;
        QSignalSpy finished(&f.composer, &SendComposer::sendFinished);
        f.composer.setTextHex("0102");
        f.composer.OdesliExecute();
        // OdesliExecute returns while the write is still open. At this point nothing is known
        // about its result, so no block and no message may exist yet.
        QVERIFY(f.composer.writing());
        QVERIFY(f.blocks().isEmpty());
        QVERIFY(f.dialogs.asked.isEmpty());
        // Received bytes are captured meanwhile.
        f.device.feed("R");
        // Calling the timeout by hand completes the received block without waiting for a real
        // timer.
        f.pipeline.RCVTimeOutTimer();
        QCOMPARE(f.blocks(), (QList<CapturedBlock>{{'R', "R"}}));

        // With -1 the write ends complete, with 1 it ends after one of the two bytes.
        if (end == "close")
            f.device.close();
        else
            f.device.finishWrite(end == "all" ? -1 : 1);
        QVERIFY(!f.composer.writing());
        // Exactly one signal may come for a write, also when closing the port ends it, and its
        // first argument is the same code that SendBytes uses.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
        // The received block stands first although it arrived after the send was started, because
        // the sent block is added only when its write has ended.
        QList<CapturedBlock> expected{{'R', "R"}};
        if (result > 0)
            expected.append({'S', hex("0102")});
        QCOMPARE(f.blocks(), expected);
        QCOMPARE(askedTexts(f.dialogs), messages);
    }

    // A second send during an open write gives -8. Callers that serve the user add the busy
    // message; SendBytes called directly leaves that to its caller. The 0 in two rows is not
    // compared, since those calls give no result to check.
    void aSendWhileWritingIsRefused_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("send button") << "Odesli" << 0 << QStringList{kBusy};
        QTest::newRow("protocol window") << "request" << -8 << QStringList{kBusy};
        QTest::newRow("waiting dialog's send") << "held" << 0 << QStringList{kBusy};
        QTest::newRow("SendBytes itself") << "SendBytes" << -8 << QStringList();
    }
    void aSendWhileWritingIsRefused()
    {
        QFETCH(QString, caller);
        QFETCH(int, result);
        QFETCH(QStringList, messages);
        SendingFixture f;
        f.device.writesWait = true;
        // A write that has been started but not ended is reported by its own code, not by a byte
        // count.
        QCOMPARE(f.composer.SendBytes("01", false, true), int(SendWriting));
        f.composer.setTextHex("02");
        if (caller == "Odesli") {
            f.composer.OdesliExecute();
        } else if (caller == "request") {
            QCOMPARE(f.composer.SendOnRequest("02", false, true), result);
        } else if (caller == "held") {
            // The held block is released while the first write is still open, so this path must
            // meet the same refusal as the send button.
            f.waiting.hold("02", {}, true);
            f.waiting.Butt_IgnorovatAVyslatClick();
        } else {
            // The force flag overrides a hold by the lines, but not a write that is in progress.
            QCOMPARE(f.composer.SendBytes("02", true, true), result);
        }
        QCOMPARE(askedTexts(f.dialogs), messages);
        // Being busy is a warning, whereas bad hex text is shown as an error.
        if (!messages.isEmpty())
            QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Warning);
        f.device.finishWrite();
        // A refused send is dropped and not queued: after the first write ends, 02 has still not
        // been written.
        QCOMPARE(f.device.writes, QByteArrayList{hex("01")});
        QCOMPARE(f.blocks(), (QList<CapturedBlock>{{'S', hex("01")}}));
        // Once the write has ended, sending works again.
        QCOMPARE(f.composer.SendBytes("03", false, true), int(SendWriting));
    }

    // A tick that meets an open write is skipped silently. It is not treated as a failure, so
    // periodic sending stays on and there is no busy message.
    void periodicTicksWaitForTheWrite()
    {
        SendingFixture f;
        f.device.writesWait = true;
        f.composer.setTextHex("7E");
        f.composer.setPeriod(5);
        f.composer.setPeriodic(true);
        QTRY_VERIFY(f.composer.writing());
        // With a period of 5 ms, about ten ticks fall into these 50 ms. The wait runs the event
        // loop, without which the timer could not fire.
        QTest::qWait(50); // ticks that fall into the write
        QVERIFY(f.dialogs.asked.isEmpty());
        QVERIFY(f.composer.periodic());
        f.device.finishWrite();
        // No new call is made here; the next tick after the end of the write starts the second
        // one.
        QTRY_VERIFY(f.composer.writing());
        f.device.finishWrite();
        // Exactly two writes show that the skipped ticks were not made up for later.
        QCOMPARE(f.device.writes, (QByteArrayList{hex("7E"), hex("7E")}));
        QVERIFY(f.composer.periodic());
        f.composer.setPeriodic(false);
    }

    // OdesliExecute gives up before it tries anything when the port is closed or the pipeline is
    // paused. SendBytes would answer a closed port with -1, but here it must not count as a
    // failure.
    void nothingIsAttemptedWhenClosedOrPaused_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("paused");
        QTest::newRow("closed") << true << false;
        QTest::newRow("paused") << false << true;
    }
    void nothingIsAttemptedWhenClosedOrPaused()
    {
        QFETCH(bool, closed);
        QFETCH(bool, paused);
        SendingFixture f;
        if (closed)
            f.device.close();
        f.pipeline.setPaused(paused);
        f.composer.setTextHex("01");
        f.composer.setPeriodic(true);
        f.composer.OdesliExecute();
        QVERIFY(f.device.writes.isEmpty());
        QVERIFY(f.dialogs.asked.isEmpty());
        QVERIFY(f.composer.periodic()); // no attempt, so periodic sending goes on
    }

    // With the hex format the content of the file is decoded as digits, with ASCII its bytes go
    // out unchanged. An empty file gives the bad hex message in both formats, unlike an empty text
    // box, which stays silent.
    void fileSource_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<SendFormat>("format");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("hex digits as hex") << QByteArray("0102") << SendFormat::Hex << hex("0102");
        QTest::newRow("hex digits as ascii")
            << QByteArray("0102") << SendFormat::Ascii << QByteArray("0102");
        // The content is not trimmed, so a line break at the end is enough to make the hex text
        // invalid.
        QTest::newRow("line break in hex")
            << QByteArray("0102\r\n") << SendFormat::Hex << QByteArray();
        // The length must be given, because the first byte is zero and would otherwise end the
        // string at once.
        QTest::newRow("binary as ascii")
            << QByteArray("\x00\xFF\r\n", 4) << SendFormat::Ascii << QByteArray("\x00\xFF\r\n", 4);
        QTest::newRow("empty as hex") << QByteArray() << SendFormat::Hex << QByteArray();
        QTest::newRow("empty as ascii") << QByteArray() << SendFormat::Ascii << QByteArray();
    }
    void fileSource()
    {
        QFETCH(QByteArray, content);
        QFETCH(SendFormat, format);
        QFETCH(QByteArray, written);
        SendingFixture f;
        f.dir.writeFile("send.bin", content);
        // Without write permission the test also shows that sending needs no more than read access
        // to the file.
        QFile::setPermissions(f.dir.file("send.bin"), QFile::ReadOwner | QFile::ReadGroup);
        f.composer.setSource(SendSource::File);
        f.composer.setFormat(format);
        f.composer.setFile(f.dir.file("send.bin"));
        f.composer.setTextHex("EE"); // not used with a file
        f.composer.OdesliExecute();
        QCOMPARE(f.device.writes, written.isEmpty() ? QByteArrayList() : QByteArrayList{written});
        QCOMPARE(askedTexts(f.dialogs), written.isEmpty() ? QStringList{kBadHex} : QStringList());
        // The file must be the same after the send as before it.
        QCOMPARE(f.dir.readFile("send.bin"), content);
    }

    // None of these names gives a file that can be read, and OdesliExecute then returns without a
    // message or an exception.
    void missingFileSendsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no name") << QString();
        QTest::newRow("missing") << "missing.bin";
        QTest::newRow("folder") << ".";
    }
    void missingFileSendsNothing()
    {
        QFETCH(QString, name);
        SendingFixture f;
        f.composer.setSource(SendSource::File);
        // An empty name is handed over as it is, so that the composer really gets no name and not
        // a path made from the folder.
        f.composer.setFile(name.isEmpty() ? name : f.dir.file(name));
        f.composer.setPeriodic(true);
        f.composer.OdesliExecute();
        QVERIFY(f.device.writes.isEmpty());
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    // A file that exists but cannot be read is different from a missing one: the error leaves
    // OdesliExecute as an IoError, and periodic sending must be off by then, or each later tick
    // could raise it again.
    void unreadableFileRaisesAndSendsNothing()
    {
        SendingFixture f;
        f.composer.setSource(SendSource::File);
        // On Linux this file opens, but reading from its start fails because no memory is mapped
        // at address zero.
        f.composer.setFile("/proc/self/mem"); // exists, but reading it fails
        f.composer.setPeriodic(true);
        QVERIFY_THROWS_EXCEPTION(IoError, f.composer.OdesliExecute());
        QVERIFY(f.device.writes.isEmpty());
        QVERIFY(!f.composer.periodic());
    }

    // A block held back by a line is not a failure, so periodic sending goes on and later ticks
    // can try again. Bad hex text would fail on each tick and ends it.
    void periodicSendingStopsOnFailureOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("stillOn");
        QTest::newRow("sent") << "01" << false << true;
        QTest::newRow("held") << "01" << true << true;
        QTest::newRow("bad hex") << "0" << false << false;
    }
    void periodicSendingStopsOnFailureOnly()
    {
        QFETCH(QString, text);
        QFETCH(bool, blocked);
        QFETCH(bool, stillOn);
        SendingFixture f;
        f.restrictions.blockWhenActive[LineDsr] = blocked;
        f.device.setInputLines({.dsr = true});
        f.composer.setTextHex(text);
        f.composer.setPeriodic(true);
        // The send button is disabled for as long as periodic sending is on.
        QVERIFY(!f.composer.enabling().sendButton);
        f.composer.OdesliExecute(); // one tick
        QCOMPARE(f.composer.periodic(), stillOn);
        // The flag, the timer and the button must change together; a timer left running after a
        // failure would keep sending.
        QCOMPARE(f.composer.TimerWriteToPort().isActive(), stillOn);
        QCOMPARE(f.composer.enabling().sendButton, !stillOn);
    }

    void periodicTimerSendsEachPeriod()
    {
        SendingFixture f;
        f.composer.setTextHex("7E");
        f.composer.setPeriod(10);
        f.composer.setPeriodic(true);
        QVERIFY(f.device.writes.isEmpty()); // the first send comes one period later
        // The macro runs the event loop until the condition holds. Three or more writes are
        // accepted, since the exact number of ticks depends on timing.
        QTRY_VERIFY(f.device.writes.size() >= 3);
        f.composer.setPeriodic(false);
        QVERIFY(!f.composer.TimerWriteToPort().isActive());
        QVERIFY(f.composer.enabling().sendButton);
    }

    // A QTimer with interval 0 would fire on every pass of the event loop, so a period of 0 leaves
    // the timer stopped. Periodic mode itself is still on, which is why the send button stays
    // disabled.
    void zeroPeriodNeverFires()
    {
        SendingFixture f;
        f.composer.setTextHex("7E");
        f.composer.setPeriod(0);
        f.composer.setPeriodic(true);
        QVERIFY(!f.composer.TimerWriteToPort().isActive());
        QVERIFY(!f.composer.enabling().sendButton);
        f.composer.setPeriod(20); // a period given later starts it
        QVERIFY(f.composer.TimerWriteToPort().isActive());
        QCOMPARE(f.composer.TimerWriteToPort().interval(), 20);
    }

    // The joined format has no meaning for a single file, so choosing the file as source turns it
    // into ASCII. Other combinations keep their format.
    void enablingFollowsFormatAndSource_data()
    {
        QTest::addColumn<SendFormat>("format");
        QTest::addColumn<SendSource>("source");
        QTest::addColumn<SendFormat>("resulting");
        QTest::addColumn<ComposerEnabling>("enabling");
        using F = SendFormat;
        using S = SendSource;
        // Rows with five values leave the sixth member at its default. It is given as true only in
        // the two rows where ASCII text is part of the send.
        QTest::newRow("hex text") << F::Hex << S::Text << F::Hex
                                  << ComposerEnabling{false, true, false, true, true};
        QTest::newRow("ascii text") << F::Ascii << S::Text << F::Ascii
                                    << ComposerEnabling{true, false, false, true, true, true};
        QTest::newRow("both text") << F::AsciiAndHex << S::Text << F::AsciiAndHex
                                   << ComposerEnabling{true, true, false, true, true, true};
        QTest::newRow("hex file") << F::Hex << S::File << F::Hex
                                  << ComposerEnabling{false, false, true, false, true};
        QTest::newRow("both file") << F::AsciiAndHex << S::File << F::Ascii
                                   << ComposerEnabling{false, false, true, false, true};
    }
    void enablingFollowsFormatAndSource()
    {
        QFETCH(SendFormat, format);
        QFETCH(SendSource, source);
        QFETCH(SendFormat, resulting);
        QFETCH(ComposerEnabling, enabling);
        SendingFixture f;
        // The format is set first, so that the change of source is what has to correct it.
        f.composer.setFormat(format);
        f.composer.setSource(source);
        QCOMPARE(f.composer.format(), resulting);
        QCOMPARE(f.composer.enabling(), enabling);
        const IniFile& ini = App::ProgramSettings();
        // The format is stored as three flags of which exactly one is set. For the last row
        // RB_Ascii must be true, because the corrected format is stored and not the requested one.
        QCOMPARE(ini.readBool("RadioButtons", "RB_Ascii", false), resulting == SendFormat::Ascii);
        QCOMPARE(ini.readBool("RadioButtons", "RB_AsciiAndHEX", false),
                 resulting == SendFormat::AsciiAndHex);
        QCOMPARE(ini.readBool("RadioButtons", "RB_Hex", false), resulting == SendFormat::Hex);
    }

    // Missing or unusable values fall back to hex format, ASCII first and a period of 1000.
    void startReadsStoredSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<SendFormat>("format");
        QTest::addColumn<JoinOrder>("order");
        QTest::addColumn<int>("period");
        QTest::newRow("no file") << QByteArray() << SendFormat::Hex << JoinOrder::AsciiFirst
                                 << 1000;
        QTest::newRow("ascii") << QByteArray(
                                      "[RadioButtons]\nRB_Ascii=1\nRB_AsciiAndHEX=0\nRB_Hex=0\n"
                                      "[Values]\nCB_HexAndAsc=1\nSendPeriod=250\n")
                               << SendFormat::Ascii << JoinOrder::HexFirst << 250;
        // Section and key names are matched without regard to case, and a stored period of 0 is
        // accepted as valid.
        QTest::newRow("both")
            << QByteArray("[RADIOBUTTONS]\nrb_asciiandhex=1\nRB_Hex=0\n[Values]\nSendPeriod=0\n")
            << SendFormat::AsciiAndHex << JoinOrder::AsciiFirst << 0;
        // When several format flags are set, hex wins over the other two.
        QTest::newRow("all set, last wins")
            << QByteArray("[RadioButtons]\nRB_Ascii=1\nRB_AsciiAndHEX=1\nRB_Hex=1\n")
            << SendFormat::Hex << JoinOrder::AsciiFirst << 1000;
        // Values outside the range are replaced by the default, not cut to the nearest limit:
        // 70000 becomes 1000.
        QTest::newRow("out of range") << QByteArray("[Values]\nCB_HexAndAsc=7\nSendPeriod=70000\n")
                                      << SendFormat::Hex << JoinOrder::AsciiFirst << 1000;
        // The broken section line must not stop the reading, and a negative period is refused like
        // one that is too large.
        QTest::newRow("garbage") << QByteArray(
                                        "\x01[Values\nCB_HexAndAsc=x\n[Values]\nSendPeriod=-5\n")
                                 << SendFormat::Hex << JoinOrder::AsciiFirst << 1000;
    }
    void startReadsStoredSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(SendFormat, format);
        QFETCH(JoinOrder, order);
        QFETCH(int, period);
        SendingFixture f;
        f.dir.writeFile("SerScope.INI", ini);
        // The file was written behind the back of the settings object, so it has to be read again
        // before LoadSettings asks for values.
        App::ProgramSettings().reload();
        // The source and the file name are not kept between runs: loading must clear this name and
        // select the text source.
        f.composer.setFile("left over");
        f.composer.LoadSettings(f.dir.path());
        QCOMPARE(f.composer.format(), format);
        QCOMPARE(f.composer.order(), order);
        QCOMPARE(f.composer.period(), period);
        QCOMPARE(f.composer.source(), SendSource::Text);
        QVERIFY(f.composer.file().isEmpty());
        // The period in use is also written back, so a refused 70000 stands as 1000 in the
        // settings afterwards.
        QCOMPARE(App::ProgramSettings().readInteger("Values", "SendPeriod", -1), period);
    }

    void orderAndPeriodAreStored()
    {
        SendingFixture f;
        f.composer.setOrder(JoinOrder::HexFirst);
        f.composer.setPeriod(500);
        // A second object reads the file from disk, which proves that the setters store at once
        // and not only at the end of the program.
        IniFile again(f.dir.file("SerScope.INI"));
        QCOMPARE(again.readInteger("Values", "CB_HexAndAsc", -1), 1);
        QCOMPARE(again.readInteger("Values", "SendPeriod", -1), 500);
    }

    // An empty line between two others is kept as an empty item, but the line end after the last
    // item does not add one.
    void historyFilesFillTheLists()
    {
        SendingFixture f;
        f.dir.writeFile("TextAsc.DAT", "P\xF8\xEDli\x9A\r\nA\r\n\r\nB\r\n"); // Windows-1250
        // A plain line feed is accepted as a line end, and the last line counts even without one.
        f.dir.writeFile("TextHex.DAT", "0102\n0A0B");
        f.composer.LoadSettings(f.dir.path());
        QCOMPARE(f.composer.historyAsc(), (QStringList{"Příliš", "A", "", "B"}));
        QCOMPARE(f.composer.historyHex(), (QStringList{"0102", "0A0B"}));

        // Missing history files are normal and give empty lists.
        SendingFixture none;
        none.composer.LoadSettings(none.dir.path());
        QVERIFY(none.composer.historyAsc().isEmpty());
        QVERIFY(none.composer.historyHex().isEmpty());
    }

    // A hostile or huge history file is read in bounded time and memory.
    void historyIsBoundedToWhatTheBoxKeeps_data()
    {
        // A count of -1 means that only the limits are checked, because the number of lines in the
        // content is not worked out.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("lastLength");
        QByteArray manyLines;
        // The last kept item must have three digits, so reading stops at the limit of items before
        // it gets to the numbers from 1000 up.
        for (int i = 0; i < 1500; ++i)
            manyLines += QByteArray::number(i) + "\r\n";
        // 1998 characters and two bytes of line end make 2000 bytes for each line, so the number
        // that fits is HistoryBytes divided by 2000, rounded down.
        const QByteArray line2000 = QByteArray(1998, 'A') + "\r\n";
        const int fitting = int(SendComposer::HistoryBytes / line2000.size());
        QByteArray random(4 << 20, '\0');
        // A fixed formula gives the same bytes in each run, so a failure can be repeated.
        for (qsizetype i = 0; i < random.size(); ++i)
            random[i] = char((i * 2654435761u) >> 13);
        QTest::newRow("many lines") << manyLines << SendComposer::HistoryItems << 3;
        QTest::newRow("more bytes") << line2000.repeated(fitting + 10) << fitting << 1998;
        // A line whose end lies beyond the limit is dropped as a whole; no cut piece of it becomes
        // an item.
        QTest::newRow("one line without end") << QByteArray(2 << 20, 'B') << 0 << 0;
        QTest::newRow("random bytes") << random << -1 << -1;
        // Both items of 40000 characters must survive in full, so the limit applies to the whole
        // file and not to a short line buffer.
        QTest::newRow("long item kept whole")
            << QByteArray(40000, '1') + "\n" + QByteArray(40000, '2') << 2 << 40000;
    }
    void historyIsBoundedToWhatTheBoxKeeps()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, items);
        QFETCH(int, lastLength);
        SendingFixture f;
        f.dir.writeFile("TextAsc.DAT", content);
        f.composer.LoadSettings(f.dir.path());
        const QStringList& history = f.composer.historyAsc();
        QVERIFY(history.size() <= SendComposer::HistoryItems);
        QVERIFY(history.join(QString()).size() <= SendComposer::HistoryBytes);
        if (items >= 0)
            QCOMPARE(history.size(), items);
        // Rows with 0 or -1 are left out, since last() and first() need a list that is not empty.
        if (lastLength > 0) {
            QCOMPARE(history.last().size(), lastLength);
            // The expected first item is built from the raw content: up to the first line feed,
            // converted to text, without the carriage return. It proves that the start of the file
            // is kept and not its end.
            QCOMPARE(history.first(),
                     Conv::BytesToText(content.left(content.indexOf('\n'))).remove(u'\r'));
        }
    }

    // Only the ASCII format decodes the frame into characters. Hex and the joined format put the
    // digits into the hex box, and the other box keeps its old text.
    void protocolFrameFillsTheBoxOfTheFormat_data()
    {
        QTest::addColumn<SendFormat>("format");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("textHex");
        QTest::addColumn<QString>("textAsc");
        // The bytes 3A, 41 and 8A are a colon, A and Š in Windows-1250.
        QTest::newRow("ascii") << SendFormat::Ascii << "3A418A"
                               << "old"
                               << ":AŠ";
        QTest::newRow("hex") << SendFormat::Hex << "3A418A"
                             << "3A418A"
                             << "old";
        QTest::newRow("both") << SendFormat::AsciiAndHex << "3A418A"
                              << "3A418A"
                              << "old";
        // A frame whose hex text is not valid goes into TextHex as it is.
        QTest::newRow("hex, not valid hex") << SendFormat::Hex << "3A4"
                                            << "3A4"
                                            << "old";
        QTest::newRow("both, not valid hex") << SendFormat::AsciiAndHex << "3A41G0"
                                             << "3A41G0"
                                             << "old";
        // Text that cannot be decoded leaves the ASCII box empty instead of keeping the old
        // content.
        QTest::newRow("ascii, not valid hex") << SendFormat::Ascii << "3A4"
                                              << "old"
                                              << "";
    }
    void protocolFrameFillsTheBoxOfTheFormat()
    {
        QFETCH(SendFormat, format);
        QFETCH(QString, frame);
        QFETCH(QString, textHex);
        QFETCH(QString, textAsc);
        SendingFixture f;
        f.composer.setFormat(format);
        f.composer.setTextHex("old");
        f.composer.setTextAsc("old");
        // The spy is created after the boxes are filled, so it counts only the signal of
        // fillFromProtocol, which must come once even though the old text is replaced.
        QSignalSpy changed(&f.composer, &SendComposer::changed);
        f.composer.fillFromProtocol(frame);
        QCOMPARE(f.composer.textHex(), textHex);
        QCOMPARE(f.composer.textAsc(), textAsc);
        QCOMPARE(changed.size(), 1);
    }

    // The line end belongs to the ASCII part and not to the whole block. In the joined format with
    // ASCII first it therefore stands before the hex byte.
    void aLineEndIsAddedToTheAsciiText_data()
    {
        QTest::addColumn<SendFormat>("format");
        QTest::addColumn<JoinOrder>("order");
        QTest::addColumn<int>("lineEnd");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QByteArray>("sent");
        using F = SendFormat;
        const int cr = int(LineEnd::Cr);
        const int lf = int(LineEnd::Lf);
        const int crlf = int(LineEnd::CrLf);
        const JoinOrder ascii = JoinOrder::AsciiFirst;
        QTest::newRow("off") << F::Ascii << ascii << crlf << false << QByteArray("AT");
        QTest::newRow("CR") << F::Ascii << ascii << cr << true << QByteArray("AT\r");
        QTest::newRow("LF") << F::Ascii << ascii << lf << true << QByteArray("AT\n");
        QTest::newRow("CR LF") << F::Ascii << ascii << crlf << true << QByteArray("AT\r\n");
        QTest::newRow("after the ASCII part")
            << F::AsciiAndHex << ascii << crlf << true << QByteArray("AT\r\n\x01");
        // The literal is split because a hex escape takes all hex digits that follow; written in
        // one piece, the A of AT would become part of the escape.
        QTest::newRow("HEX first") << F::AsciiAndHex << JoinOrder::HexFirst << lf << true
                                   << QByteArray("\x01"
                                                 "AT\n");
        QTest::newRow("HEX alone has none")
            << F::Hex << ascii << crlf << true << QByteArray("\x01");
    }
    void aLineEndIsAddedToTheAsciiText()
    {
        QFETCH(SendFormat, format);
        QFETCH(JoinOrder, order);
        QFETCH(int, lineEnd);
        QFETCH(bool, add);
        QFETCH(QByteArray, sent);
        SessionFixture<FakeSerialDevice> f;
        // The kind of line end comes from the terminal settings of the session, while the composer
        // only holds whether to add it. The test therefore needs a whole session and sets the
        // value before the port is opened.
        f.edit([&](CommSettings& v) { v.terminal.enter = LineEnd(lineEnd); });
        QVERIFY(f.control.OpenPort());
        SendComposer& composer = f.session.composer();
        composer.setFormat(format);
        composer.setOrder(order);
        composer.setTextAsc("AT");
        composer.setTextHex("01");
        composer.setAppendLineEnd(add);
        composer.OdesliExecute();
        QCOMPARE(f.device.writes, QByteArrayList{sent});
        // The default is the opposite of the expected value, so a key that was never written fails
        // the check.
        QCOMPARE(App::ProgramSettings().readBool("CheckButtons", "CB_KonecRadku", !add), add);

        // Kept for the next start.
        SendingFixture next;
        next.composer.LoadSettings(next.dir.path());
        QCOMPARE(next.composer.appendLineEnd(), false); // a new program folder
        // The flag is written straight to the settings, so the second load shows that it is read
        // from there and not left over from a setter.
        App::ProgramSettings().writeBool("CheckButtons", "CB_KonecRadku", true);
        next.composer.LoadSettings(next.dir.path());
        QVERIFY(next.composer.appendLineEnd());
    }

    // Separators and 0x prefixes are removed only if nothing but hex digits is left; otherwise the
    // pasted text comes back unchanged. The case of the digits is kept.
    void pastedHexLosesItsSeparators_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("hex");
        QTest::newRow("blanks") << "01 03 00 00 00 0A"
                                << "01030000000A";
        QTest::newRow("0x and commas") << "0x01, 0x03"
                                       << "0103";
        QTest::newRow("0X without blanks") << "0X01,0X03,0xff"
                                           << "0103ff";
        QTest::newRow("colons") << "01:03:ab"
                                << "0103ab";
        QTest::newRow("dashes and semicolons") << "01-03;0A"
                                               << "01030A";
        QTest::newRow("tabs and line ends") << "01\t03\r\n0A\n"
                                            << "01030A";
        QTest::newRow("already plain") << "0103"
                                       << "0103";
        // The prefix is taken off the second part, then the two single zeros join across the blank
        // to one byte.
        QTest::newRow("a lone zero byte") << "0 0x0"
                                          << "00";
        // The comma and the blank stay too, because the text is returned as it was and not half
        // cleaned.
        QTest::newRow("not hex stays") << "hello, world"
                                       << "hello, world";
        QTest::newRow("a stray x stays") << "01 x3"
                                         << "01 x3";
        QTest::newRow("empty") << ""
                               << "";
    }
    void pastedHexLosesItsSeparators()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, hex);
        QCOMPARE(PastedHexText(pasted), hex);
    }
};

// Runs the tests with a QCoreApplication, which gives timers and queued signals an event loop but
// needs no display.
QTEST_GUILESS_MAIN(TestSendComposer)
#include "tst_sendcomposer.moc"
