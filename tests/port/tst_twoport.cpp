/*
 * Runs the port control with two ports at once and checks what is stored, what is passed on and
 * how both ports close. Far ends on pseudo-terminals write bytes, the event loop carries them
 * through the devices into the store, and the tests compare the stored blocks: 'R' marks bytes
 * that came in on the first port, 'S' those from the second. The second device and its port name
 * must be set before OpenPort. Refused writes are played with fake devices instead, because there
 * the number of bytes taken can be set.
 */
#include "port/PortFixture.h"
#include "port/device/PortDevice.h"

#include "support/PtyPair.h"

// Qt
#include <QElapsedTimer>
#include <QtTest>
// std
#include <thread>

namespace {

// Two far ends on pseudo-terminals: the first port and the second port of the program.
struct TwoPorts
{
    // The order of members matters: port is initialised from far1.path(), so far1 comes first, and
    // second, whose address the control is given, is destroyed only after port.
    PtyPair far1;
    PtyPair far2;
    PortDevice second;
    PortFixture<PortDevice> port{far1.path()};

    // An empty port2 selects far2, so this constructor cannot set up a missing second port; a test
    // that wants one calls setSecondPort again.
    explicit TwoPorts(bool forward, const QString& port2 = {})
    {
        port.control.setSecondDevice(&second);
        port.control.setSecondPort(port2.isEmpty() ? far2.path() : port2, forward);
    }
    [[nodiscard]] bool bothClosed() const { return !port.device.isOpen() && !second.isOpen(); }
};

// The time stamps of the stored blocks, in store order.
QList<QTime> blockStamps(const CaptureStore& store)
{
    QList<QTime> stamps;
    for (qint64 r = 0; r < store.rowCount(); ++r) {
        // Rows with an empty first field add no stamp. In the others the first two characters are
        // cut off before parsing, which leaves for example 08:00:00.060.
        const QString head = store.read(r).fields().value(0);
        if (!head.isEmpty())
            stamps.append(QTime::fromString(head.mid(2), QStringLiteral("hh:mm:ss.zzz")));
    }
    return stamps;
}

// One device's part of a conversation: after delayMs, chunks gapMs apart.
struct Burst
{
    int delayMs;
    QList<QByteArray> chunks;
    int gapMs;
};

// Sleeps, so it belongs on a thread of its own while the test's thread runs the event loop. The
// gap also follows the last chunk: two chunks 120 ms apart without delay go out at 0 and 120 ms,
// and the call returns at about 240 ms.
void play(const PtyPair& pty, const Burst& burst)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(burst.delayMs));
    for (const QByteArray& chunk : burst.chunks) {
        pty.write(chunk);
        std::this_thread::sleep_for(std::chrono::milliseconds(burst.gapMs));
    }
}

// What the program wrote to the far end, read while the program's event loop runs.
QByteArray collect(const PtyPair& pty, qsizetype count)
{
    QByteArray out;
    QDeadlineTimer deadline(3000);
    // Asks only for the bytes still missing, so surplus bytes stay behind for stray() to find.
    // After 3 seconds the short result is returned and the caller's comparison shows what did
    // arrive.
    while (out.size() < count && !deadline.hasExpired()) {
        QTest::qWait(5);
        out += pty.read(count - out.size(), 1);
    }
    return out;
}

// What reaches the far end within a while; nothing is expected.
QByteArray stray(const PtyPair& pty)
{
    // The event loop has to run during the wait, otherwise a wrongly forwarded byte would still be
    // inside the program. One byte is enough to fail the caller's comparison.
    QTest::qWait(100);
    return pty.read(1, 1);
}

QByteArray allBytes()
{
    QByteArray bytes;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

} // namespace

// Lets Burst travel through addColumn and QFETCH. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Burst)

class TestTwoPort : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the test functions of the whole class, including the one
        // that uses fake devices.
        if (!PtyPair().isValid())
            QSKIP("No pseudo-terminals on this system");
    }

    void blocksOfBothPortsInFirstByteOrder_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<Burst>("first");
        QTest::addColumn<Burst>("second");
        QTest::addColumn<QList<StoredBlock>>("blocks");
        // Follows from the delays: in the first row REQ- goes out at 0 ms and ANS at 60 ms, so 60
        // is expected.
        QTest::addColumn<int>("firstApartMs"); // between the first two blocks' first bytes
        // The answer begins while the request still arrives: the line turned, and the rest of
        // the request is a block of its own.
        QTest::newRow("answer overlaps the request")
            << 300 << Burst{0, {"REQ-", "UEST"}, 120} << Burst{60, {"ANS"}, 0}
            << QList<StoredBlock>{{'R', "REQ-"}, {'S', "ANS"}, {'R', "UEST"}} << 60;
        // The 300 ms timeout is longer than the 120 ms between "ear" and "ly", so it is the other
        // port's "late" at 60 ms that splits them, not silence.
        QTest::newRow("second port first")
            << 300 << Burst{60, {"late"}, 0} << Burst{0, {"ear", "ly"}, 120}
            << QList<StoredBlock>{{'S', "ear"}, {'R', "late"}, {'S', "ly"}} << 60;
        // Here silence ends the blocks: the bytes come at 0, 200 and 400 ms, each pause well over
        // the 50 ms timeout.
        QTest::newRow("turns apart")
            << 50 << Burst{0, {"a", "b"}, 400} << Burst{200, {"c"}, 0}
            << QList<StoredBlock>{{'R', "a"}, {'S', "c"}, {'R', "b"}} << 200;
    }
    void blocksOfBothPortsInFirstByteOrder()
    {
        QFETCH(int, timeoutMs);
        QFETCH(Burst, first);
        QFETCH(Burst, second);
        QFETCH(QList<StoredBlock>, blocks);
        QFETCH(int, firstApartMs);
        TwoPorts f(false);
        QElapsedTimer clock;
        clock.start();
        // Time counted from a fixed 08:00 cannot pass midnight during the test, which would make a
        // later stamp look earlier. A block that begins 60 ms after the start is stamped
        // 08:00:00.060.
        f.port.pipeline.setClock([&clock] { return QTime(8, 0).addMSecs(int(clock.elapsed())); });
        f.port.pipeline.setReceiveTimeout(timeoutMs);
        QVERIFY(f.port.control.OpenPort());
        QVERIFY(f.second.isOpen());
        QCOMPARE(f.port.control.statusText(),
                 "Port: " + f.far1.path() + " + " + f.far2.path() +
                     "; Rychlost: 9600; DataBitů: 8; StopBitů: 1; Parita: None; Flow: None; "
                     "Timeout: " +
                     QString::number(timeoutMs));

        // No checking macro may stand between here and the joins: a failed one returns from the
        // function, and destroying a thread that is still joinable terminates the program.
        std::thread one([&] { play(f.far1, first); });
        std::thread two([&] { play(f.far2, second); });
        // The players are joined whatever was stored.
        (void)QTest::qWaitFor([&] { return storedBlocks(f.port.store) == blocks; }, 3000);
        one.join();
        two.join();
        QCOMPARE(storedBlocks(f.port.store), blocks);
        // Each block carries its first byte's time: later blocks never have earlier stamps,
        // and blocks that overlap are stamped as far apart as their first bytes came (stamps
        // taken when they were stored would lie together).
        const QList<QTime> stamps = blockStamps(f.port.store);
        // Also guards the access to stamps[0] and stamps[1] below.
        QCOMPARE(stamps.size(), blocks.size());
        for (int i = 1; i < stamps.size(); ++i)
            QVERIFY(stamps[i - 1] <= stamps[i]);
        const int apart = stamps[0].msecsTo(stamps[1]);
        // Leaves room for scheduling delays: with 60 expected, 21 to 99 ms pass.
        QVERIFY2(std::abs(apart - firstApartMs) < 40, qPrintable(QString::number(apart)));
        QVERIFY(f.port.dialogs.asked.isEmpty());
    }

    void forwardingPassesEveryByteOnceStored_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("text") << QByteArray("PING\r") << QByteArray("PONG\r\n");
        // The length 3 is needed because the literal begins with a zero byte and would otherwise
        // count as empty. 0x11 and 0x13 are XON and XOFF, which a terminal with software flow
        // control would swallow.
        QTest::newRow("every byte value")
            << allBytes() << QByteArray(allBytes()).append("\0\x11\x13", 3);
    }
    void forwardingPassesEveryByteOnceStored()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        TwoPorts f(true);
        QVERIFY(f.port.control.OpenPort());
        QVERIFY(f.port.control.twoPortOpen());
        QVERIFY(!f.port.control.sendingBlockedHint().isEmpty());

        QVERIFY(f.far1.write(request));
        QCOMPARE(collect(f.far2, request.size()), request);
        // Waiting until the request is stored before answering keeps the two from overlapping, so
        // the order of the blocks is certain.
        QTRY_COMPARE(storedBlocks(f.port.store), (QList<StoredBlock>{{'R', request}}));
        QVERIFY(f.far2.write(answer));
        QCOMPARE(collect(f.far1, answer.size()), answer);
        QTRY_COMPARE(storedBlocks(f.port.store),
                     (QList<StoredBlock>{{'R', request}, {'S', answer}}));
        // Nothing more reaches either side: no echo, no second copy.
        QCOMPARE(stray(f.far1), QByteArray());
        QCOMPARE(stray(f.far2), QByteArray());
        QCOMPARE(storedBlocks(f.port.store).size(), 2);
    }

    void listeningForwardsNothing()
    {
        TwoPorts f(false);
        QVERIFY(f.port.control.OpenPort());
        QVERIFY(f.far1.write("data"));
        QTRY_COMPARE(storedBlocks(f.port.store), (QList<StoredBlock>{{'R', "data"}}));
        // The data is already stored at this point, so the wait in stray() covers the time in
        // which a forward would show up.
        QCOMPARE(stray(f.far2), QByteArray());
        QVERIFY(f.port.control.sendingBlockedHint().contains(QStringLiteral("odposlouchávají")));
    }

    void unplugOfEitherSideClosesBoth_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("unplugged");
        QTest::newRow("listening, first") << false << 1;
        QTest::newRow("listening, second") << false << 2;
        QTest::newRow("forwarding, first") << true << 1;
        QTest::newRow("forwarding, second") << true << 2;
    }
    void unplugOfEitherSideClosesBoth()
    {
        QFETCH(bool, forward);
        QFETCH(int, unplugged);
        TwoPorts f(forward);
        QVERIFY(f.port.control.OpenPort());
        // Attached after opening, so that only what the unplugging emits is counted.
        QSignalSpy changed(&f.port.control, &PortControl::twoPortChanged);
        QVERIFY(f.far1.write("one"));
        QVERIFY(f.far2.write("two"));
        QTRY_COMPARE(storedBlocks(f.port.store).size(), 2);
        PtyPair& gone = unplugged == 1 ? f.far1 : f.far2;
        const QString path = gone.path();
        gone.closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(f.bothClosed(), 1000);
        QTRY_COMPARE(f.port.dialogs.asked.size(), 1);
        QVERIFY2(f.port.dialogs.asked[0].text.startsWith("Port " + path + " přestal odpovídat"),
                 qPrintable(f.port.dialogs.asked[0].text));
        QCOMPARE(f.port.control.connectionCaption(), QStringLiteral("Zavřen"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toBool(), false);
        QVERIFY(f.port.control.sendingBlockedHint().isEmpty());
        const QList<StoredBlock> kept = storedBlocks(f.port.store);
        QCOMPARE(kept.size(), 2);
        // Both ends wrote without waiting for each other, so either block may be first; only their
        // presence is checked.
        QVERIFY(kept.contains(StoredBlock('R', "one")) && kept.contains(StoredBlock('S', "two")));
        // Gives the other port's closing time to raise a second message, which must not come.
        QTest::qWait(200);
        QCOMPARE(f.port.dialogs.asked.size(), 1);
    }

    void openFailureOfEitherLeavesBothClosed_data()
    {
        QTest::addColumn<bool>("firstMissing");
        QTest::newRow("second missing") << false;
        QTest::newRow("first missing") << true;
    }
    void openFailureOfEitherLeavesBothClosed()
    {
        QFETCH(bool, firstMissing);
        const QString missing = QStringLiteral("/dev/serscope-missing-tty");
        // An empty name makes the constructor take far2, so exactly one of the two ports is
        // missing in each row.
        TwoPorts f(false, firstMissing ? QString() : missing);
        if (firstMissing) {
            // The settings are read, changed and set back, so that only the port name differs.
            LineSettings line = f.port.device.lineSettings();
            line.port = missing;
            f.port.device.setLineSettings(line);
        }
        QSignalSpy changed(&f.port.control, &PortControl::twoPortChanged);
        QVERIFY(!f.port.control.OpenPort());
        QVERIFY(f.bothClosed());
        QCOMPARE(f.port.dialogs.asked.size(), 1);
        QCOMPARE(f.port.dialogs.asked[0].text,
                 "Port " + missing +
                     " nelze otevřít, asi je otevřen jiným programem / službou.\r\nZařízení "
                     "neexistuje.");
        QCOMPARE(changed.count(), 0);
        // The ports can be opened once the name is right.
        f.port.control.setSecondPort(f.far2.path(), false);
        if (firstMissing) {
            LineSettings line = f.port.device.lineSettings();
            line.port = f.far1.path();
            f.port.device.setLineSettings(line);
        }
        // The same objects are opened again, which shows that the failed attempt left nothing
        // behind that prevents it.
        QVERIFY(f.port.control.OpenPort());
        QVERIFY(f.port.device.isOpen() && f.second.isOpen());
    }

    // A port that takes nothing within a write's time limit has failed; one that takes a part
    // goes on with the rest.
    void aForwardThePortDoesNotTakeClosesBoth_data()
    {
        QTest::addColumn<int>("refusing");
        QTest::addColumn<int>("takes"); // bytes the port takes of a write
        QTest::addColumn<bool>("closes");
        QTest::newRow("second port takes nothing") << 2 << 0 << true;
        QTest::newRow("first port takes nothing") << 1 << 0 << true;
        // With a limit of 3 the eight bytes need several writes, such as 3 + 3 + 2.
        QTest::newRow("second port takes a part at a time") << 2 << 3 << false;
    }
    void aForwardThePortDoesNotTakeClosesBoth()
    {
        QFETCH(int, refusing);
        QFETCH(int, takes);
        QFETCH(bool, closes);
        PortFixture<FakeSerialDevice> port; // COM3
        FakeSerialDevice second;
        port.control.setSecondDevice(&second);
        port.control.setSecondPort(QStringLiteral("COM4"), true);
        QVERIFY(port.control.OpenPort());
        // The bytes are fed to the opposite port, so that forwarding them has to write to the
        // target.
        FakeSerialDevice& target = refusing == 2 ? second : port.device;
        target.writeLimit = takes;
        (refusing == 2 ? port.device : second).feed("ABCDEFGH");
        // The block is expected in the store even when the other port refuses the forward.
        QTRY_COMPARE(storedBlocks(port.store),
                     (QList<StoredBlock>{{refusing == 2 ? 'R' : 'S', "ABCDEFGH"}}));
        if (!closes) {
            // Compared without retrying, so the parts must all have been written by the time the
            // block is stored.
            QCOMPARE(target.writes.join(), QByteArray("ABCDEFGH"));
            QVERIFY(port.device.isOpen() && second.isOpen());
            QVERIFY(port.dialogs.asked.isEmpty());
            return;
        }
        QTRY_VERIFY(!port.device.isOpen() && !second.isOpen());
        QTRY_COMPARE(port.dialogs.asked.size(), 1);
        // The message must name the port that refused the write, not the one on which the bytes
        // arrived.
        QVERIFY(port.dialogs.asked[0].text.startsWith(
            QStringLiteral("Port %1 přestal odpovídat").arg(refusing == 2 ? "COM4" : "COM3")));
    }

    void withoutSecondPortOnePortOpens()
    {
        TwoPorts f(true, QString());
        // Replaces the far2 name chosen by the constructor. Forwarding stays switched on, to show
        // that without a second port it has no effect.
        f.port.control.setSecondPort(QString(), true);
        QVERIFY(f.port.control.OpenPort());
        QVERIFY(!f.second.isOpen());
        QVERIFY(!f.port.control.twoPortOpen());
        // The status names one path without " + ", and the timeout is 20 because this test sets
        // none.
        QCOMPARE(f.port.control.statusText(),
                 "Port: " + f.far1.path() +
                     "; Rychlost: 9600; DataBitů: 8; StopBitů: 1; Parita: None; Flow: None; "
                     "Timeout: 20");
        QVERIFY(f.far1.write("x"));
        QTRY_COMPARE(storedBlocks(f.port.store), (QList<StoredBlock>{{'R', "x"}}));
        QCOMPARE(stray(f.far2), QByteArray());
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestTwoPort)
#include "tst_twoport.moc"
