/*
 * Runs the port control, the system device class and the capture pipeline against a
 * pseudo-terminal: the control opens the slave path while the test writes, reads or hangs up on
 * the master. Bytes from the master pass through the device and the pipeline and end as blocks in
 * the store. They arrive through the event loop, so the tests poll for them with the QTRY macros
 * instead of comparing at once. Several cases rest on real time, and their limits say how long a
 * step may take.
 */
#include "port/PortFixture.h"
#include "port/core/SendComposer.h"
#include "port/core/SendRestrictions.h"
#include "port/core/Terminal.h"
#include "port/device/QtSerialDevice.h"

#include "support/PtyPair.h"

// Qt
#include <QtTest>
// std
#include <atomic>
#include <chrono>
#include <thread>
// POSIX
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The port control over the system port, opened on the slave of a pseudo-terminal whose
// master plays the device.
struct PtyFixture
{
    // Must stay ahead of the port: members are constructed in this order and the port's
    // initializer calls pty.path(). Destruction runs the other way, so the port goes first.
    PtyPair pty;
    PortFixture<QtSerialDevice> port{pty.path()};
};

} // namespace

class TestPortControlPty : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The temporary pair is a mere probe. A skip in initTestCase skips the whole class, not
        // just this function.
        if (!PtyPair().isValid())
            QSKIP("No pseudo-terminals on this system");
    }

    void statusTextsOfARealPort()
    {
        PtyFixture f;
        const QString path = f.pty.path();
        QVERIFY(f.port.control.OpenPort());
        QCOMPARE(f.port.control.statusText(),
                 "Port: " + path +
                     "; Rychlost: 9600; DataBitů: 8; StopBitů: 1; Parita: None; Flow: None; "
                     "Timeout: 20");
        QVERIFY(openFlagInFile());
        // On an open port the click closes it. As the user's own choice it also clears the stored
        // open flag, unlike an unplug.
        f.port.control.ComOpenedLedClick();
        QCOMPARE(f.port.control.statusText(),
                 "Port " + path +
                     " je zavřen.\r\nOtevřít jej můžete kliknutím na LED s nápisem \"Zavřen\".");
        QVERIFY(!openFlagInFile());
        QVERIFY(f.port.dialogs.asked.isEmpty());
    }

    void deviceTheUserMayNotUseNamesItsGroup()
    {
        PtyFixture f;
        // The struct keyword is required, because the function stat hides the type of the same
        // name.
        struct stat info
        {
        };
        QVERIFY(::stat(f.pty.path().toLocal8Bit().constData(), &info) == 0);
        const group* owner = ::getgrgid(info.st_gid);
        QVERIFY(owner);
        // As a user outside the device's group: root acts as nobody, others lose the rights.
        const uid_t user = ::geteuid();
        const bool root = user == 0;
        // Mode 0 shuts out even the owner, but root passes permission checks whatever the mode, so
        // there the effective user changes instead.
        QVERIFY(root ? ::seteuid(65534) == 0 : ::chmod(f.pty.path().toLocal8Bit(), 0) == 0);
        // Kept in a variable and checked later: a failing QVERIFY returns at once and would leave
        // the changed user or mode in force.
        const bool opened = f.port.control.OpenPort();
        // st_mode also holds the file type, which the mask drops: 020620 becomes 0620.
        QVERIFY(root ? ::seteuid(user) == 0
                     : ::chmod(f.pty.path().toLocal8Bit(), info.st_mode & 07777) == 0);
        QVERIFY(!opened);
        QCOMPARE(f.port.dialogs.asked.size(), 1);
        const QString group = QString::fromLocal8Bit(owner->gr_name);
        QCOMPARE(f.port.dialogs.asked[0].text,
                 "Port " + f.pty.path() +
                     " nelze otevřít, asi je otevřen jiným programem / službou.\r\nK zařízení "
                     "nemáte přístup: uživatel musí být členem skupiny " +
                     group + ", které zařízení patří (příkaz \"sudo usermod -aG " + group +
                     " $USER\", platí po novém přihlášení).");

        // A device that is only busy gets the message alone.
        QVERIFY(::flock(f.pty.slave(), LOCK_EX | LOCK_NB) == 0);
        // The rights are back, but the pair's own slave descriptor now holds an exclusive lock, so
        // this open fails for another reason.
        QVERIFY(!f.port.control.OpenPort());
        QCOMPARE(f.port.dialogs.asked.size(), 2);
        QCOMPARE(f.port.dialogs.asked[1].text,
                 "Port " + f.pty.path() +
                     " nelze otevřít, asi je otevřen jiným programem / službou.");
    }

    void chunksFormBlocksByTheReceiveTimeout_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<QList<StoredBlock>>("blocks");
        // Each pause is a fifteenth of the timeout, so the three chunks grow into one block even
        // if the thread is scheduled a little late.
        QTest::newRow("gaps shorter than the timeout")
            << 300 << 20 << QList<StoredBlock>{{'R', "ABCDEF"}};
        // Each pause is ten times the timeout, so every chunk is closed as a block before the next
        // one comes.
        QTest::newRow("gaps longer than the timeout")
            << 20 << 200 << QList<StoredBlock>{{'R', "AB"}, {'R', "CD"}, {'R', "EF"}};
    }
    void chunksFormBlocksByTheReceiveTimeout()
    {
        QFETCH(int, timeoutMs);
        QFETCH(int, gapMs);
        QFETCH(QList<StoredBlock>, blocks);
        PtyFixture f;
        f.port.pipeline.setReceiveTimeout(timeoutMs);
        QVERIFY(f.port.control.OpenPort());

        std::atomic<bool> written = false;
        // The pauses are slept on a second thread, because sleeping on the main one would stop the
        // event loop that receives the chunks.
        std::thread device([&] {
            for (const char* chunk : {"AB", "CD", "EF"}) {
                f.pty.write(chunk);
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            }
            written = true;
        });
        // Runs the event loop while waiting. Joining straight away would block it until all the
        // chunks were written.
        QTRY_VERIFY(written.load());
        device.join();
        if (blocks.size() == 1)
            QCOMPARE(f.port.store.rowCount(), qint64(0)); // the line is not quiet long enough yet
        QTRY_COMPARE(storedBlocks(f.port.store), blocks);
        // Waits one more timeout and a margin, so that a late or repeated block would still be
        // caught.
        QTest::qWait(timeoutMs + 50);
        QCOMPARE(storedBlocks(f.port.store), blocks);
    }

    void aComposerSendArrivesOnTheFarSide()
    {
        PtyFixture f;
        QVERIFY(f.port.control.OpenPort());
        SendRestrictions restrictions([] { return RestrictionSettings{}; });
        SendComposer composer(f.port.device, f.port.pipeline, restrictions, App::ProgramSettings());
        // Twelve hex digits make six bytes, 48 45 4C 4C 4F 0D, and the call returns that count.
        QCOMPARE(composer.SendBytes(QStringLiteral("48454C4C4F0D"), false, false), 6);
        QCOMPARE(f.pty.read(6), QByteArray("HELLO\r"));
        QCOMPARE(storedBlocks(f.port.store), (QList<StoredBlock>{{'S', "HELLO\r"}}));
    }

    // A far side that reads nothing: the send goes on while the capture runs.
    void aSendTheFarSideDoesNotTakeKeepsTheProgramRunning_data()
    {
        QTest::addColumn<bool>("unplug");
        QTest::addColumn<QString>("message");
        QTest::newRow("time runs out")
            << false << "Chyba při odesílání - nesouhlasí počet bytů k odeslání a odeslaných !!";
        QTest::newRow("unplugged") << true << "přestal odpovídat";
    }
    void aSendTheFarSideDoesNotTakeKeepsTheProgramRunning()
    {
        QFETCH(bool, unplug);
        QFETCH(QString, message);
        PtyFixture f;
        QVERIFY(f.port.control.OpenPort());
        SendRestrictions restrictions([] { return RestrictionSettings{}; });
        SendComposer composer(f.port.device, f.port.pipeline, restrictions, App::ProgramSettings());
        QSignalSpy finished(&composer, &SendComposer::sendFinished);
        // With room left in the buffer the system would take the two bytes at once and no send
        // would be waiting.
        f.pty.fillTowardsMaster();
        composer.setTextHex(QStringLiteral("4142"));
        composer.OdesliExecute();
        QVERIFY(composer.writing());

        f.pty.write("answer");
        QTRY_COMPARE(storedBlocks(f.port.store), (QList<StoredBlock>{{'R', "answer"}}));
        // Data received in the meantime must not end the pending send.
        QVERIFY(composer.writing());
        if (unplug)
            f.pty.closeMaster();
        // Two bytes have 1200 ms; an unplugged device ends the write within 1 s.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, unplug ? 1000 : 3000);
        QCOMPARE(finished.first().first().toInt(), int(SendCountMismatch));
        // The unsent bytes leave no 'S' block: the store holds what was received and nothing else.
        QCOMPARE(storedBlocks(f.port.store), (QList<StoredBlock>{{'R', "answer"}}));
        QTRY_COMPARE(f.port.dialogs.asked.size(), 1);
        QVERIFY2(f.port.dialogs.asked[0].text.contains(message),
                 qPrintable(f.port.dialogs.asked[0].text));
        // Running out of time leaves the port open, while losing the device closes it.
        QCOMPARE(f.port.device.isOpen(), !unplug);
    }

    // A key typed in the terminal towards a far side that reads nothing does not wait for it.
    void aTerminalKeyTheFarSideDoesNotTakeDoesNotWait()
    {
        PtyFixture f;
        QVERIFY(f.port.control.OpenPort());
        TerminalSession terminal(f.port.device, f.port.pipeline);
        f.pty.fillTowardsMaster();
        terminal.ComTerminalKeyPress("A");
        // Still writing here means that the key press returned before its byte was taken.
        QVERIFY(f.port.device.writing());
        f.pty.write("answer");
        QTRY_COMPARE(storedBlocks(f.port.store), (QList<StoredBlock>{{'R', "answer"}}));
    }

    void unpluggedWhileOpenClosesAndKeepsTheCapture()
    {
        PtyFixture f;
        QVERIFY(f.port.control.OpenPort());
        f.pty.write("before");
        QTRY_COMPARE(storedBlocks(f.port.store), (QList<StoredBlock>{{'R', "before"}}));

        f.pty.closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!f.port.device.isOpen(), 1000);
        // The text is the one a click on the LED leaves, so the stored flag below is what tells an
        // unplug from a user's close.
        QVERIFY(f.port.control.statusText().startsWith("Port " + f.pty.path() + " je zavřen."));
        QCOMPARE(f.port.control.connectionCaption(), QStringLiteral("Zavřen"));
        // The unplug is not the user's choice: the next start opens the port again.
        QVERIFY(openFlagInFile());
        QTRY_COMPARE(f.port.dialogs.asked.size(), 1);
        QVERIFY(f.port.dialogs.asked[0].text.contains(f.pty.path()));
        QCOMPARE(f.port.dialogs.asked[0].kind, MsgKind::Error);
        QCOMPARE(storedBlocks(f.port.store), (QList<StoredBlock>{{'R', "before"}}));
        // Writing to the closed port sends nothing.
        QCOMPARE(f.port.device.write("x"), qint64(0));
    }
};

// The tests need an event loop but no widgets, so they run without a display.
QTEST_GUILESS_MAIN(TestPortControlPty)
#include "tst_portcontrol_pty.moc"
