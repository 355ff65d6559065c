/*
 * Drives the serial devices through their common interface and checks return values together with
 * the signals they emit. The shared tests run twice, on a Backend made by a factory: the system
 * port on a pseudo-terminal, and the loopback port. Further tests take one of the two alone, and
 * the last ones PortDevice, which chooses between them by port name. EventLog turns signals into
 * text so that their order can be compared. A plain comparison right after a call demands that the
 * signal came from within the call; the QTRY_ macros run the event loop for those that come later.
 */
#include "port/device/LineFormat.h"
#include "port/device/LoopbackDevice.h"
#include "port/device/PortDevice.h"
#include "port/device/QtSerialDevice.h"

#include "support/PtyPair.h"

// Qt
#include <QElapsedTimer>
#include <QtTest>
// std
#include <functional>
#include <memory>
// POSIX
#include <sys/file.h>
#include <sys/ioctl.h>

namespace {

// Records the device's events in the order they come.
struct EventLog
{
    QStringList events;
    QByteArray received;
    explicit EventLog(SerialDevice& device)
    {
        QObject::connect(&device, &SerialDevice::afterOpen, [this] { events << "afterOpen"; });
        QObject::connect(&device, &SerialDevice::afterClose, [this] { events << "afterClose"; });
        // The flag is written as a digit, so a line that goes on gives "cts:1" and one that goes
        // off "cts:0". lineReports() builds the same texts.
        QObject::connect(&device, &SerialDevice::ctsChanged,
                         [this](bool on) { events << QStringLiteral("cts:%1").arg(on); });
        QObject::connect(&device, &SerialDevice::dsrChanged,
                         [this](bool on) { events << QStringLiteral("dsr:%1").arg(on); });
        QObject::connect(&device, &SerialDevice::dcdChanged,
                         [this](bool on) { events << QStringLiteral("dcd:%1").arg(on); });
        QObject::connect(&device, &SerialDevice::ring, [this] { events << "ring"; });
        QObject::connect(&device, &SerialDevice::hangUp, [this] { events << "hangUp"; });
        // Reads exactly the announced count, as the capture pipeline does.
        QObject::connect(&device, &SerialDevice::rxChar, [this, &device](qint64 count) {
            // Reading inside the handler takes the bytes while the announced count is current. A
            // device that announces more than it can hand over leaves a "short read" entry, which
            // upsets the tests that compare the events.
            const QByteArray bytes = device.read(count);
            if (bytes.size() != count)
                events << QStringLiteral("short read %1 of %2").arg(bytes.size()).arg(count);
            received += bytes;
        });
    }
};

// One implementation of the device under the shared tests: the system port on a
// pseudo-terminal whose far side echoes, or the loopback port.
struct Backend
{
    // Declared before the device, so it is destroyed after it: the device still has its far side
    // while it closes.
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<SerialDevice> device;
    // Plays the far side for the given number of bytes. It does nothing by default, which suits
    // the loopback port because that returns the bytes itself.
    std::function<void(qint64)> echo = [](qint64) {};
    ModemSignals linesAfterOpen;
};

using BackendFactory = std::function<Backend()>;

Backend ptyBackend()
{
    Backend b;
    b.pty = std::make_unique<PtyPair>();
    b.device = std::make_unique<QtSerialDevice>();
    LineSettings line;
    line.port = b.pty->path();
    b.device->setLineSettings(line);
    // The lambda holds the bare pointer because Backend is moved to the caller. Moving the
    // unique_ptr leaves the PtyPair where it is, so the pointer stays valid as long as the Backend
    // lives.
    PtyPair* pty = b.pty.get();
    b.echo = [pty](qint64 count) { pty->write(pty->read(count)); };
    return b;
}

Backend loopBackend()
{
    Backend b;
    b.device = std::make_unique<LoopbackDevice>();
    LineSettings line;
    line.port = QStringLiteral("loop");
    // At 10 bits a character, the 512 bytes of the round trip take about 44 ms at this rate,
    // against about 533 ms at 9600.
    line.baudRate = QStringLiteral("115200");
    b.device->setLineSettings(line);
    // Opening raises DTR, which the plug feeds back to DSR and DCD.
    b.linesAfterOpen.dsr = b.linesAfterOpen.dcd = true;
    return b;
}

// The order CTS, DSR, DCD is part of what the tests demand of a device. Default ModemSignals give
// three reports of "off".
QStringList lineReports(const ModemSignals& lines)
{
    return {QStringLiteral("cts:%1").arg(lines.cts), QStringLiteral("dsr:%1").arg(lines.dsr),
            QStringLiteral("dcd:%1").arg(lines.dcd)};
}

// Leaves the port name at its default; a test that opens a pseudo-terminal fills it in afterwards.
LineSettings line(const char* baud, const char* data, const char* parity, const char* stop)
{
    LineSettings l;
    l.baudRate = QLatin1String(baud);
    l.dataBits = QLatin1String(data);
    l.parity = QLatin1String(parity);
    l.stopBits = QLatin1String(stop);
    return l;
}

// Includes NUL, CR, LF, Ctrl-C and the XON/XOFF characters, which a terminal that is not in raw
// mode would change, swallow or act on.
QByteArray allByteValues()
{
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

// A pseudo-terminal and the system port set to its slave, not yet open.
struct PtyDevice
{
    // The order of the members matters: the constructor needs the path of a finished pair, and the
    // device is destroyed before the pair.
    PtyPair pty;
    QtSerialDevice device;
    PtyDevice()
    {
        LineSettings line;
        line.port = pty.path();
        device.setLineSettings(line);
    }
};

// Each shared test calls this from its _data function and so runs once per factory. The column
// name must match the QFETCH in the test bodies.
void addBackendRows()
{
    QTest::addColumn<BackendFactory>("factory");
    QTest::newRow("pseudo-terminal") << BackendFactory(ptyBackend);
    QTest::newRow("loop") << BackendFactory(loopBackend);
}

} // namespace

// QTest columns and QFETCH carry their values in QVariant, so both types must be known to the
// meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(BackendFactory)
Q_DECLARE_METATYPE(LineSettings)

class TestDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A skip in initTestCase skips the whole class, so the loopback tests do not run either on a
    // system without pseudo-terminals.
    void initTestCase()
    {
        if (!PtyPair().isValid())
            QSKIP("No pseudo-terminals on this system");
    }

    // Behaviour both implementations share.
    void openReportsAfterOpenThenTheInputLines_data() { addBackendRows(); }
    void openReportsAfterOpenThenTheInputLines()
    {
        QFETCH(BackendFactory, factory);
        Backend b = factory();
        // Attached before open(), because the reports compared below are emitted while open()
        // runs.
        EventLog log(*b.device);
        QString reason;
        QVERIFY(b.device->open(&reason));
        QVERIFY(b.device->isOpen());
        QCOMPARE(log.events, QStringList{"afterOpen"} + lineReports(b.linesAfterOpen));
        // The state that can be asked for must agree with the state that was reported.
        ModemSignals lines;
        QVERIFY(b.device->modemSignals(lines));
        QCOMPARE(lines, b.linesAfterOpen);

        // Opening an open port does nothing.
        log.events.clear();
        QVERIFY(b.device->open());
        QVERIFY(log.events.isEmpty());
    }

    void closeReportsLinesOffThenAfterClose_data() { addBackendRows(); }
    void closeReportsLinesOffThenAfterClose()
    {
        QFETCH(BackendFactory, factory);
        Backend b = factory();
        QVERIFY(b.device->open());
        // Attached after opening, so that the log holds the events of close() alone.
        EventLog log(*b.device);
        b.device->close();
        QVERIFY(!b.device->isOpen());
        // All three lines are reported off, even those that were off before: on the
        // pseudo-terminal none was ever on, and the three reports are still expected.
        QCOMPARE(log.events, lineReports({}) + QStringList({"afterClose"}));
        ModemSignals lines;
        QVERIFY(!b.device->modemSignals(lines));

        // Closing a closed port does nothing; a closed port writes nothing.
        log.events.clear();
        b.device->close();
        QCOMPARE(b.device->write("x"), qint64(0));
        QVERIFY(log.events.isEmpty());
    }

    void everyByteValueMakesTheRoundTrip_data() { addBackendRows(); }
    void everyByteValueMakesTheRoundTrip()
    {
        QFETCH(BackendFactory, factory);
        Backend b = factory();
        QVERIFY(b.device->open());
        EventLog log(*b.device);
        QSignalSpy started(b.device.get(), &SerialDevice::txStarted);
        QSignalSpy empty(b.device.get(), &SerialDevice::txEmpty);
        QVERIFY(b.device->read(100).isEmpty()); // never waits for bytes

        // Two rounds make 512 bytes, so the step from 255 back to 0 is covered as well.
        const QByteArray bytes = allByteValues() + allByteValues();
        QCOMPARE(b.device->write(bytes), qint64(bytes.size()));
        b.echo(bytes.size());
        QTRY_COMPARE(log.received.size(), bytes.size());
        QCOMPARE(log.received, bytes);
        // One write gives one txStarted and one txEmpty, however many chunks the bytes come back
        // in. txEmpty may come after the last byte has been received, so it is waited for.
        QCOMPARE(started.count(), 1);
        QTRY_COMPARE(empty.count(), 1);
        QVERIFY2(!log.events.join(' ').contains("short read"), qPrintable(log.events.join(' ')));
    }

    // The system port on a pseudo-terminal.
    void missingDeviceFailsWithAReason_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("path") << "/dev/serscope-missing";
        // A bare name without the /dev/ folder must fail in the same way as a full path.
        QTest::newRow("name") << "ttySERSCOPE99";
    }
    void missingDeviceFailsWithAReason()
    {
        QFETCH(QString, port);
        QtSerialDevice device;
        LineSettings line;
        line.port = port;
        device.setLineSettings(line);
        EventLog log(device);
        QString reason;
        QVERIFY(!device.open(&reason));
        QVERIFY(!reason.isEmpty());
        // busy() tells a port in use from one that is missing, so it must stay false here although
        // open() failed.
        QVERIFY(!device.busy());
        QVERIFY(!device.isOpen());
        QVERIFY(log.events.isEmpty());
    }

    void busyDeviceFails()
    {
        PtyPair pty;
        LineSettings line;
        line.port = pty.path();
        QtSerialDevice first;
        QtSerialDevice second;
        first.setLineSettings(line);
        second.setLineSettings(line);
        QVERIFY(first.open());
        QString reason;
        QVERIFY(!second.open(&reason));
        QVERIFY(!reason.isEmpty());
        QVERIFY(second.busy());
        // Once the first device lets go, the second opens without being set up again: a failed
        // attempt leaves it usable.
        first.close();
        QVERIFY(second.open());
    }

    // Another program that holds the device's advisory lock, as terminal programs do.
    void deviceLockedByAnotherProgramFails()
    {
        PtyDevice f;
        PtyPair& pty = f.pty;
        QtSerialDevice& device = f.device;
        // An flock lock belongs to the open file description, not to the process. The lock taken
        // through the pair's own descriptor therefore conflicts with the device's, although both
        // are in this process, and can stand in for another program.
        QVERIFY(::flock(pty.slave(), LOCK_EX | LOCK_NB) == 0);
        QString reason;
        QVERIFY(!device.open(&reason));
        QVERIFY(!reason.isEmpty());
        QVERIFY(device.busy());
        QVERIFY(!device.isOpen());
        QVERIFY(device.deniedGroup().isEmpty());
        ::flock(pty.slave(), LOCK_UN);
        QVERIFY(device.open());
    }

    void anOpenDeviceIsHeldForExclusiveUse()
    {
        PtyDevice f;
        PtyPair& pty = f.pty;
        QtSerialDevice& device = f.device;
        QVERIFY(device.open());
        // Exclusive use has two parts, the terminal's exclusive mode and the advisory lock. Both
        // are examined through a descriptor that does not belong to the device, so they can be
        // checked again after it has closed.
        int exclusive = 0;
        QVERIFY(::ioctl(pty.slave(), TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 1);
        QCOMPARE(::flock(pty.slave(), LOCK_EX | LOCK_NB), -1);
        QCOMPARE(errno, EWOULDBLOCK);
        // Closing has to undo both parts: the flag reads 0 and the lock can be taken by someone
        // else.
        device.close();
        QVERIFY(::ioctl(pty.slave(), TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 0);
        QCOMPARE(::flock(pty.slave(), LOCK_EX | LOCK_NB), 0);
    }

    void stableNamesListTheLinksToPresentDevices()
    {
        QTemporaryDir dir;
        PtyPair pty;
        // The links are made in reverse order, so the list below matches only if the names come
        // out sorted.
        for (const char* name : {"usb-FTDI_B-if00-port0", "usb-FTDI_A-if00-port0"})
            QVERIFY(QFile::link(pty.path(), dir.filePath(QLatin1String(name))));
        // A link whose target does not exist, as after unplugging; it must not appear in the list.
        QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("usb-unplugged")));
        QCOMPARE(QtSerialDevice::StableNames(dir.path()),
                 (QStringList{dir.filePath("usb-FTDI_A-if00-port0"),
                              dir.filePath("usb-FTDI_B-if00-port0")}));
        QVERIFY(QtSerialDevice::StableNames(dir.filePath("missing")).isEmpty());

        // A stable name opens the device it leads to.
        QtSerialDevice device;
        LineSettings line;
        line.port = QtSerialDevice::StableNames(dir.path()).first();
        device.setLineSettings(line);
        QVERIFY(device.open());
        // The bytes arriving at the far side of the pair prove that the link was followed to the
        // right device.
        QVERIFY(device.startWrite("id"));
        QCOMPARE(pty.read(2), QByteArray("id"));
    }

    void pseudoTerminalHasNoModemLinesButOpens_data()
    {
        QTest::addColumn<LineSettings>("settings");
        QTest::newRow("8N1") << line("9600", "8", "None", "1");
        // A pseudo-terminal rejects these; they must not stop it from opening.
        QTest::newRow("7E2") << line("19200", "7", "Even", "2");
        QTest::newRow("6O1.5") << line("128000", "6", "Odd", "1.5");
        QTest::newRow("921600 8N1") << line("921600", "8", "None", "1");
        QTest::newRow("3000000 8N1") << line("3000000", "8", "None", "1");
    }
    void pseudoTerminalHasNoModemLinesButOpens()
    {
        QFETCH(LineSettings, settings);
        PtyPair pty;
        settings.port = pty.path();
        QtSerialDevice device;
        device.setLineSettings(settings);
        QString reason;
        QVERIFY2(device.open(&reason), qPrintable(reason));
        QVERIFY(!device.hasModemLines());
        // All values start as true, so the comparison with the default state shows that
        // modemSignals() really overwrites each of them.
        ModemSignals lines{true, true, true, true};
        QVERIFY(device.modemSignals(lines));
        QCOMPARE(lines, ModemSignals{});
        // Setting a line reports success even though the device has no modem lines, so callers
        // need no special case.
        QVERIFY(device.setRts(true));
        QVERIFY(device.setDtr(true));
        // The settings come back as they were given, including values that the pseudo-terminal
        // refused.
        QCOMPARE(device.lineSettings(), settings);
    }

    void farSideGoneIsAHangUp()
    {
        PtyDevice f;
        PtyPair& pty = f.pty;
        QtSerialDevice& device = f.device;
        QVERIFY(device.open());
        EventLog log(device);
        QSignalSpy hangUp(&device, &SerialDevice::hangUp);
        // Shows that the connection works before it is cut, so the hang-up cannot come from a port
        // that was dead from the start.
        pty.write("AB");
        QTRY_COMPARE(log.received, QByteArray("AB"));

        pty.closeMaster();
        QTRY_COMPARE_WITH_TIMEOUT(hangUp.count(), 1, 1000);
        QVERIFY(!device.isOpen());
        // hangUp comes last, after the lines are off and afterClose has been sent, so its handlers
        // find the port closed.
        QCOMPARE(log.events, lineReports({}) + QStringList({"afterClose", "hangUp"}));
        QVERIFY(!hangUp.first().first().toString().isEmpty());
        // The port is closed for good: nothing more is reported.
        QTest::qWait(2 * QtSerialDevice::HangUpCheckMs);
        QCOMPARE(hangUp.count(), 1);
    }

    void writeToAGoneDeviceWritesNothingAndHangsUp()
    {
        PtyDevice f;
        PtyPair& pty = f.pty;
        QtSerialDevice& device = f.device;
        QVERIFY(device.open());
        QSignalSpy hangUp(&device, &SerialDevice::hangUp);
        pty.closeMaster();
        // The return value is 0 at once, while the signal may follow from the event loop; hence
        // the wait below.
        QCOMPARE(device.write("hello"), qint64(0));
        QTRY_COMPARE_WITH_TIMEOUT(hangUp.count(), 1, 1000);
        QVERIFY(!device.isOpen());
    }

    void writeThatMissesItsTimeIsDropped()
    {
        PtyDevice f;
        PtyPair& pty = f.pty;
        QtSerialDevice& device = f.device;
        QVERIFY(device.open());
        // With the way to the far side full, the device can place no further byte and has to wait
        // until its time is up.
        pty.fillTowardsMaster();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(device.write("AB"), qint64(0));
        // The time allowed is 1000 ms plus 100 ms per byte, so the two bytes of "AB" must be
        // waited for at least 1200 ms.
        QVERIFY2(clock.elapsed() >= 1000 + 2 * 100, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(device.isOpen());
        // What missed its time is not sent later, when the way is free again.
        QByteArray arrived;
        // Each chunk starts the 300 ms again, so the loop ends after a silence of that length, not
        // after a fixed time. Running the events gives the device its chance to send leftovers.
        for (QDeadlineTimer quiet(300); !quiet.hasExpired();) {
            QCoreApplication::processEvents();
            const QByteArray chunk = pty.read(1 << 20, 10);
            if (!chunk.isEmpty())
                quiet.setRemainingTime(300);
            arrived += chunk;
        }
        // Something must have arrived, or the check for "AB" would pass without the way having
        // been cleared.
        QVERIFY(arrived.size() > 0);
        QVERIFY(!arrived.contains("AB"));
    }

    void startWriteTakenAtOnceReportsBeforeItReturns()
    {
        PtyDevice f;
        PtyPair& pty = f.pty;
        QtSerialDevice& device = f.device;
        QVERIFY(device.open());
        QSignalSpy finished(&device, &SerialDevice::writeFinished);
        QVERIFY(device.startWrite("HELLO"));
        // Counted without running the event loop: the signal came from within startWrite(). A
        // caller must therefore be ready for writeFinished before the call returns.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toLongLong(), qint64(5));
        QVERIFY(!device.writing());
        QCOMPARE(pty.read(5), QByteArray("HELLO"));
    }

    // How a write that the far side does not take at once ends.
    void startWriteGoesOnWithoutWaiting_data()
    {
        // "end" names what the body does to the pending write; "timeout" has no branch there
        // because the test just waits. The flags tell whether the full count is reported and
        // whether the port stays open.
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("allWritten");
        QTest::addColumn<bool>("openAfter");
        QTest::newRow("far side reads") << "read" << true << true;
        QTest::newRow("time runs out") << "timeout" << false << true;
        QTest::newRow("unplugged") << "unplug" << false << false;
        QTest::newRow("closed") << "close" << false << false;
    }
    void startWriteGoesOnWithoutWaiting()
    {
        QFETCH(QString, end);
        QFETCH(bool, allWritten);
        QFETCH(bool, openAfter);
        PtyDevice f;
        PtyPair& pty = f.pty;
        QtSerialDevice& device = f.device;
        QVERIFY(device.open());
        EventLog log(device);
        QSignalSpy finished(&device, &SerialDevice::writeFinished);
        pty.fillTowardsMaster();
        const QByteArray bytes = "AB";
        // True means that the write was taken on, not that it is done: writing() stays true and
        // writeFinished is still to come.
        QVERIFY(device.startWrite(bytes));
        QVERIFY(device.writing());
        QCOMPARE(finished.count(), 0);
        // Nothing else is written meanwhile; receiving goes on.
        QVERIFY(!device.startWrite("C"));
        QCOMPARE(device.write("C"), qint64(0));
        pty.write("xy");
        QTRY_COMPARE(log.received, QByteArray("xy"));
        QVERIFY(device.writing());

        QByteArray arrived;
        if (end == "read") {
            // The filler comes out first, so the loop reads until "AB" stands at the end, for 2 s
            // at most. The device needs the events to go on writing as space becomes free.
            for (QDeadlineTimer until(2000); !arrived.endsWith(bytes) && !until.hasExpired();) {
                QCoreApplication::processEvents();
                arrived += pty.read(1 << 20, 10);
            }
        } else if (end == "unplug") {
            pty.closeMaster();
        } else if (end == "close") {
            // Connected after the EventLog, so this entry follows "afterClose" in the log. It
            // records how many writeFinished signals had come by then: 1 means that the write is
            // ended before the close is reported.
            QObject::connect(&device, &SerialDevice::afterClose, [&] {
                log.events << QStringLiteral("finished %1").arg(finished.count());
            });
            device.close();
            QCOMPARE(log.events.last(), QStringLiteral("finished 1"));
        }
        // The budget of two bytes is 1200 ms; an unplugged device ends the write within 1 s.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, end == "timeout" ? 3000 : 1000);
        QCOMPARE(finished.first().first().toLongLong() == bytes.size(), allWritten);
        QVERIFY(!device.writing());
        QCOMPARE(device.isOpen(), openAfter);
        if (end == "timeout") {
            // What missed its time is not sent later.
            for (QDeadlineTimer quiet(300); !quiet.hasExpired();) {
                QCoreApplication::processEvents();
                const QByteArray chunk = pty.read(1 << 20, 10);
                if (!chunk.isEmpty())
                    quiet.setRemainingTime(300);
                arrived += chunk;
            }
            QVERIFY(!arrived.contains(bytes));
            // A write that ran out of time must not block the port; the next one is accepted.
            QVERIFY(device.startWrite("D"));
        }
    }

    // The loopback port.
    void characterTimeFollowsTheFrame_data()
    {
        // The expected value is bits per character times 10^9, divided by the baud rate and cut to
        // whole nanoseconds. The bits are start, data, parity if used, and stop: 8M2 has 1 + 8 + 1
        // + 2 = 12, so at 115200 baud it takes 104166 ns.
        QTest::addColumn<LineSettings>("settings");
        QTest::addColumn<qint64>("ns");
        QTest::newRow("9600 8N1, 10 bits") << line("9600", "8", "None", "1") << qint64(1041666);
        QTest::newRow("9600 7E1, 10 bits") << line("9600", "7", "Even", "1") << qint64(1041666);
        QTest::newRow("110 8N2, 11 bits") << line("110", "8", "None", "2") << qint64(100000000);
        QTest::newRow("300 5N1.5, 7.5 bits") << line("300", "5", "None", "1.5") << qint64(25000000);
        QTest::newRow("115200 8M2, 12 bits") << line("115200", "8", "Mark", "2") << qint64(104166);
        QTest::newRow("Custom is 9600") << line("Custom", "8", "None", "1") << qint64(1041666);
        // Names that are not known are no error; the result equals that of 9600 8N1.
        QTest::newRow("unknown names") << line("fast", "9", "Weird", "3") << qint64(1041666);
    }
    void characterTimeFollowsTheFrame()
    {
        QFETCH(LineSettings, settings);
        QFETCH(qint64, ns);
        QCOMPARE(LineFormat::CharacterNs(settings), ns);
    }

    void loopDeliversInChunksAtTheLinePace()
    {
        LoopbackDevice device;
        device.setLineSettings(line("9600", "8", "None", "1"));
        QVERIFY(device.open());
        EventLog log(device);
        QSignalSpy chunks(&device, &SerialDevice::rxChar);
        QSignalSpy empty(&device, &SerialDevice::txEmpty);
        const QByteArray bytes(48, 'U'); // 50 ms at 9600 8N1
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(device.write(bytes), qint64(bytes.size()));
        QTRY_COMPARE(log.received.size(), bytes.size());
        // The limit lies 5 ms under the computed 50 ms, which leaves room for timers that fire a
        // little early.
        QVERIFY2(clock.elapsed() >= 45, qPrintable(QString::number(clock.elapsed())));
        // More than one rxChar shows that the bytes were spread over the time and not handed over
        // in one piece at its end.
        QVERIFY(chunks.count() > 1);
        QCOMPARE(empty.count(), 1);
    }

    void loopKeepsOnlyTheDataBits_data()
    {
        QTest::addColumn<QString>("dataBits");
        QTest::addColumn<QByteArray>("expected");
        // The length is given because the expected data may hold a zero byte. With 7 bits the mask
        // is 7F, so FF becomes 7F and 80 becomes 00; with 5 bits it is 1F, so 41 becomes 01.
        QTest::newRow("8") << "8" << QByteArray("\xFF\x80\x41", 3);
        QTest::newRow("7") << "7" << QByteArray("\x7F\x00\x41", 3);
        QTest::newRow("5") << "5" << QByteArray("\x1F\x00\x01", 3);
    }
    void loopKeepsOnlyTheDataBits()
    {
        QFETCH(QString, dataBits);
        QFETCH(QByteArray, expected);
        LoopbackDevice device;
        LineSettings settings = line("115200", "8", "None", "1");
        settings.dataBits = dataBits;
        device.setLineSettings(settings);
        QVERIFY(device.open());
        EventLog log(device);
        device.write(QByteArray("\xFF\x80\x41", 3));
        QTRY_COMPARE(log.received, expected);
    }

    void loopRtsDrivesCtsAndDtrDrivesDsrAndDcd()
    {
        LoopbackDevice device;
        QVERIFY(device.open());
        EventLog log(device);
        // Opening has raised DTR but not RTS, so this is a real change of CTS.
        QVERIFY(device.setRts(true));
        // Reported as a port's line watcher reports it: after the call has returned.
        QVERIFY(log.events.isEmpty());
        QTRY_COMPARE(log.events, QStringList{"cts:1"});
        // One output feeds two inputs, so a single call gives two reports, DSR before DCD.
        QVERIFY(device.setDtr(false));
        QTRY_COMPARE(log.events, (QStringList{"cts:1", "dsr:0", "dcd:0"}));
        ModemSignals lines;
        QVERIFY(device.modemSignals(lines));
        QCOMPARE(lines, (ModemSignals{true, false, false, false}));
        // Setting a level that is already there changes nothing.
        QVERIFY(device.setRts(true));
        // Reports come through the event loop, so a wrong fourth one needs this time to arrive
        // before the count is checked.
        QTest::qWait(20);
        QCOMPARE(log.events.size(), 3);
    }

    void loopUnderHardwareFlowHasCtsFromTheDriversRts()
    {
        LoopbackDevice device;
        LineSettings settings;
        settings.flowControl = QStringLiteral("Hardware");
        device.setLineSettings(settings);
        QVERIFY(device.open());
        // CTS is on although the test has not called setRts(); without hardware flow control it is
        // off after opening, as loopBackend() expects.
        ModemSignals lines;
        QVERIFY(device.modemSignals(lines));
        QVERIFY(lines.cts);
    }

    // The program's device.
    void listsTheSystemPortsThenLoop()
    {
        PortDevice device;
        // "loop" stands after the system ports. Their list is fetched a second time here, so the
        // comparison needs the ports to stay the same between the two calls.
        QCOMPARE(device.availablePorts(),
                 QtSerialDevice().availablePorts() + QStringList{QStringLiteral("loop")});
    }

    void routesByPortName()
    {
        PtyPair pty;
        PortDevice device;
        // Attached once to the outer device; the signals of whichever port is in use have to come
        // out through it.
        EventLog log(device);
        LineSettings settings;
        settings.port = QStringLiteral("loop");
        settings.baudRate = QStringLiteral("115200");
        device.setLineSettings(settings);
        QVERIFY(device.open());
        QCOMPARE(device.lineSettings(), settings);
        device.write("via loop");
        QTRY_COMPARE(log.received, QByteArray("via loop"));
        // Changed while open: takes effect at the next open.
        settings.port = pty.path();
        device.setLineSettings(settings);
        QSignalSpy finished(&device, &SerialDevice::writeFinished);
        // Still goes through the loopback port: the "!" is received again, although the settings
        // already name the pseudo-terminal.
        QVERIFY(device.startWrite("!"));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toLongLong(), qint64(1));
        QTRY_COMPARE(log.received, QByteArray("via loop!"));
        device.close();

        // This open takes up the new port name, so the bytes now reach the far side of the pair.
        QVERIFY(device.open());
        QCOMPARE(device.write("via pty"), qint64(7));
        QCOMPARE(pty.read(7), QByteArray("via pty"));
        pty.write("back");
        QTRY_COMPARE(log.received, QByteArray("via loop!back"));
        // Two opens and one close, since the port is still open here: changing the settings in
        // between caused neither.
        QCOMPARE(log.events.count("afterOpen"), 2);
        QCOMPARE(log.events.count("afterClose"), 1);
    }
};

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
