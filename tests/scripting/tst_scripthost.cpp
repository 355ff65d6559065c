/*
 * Checks the host that runs JavaScript files against the capture. The fixture writes a script to a
 * file and loads it: its top-level code runs during the load, while onBlock runs as blocks are
 * stored and timers fire from the event loop. What a script sends goes through the composer to the
 * scripted device and is stored as a block in turn; log lines, errors and verdicts come out as
 * signals. An error while loading, a handler that runs too long or too much held memory ends the
 * script.
 */
#include "capture/core/CapturePipeline.h"
#include "port/SendingFixture.h"
#include "port/core/CaptureFeed.h"
#include "scripting/core/ScriptHost.h"

#include "support/TempAppDir.h"

// Qt
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A script host over a scripted device, with the script's log and errors collected.
struct ScriptFixture : SendingFixture
{
    // The base class is constructed before these members, so device, pipeline and composer exist
    // when the feed and the host are built from them.
    CaptureFeed feed{device, pipeline, 0};
    ScriptHost host{pipeline, composer};
    QStringList logged;
    QStringList errors;

    ScriptFixture()
    {
        // Connected before a script is loaded, so that lines and errors from the load itself are
        // collected too.
        QObject::connect(&host, &ScriptHost::logged, [this](const QString& l) { logged << l; });
        QObject::connect(&host, &ScriptHost::failed, [this](const QString& e) { errors << e; });
    }
    // Returns what load gives: false if the script does not parse or its top-level code throws.
    // The log is cleared but the errors are not. The host logs one line of its own on loading, so
    // the script's first line is logged[1].
    bool run(const QByteArray& script)
    {
        dir.writeFile("test.js", script);
        logged.clear();
        return host.load(dir.file("test.js"));
    }
    // Closes the bytes at once as one received block, without waiting for the line to fall quiet.
    void receive(const QByteArray& bytes)
    {
        device.feed(bytes);
        pipeline.RCVTimeOutTimer();
    }
};

} // namespace

class TestScriptHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every form of bytes the API takes gives the same bytes; the checksums are the protocol
    // module's.
    void theApiTakesBytesInEveryForm_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("log");
        QTest::newRow("array") << QByteArray("send([1, 2, 255]);") << QByteArray("\x01\x02\xff")
                               << "";
        QTest::newRow("Uint8Array")
            << QByteArray("send(new Uint8Array([7, 8]));") << QByteArray("\x07\x08") << "";
        // The leading zero byte makes the length 3 necessary; without it the expected array would
        // be empty.
        QTest::newRow("ArrayBuffer") << QByteArray("send(new Uint8Array([0, 9, 10]).buffer);")
                                     << QByteArray("\x00\x09\x0a", 3) << "";
        // The view starts at offset 1 and is 2 long, so 1 and 4 of the buffer under it must not go
        // out.
        QTest::newRow("a view into a buffer")
            << QByteArray("send(new Uint8Array(new Uint8Array([1, 2, 3, 4]).buffer, 1, 2));")
            << QByteArray("\x02\x03") << "";
        QTest::newRow("hex with blanks")
            << QByteArray("sendHex('01 03 0a');") << QByteArray("\x01\x03\x0a") << "";
        // The script sees the escape \r and sends 0D. In Windows-1250 ž and š are the single bytes
        // 9E and 9A, where UTF-8 would take two bytes each.
        QTest::newRow("text in Windows-1250")
            << QByteArray("sendText('AT\\ržš');") << QByteArray("AT\r\x9e\x9a") << "";
        QTest::newRow("crc16 of the check string")
            << QByteArray("log(crc16([0x31,0x32,0x33,0x34,0x35,0x36,0x37,0x38,0x39]));")
            << QByteArray() << "19255"; // 0x4B37
        // The sum is 0x120, cut to 0x20 = 32; 0x0F xor 0xF1 is 0xFE = 254.
        QTest::newRow("sum8 and xor8") << QByteArray("log(sum8([0x10, 0x20, 0xF0]) + ' ' + "
                                                     "xor8(new Uint8Array([0x0F, 0xF1])));")
                                       << QByteArray() << "32 254";
        // Text that is not hex makes sendHex return false and send nothing, and the script goes
        // on. A bad item in the array given to send throws instead, as the next test shows.
        QTest::newRow("send returns whether it was accepted")
            << QByteArray("log(send([1]) + ' ' + sendHex('zz'));") << QByteArray("\x01")
            << "true false";
    }
    void theApiTakesBytesInEveryForm()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, written);
        QFETCH(QString, log);
        ScriptFixture f;
        QVERIFY2(f.run(script), qPrintable(f.errors.join('\n')));
        // Joined, so the bytes count and not how many writes they came in.
        QCOMPARE(f.device.writes.join(), written);
        // Rows with an empty log text do not look at the log. value(1) gives an empty string if
        // the line is absent, so the comparison fails instead of reading past the end.
        if (!log.isEmpty())
            QCOMPARE(f.logged.value(1), log);
    }

    void badBytesAreAnErrorWithItsLine_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error");
        QTest::newRow("a number out of range")
            << QByteArray("\n\nsend([1, 256]);") << "test.js:3: TypeError: send: byte 1";
        QTest::newRow("not bytes at all")
            << QByteArray("crc16('01');") << "test.js:1: TypeError: crc16: expected";
        QTest::newRow("a syntax error")
            << QByteArray("var a = 1;\nvar b = ;\n") << "test.js:2: SyntaxError";
        QTest::newRow("an exception") << QByteArray("\n\n\nthrow new Error('vlastní chyba');")
                                      << "test.js:4: Error: vlastní chyba";
    }
    void badBytesAreAnErrorWithItsLine()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        ScriptFixture f;
        QVERIFY(!f.run(script));
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors[0].startsWith(error), qPrintable(f.errors[0]));
        QVERIFY(!f.host.running());
        // The valid 1 ahead of 256 must not go out either: the array is accepted whole or not at
        // all.
        QVERIFY(f.device.writes.isEmpty());
    }

    // onBlock sees every stored block, received and sent, with its direction and stamp; a send
    // from onBlock is stored and delivered after the handler returned.
    void onBlockSeesEveryStoredBlock()
    {
        ScriptFixture f;
        // A fixed clock gives both blocks the same known stamp: 01:02:03.004 is 3723004 ms after
        // midnight.
        f.pipeline.setClock([] { return QTime(1, 2, 3, 4); });
        // "AZ" arrives as 65,90 and starts with 0x41, so the script answers with 0x42 and the
        // length 2. That comes back to the handler as the S block 66,2, which is logged but not
        // answered. The borrowed join works on any array-like object.
        QVERIFY(f.run("function onBlock(dir, bytes, time) {\n"
                      "    log(dir + ' ' + Array.prototype.join.call(bytes, ',') + ' ' + time);\n"
                      "    if (dir === 'R' && bytes[0] === 0x41) send([0x42, bytes.length]);\n"
                      "}\n"));
        f.receive("AZ");
        // Three lines: the host's own from loading, then one for each block.
        QTRY_COMPARE(f.logged.size(), 3);
        const int ms = QTime(1, 2, 3, 4).msecsSinceStartOfDay();
        QCOMPARE(f.logged.mid(1), (QStringList{QStringLiteral("R 65,90 %1").arg(ms),
                                               QStringLiteral("S 66,2 %1").arg(ms)}));
        QCOMPARE(f.device.writes, QByteArrayList{QByteArray("\x42\x02")});
    }

    // A handler that never returns is interrupted after about a second and named by the line
    // where it was defined or set; the script stops, the capture goes on.
    void anEndlessHandlerIsInterrupted_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("line");
        QTest::newRow("onBlock") << QByteArray("function onBlock(dir, bytes) {\n"
                                               "    while (true) {}\n"
                                               "}\n")
                                 << "test.js:1:";
        QTest::newRow("a timer") << QByteArray(
                                        "// a timer\n\nafter(0, function () { for (;;) {} });\n")
                                 << "test.js:3:";
    }
    void anEndlessHandlerIsInterrupted()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, line);
        ScriptFixture f;
        QVERIFY(f.run(script));
        QElapsedTimer clock;
        // Started before the block arrives, because onBlock runs inside receive(), while the timer
        // of the other row fires only once the event loop turns.
        clock.start();
        f.receive("x");
        QTRY_COMPARE(f.errors.size(), 1);
        QVERIFY(clock.elapsed() >= ScriptHost::HandlerLimitMs);
        // The upper bound is generous, so that a slow machine does not fail the test.
        QVERIFY2(clock.elapsed() < 3 * ScriptHost::HandlerLimitMs, "interrupted late");
        QVERIFY2(f.errors[0].startsWith(line) && f.errors[0].contains("1 s"),
                 qPrintable(f.errors[0]));
        // Waited for, as the host may still count as running when the error is signalled.
        QTRY_VERIFY(!f.host.running());
        f.receive("y");
        QCOMPARE(f.blocks(), (QList<CapturedBlock>{{'R', "x"}, {'R', "y"}}));
    }

    // Memory a script holds is bounded: in one handler, or gathered over many.
    void aScriptHoldingTooMuchMemoryIsStopped_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("blocks");
        // Each string has 8 * 16 Mi = 128 Mi characters, and four of them are kept, 512 Mi in a
        // single call. The number added at the end makes the strings differ.
        QTest::newRow("in one handler")
            << QByteArray("var kept = [];\n"
                          "function onBlock() {\n"
                          "    for (var i = 0; i < 4; ++i)\n"
                          "        kept.push('abcdefgh'.repeat(16 * 1024 * 1024) + i);\n"
                          "}\n")
            << 1;
        // Each block adds 8 * 4 Mi = 32 Mi characters, so 16 blocks reach the same 512 Mi, with no
        // single call holding much.
        QTest::newRow("over many blocks")
            << QByteArray("var kept = [];\n"
                          "function onBlock(dir, bytes) {\n"
                          "    kept.push('abcdefgh'.repeat(4 * 1024 * 1024) + bytes[0]);\n"
                          "}\n")
            << 16;
    }
    void aScriptHoldingTooMuchMemoryIsStopped()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, blocks);
        ScriptFixture f;
        QVERIFY(f.run(script));
        // Stops at the first error, so the test does not depend on which block crosses the limit.
        for (int i = 0; i < blocks && f.errors.isEmpty(); ++i)
            f.receive(QByteArray(1, char('a' + i)));
        // Checked without waiting: the error has to be raised while the block is being delivered.
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors[0].contains("paměti"), qPrintable(f.errors[0]));
        QTRY_VERIFY(!f.host.running());
    }

    void timersRunOnTheEventLoop()
    {
        ScriptFixture f;
        // The repeating timer cancels itself from its own callback on the third run, at about 30
        // ms, just when the single one is due. The third timer is cancelled before the event loop
        // has run at all.
        QVERIFY(f.run(
            "var n = 0;\n"
            "var id = every(10, function () { if (++n === 3) { cancel(id); log('every'); } });\n"
            "after(30, function () { log('after'); });\n"
            "var never = after(20, function () { log('never'); });\n"
            "cancel(never);\n"));
        QTRY_COMPARE(f.logged.size(), 3);
        // Gives the cancelled 20 ms timer time to show itself if it were still alive.
        QTest::qWait(60);
        // Compared as a set, since "every" and "after" fall due at about the same moment and may
        // come in either order. The host's own line is left out.
        QCOMPARE(QSet<QString>(f.logged.begin() + 1, f.logged.end()),
                 (QSet<QString>{"every", "after"}));
    }

    void passAndFailGiveTheVerdict()
    {
        ScriptFixture f;
        // Set up before the load, because pass and fail are called by top-level code and signal
        // during run().
        QSignalSpy verdicts(&f.host, &ScriptHost::verdict);
        QVERIFY(f.run("pass('vše v pořádku'); fail();"));
        // The first verdict does not end the script: fail() after pass() is reported too, with an
        // empty text as it was given none.
        QCOMPARE(verdicts.size(), 2);
        QCOMPARE(verdicts[0], (QVariantList{true, QStringLiteral("vše v pořádku")}));
        QCOMPARE(verdicts[1], (QVariantList{false, QString()}));
    }

    void theScriptSeesNoOtherFacilities()
    {
        ScriptFixture f;
        // typeof gives "undefined" for a name that does not exist instead of throwing, so the
        // script loads and can report all four.
        QVERIFY(f.run("log([typeof Qt, typeof XMLHttpRequest, typeof require, typeof console]"
                      ".join(' '));"));
        QCOMPARE(f.logged.value(1), "undefined undefined undefined undefined");
    }
};

// No window is needed; the core application still provides the event loop that timers and waits
// rely on.
QTEST_GUILESS_MAIN(TestScriptHost)
#include "tst_scripthost.moc"
