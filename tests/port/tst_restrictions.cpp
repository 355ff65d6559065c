/*
 * Tests how the state of the modem lines holds back a send, and the waiting state with its
 * countdown. SendRestrictions keeps a refused send until a retry finds the lines right, the user
 * forces or drops it, or the countdown ends. Waiting tests the restrictions alone with a recording
 * sender, SendingFixture adds a composer and a device, and SessionFixture runs a session in which
 * line changes cause the retry themselves. Where a test calls the timer's handler directly, one
 * call stands for one second.
 */
#include "SendingFixture.h"

#include "port/device/LoopbackDevice.h"

// Qt
#include <QtTest>

namespace {

using Lines = std::array<bool, ModemLineCount>;

// Rows are indexed in the order CTS, DSR, DCD, Ring, while the struct has ring before dcd.
// Designated initialisers must follow the struct's order, so the index constants do the mapping.
ModemSignals linesOf(const Lines& on)
{
    return {.cts = on[LineCts], .dsr = on[LineDsr], .ring = on[LineRing], .dcd = on[LineDcd]};
}

RestrictionSettings withTimeout(int h, int m, int s, bool sendOnTimeout)
{
    RestrictionSettings r;
    r.blockWhenActive[LineCts] = true;
    r.timeoutOn = true;
    r.hours = h;
    r.minutes = m;
    r.seconds = s;
    r.sendOnTimeout = sendOnTimeout;
    return r;
}

// The send restrictions alone, with the sends they make recorded.
struct Waiting
{
    RestrictionSettings settings;
    // The settings are read through this when they are needed, so a test may change them between
    // two holds. As this is captured here and in the sender, a Waiting must not be copied or
    // moved.
    SendRestrictions restrictions{[this] { return settings; }};
    struct Sent
    {
        QString hex;
        bool force;
        bool restart;
        bool operator==(const Sent&) const = default;
    };
    QList<Sent> sent;

    explicit Waiting(const RestrictionSettings& s) : settings(s)
    {
        restrictions.setSender([this](const QString& hex, bool force, bool restart) {
            sent.append({hex, force, restart});
            return int(hex.size() / 2);
        });
    }
    // Calls the timer's handler directly, so a test can run through minutes of countdown without
    // waiting for the real timer.
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            restrictions.TIMER_OmezTimeOutTimer();
    }
    const WaitingState& state() const { return restrictions.state(); }
};

} // namespace

class TestRestrictions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void restrictionTable_data()
    {
        QTest::addColumn<Lines>("blockWhen");
        QTest::addColumn<Lines>("onlyWhen");
        QTest::addColumn<Lines>("active");
        QTest::addColumn<bool>("blocked");
        const Lines none{};
        const Lines cts{true, false, false, false};
        const Lines dsr{false, true, false, false};
        const Lines ring{false, false, false, true};
        const Lines all{true, true, true, true};
        QTest::newRow("no switch") << none << none << all << false;
        QTest::newRow("not at CTS, CTS active") << cts << none << cts << true;
        QTest::newRow("not at CTS, CTS inactive") << cts << none << dsr << false;
        QTest::newRow("only at DSR, DSR inactive") << none << dsr << cts << true;
        QTest::newRow("only at DSR, DSR active") << none << dsr << dsr << false;
        QTest::newRow("CTS in both rows, active") << cts << cts << cts << true;
        // A line switched on in both rows can never be satisfied: active it blocks through the
        // first row, inactive through the second.
        QTest::newRow("CTS in both rows, inactive") << cts << cts << none << true;
        QTest::newRow("only at Ring, ringing") << none << ring << ring << false;
        QTest::newRow("not at Ring, ringing") << ring << none << ring << true;
        // The second row requires all of its lines. CTS, DSR and DCD are active but Ring is not,
        // so the send is blocked.
        QTest::newRow("only at all four, three active")
            << none << all << Lines{true, true, true, false} << true;
    }
    void restrictionTable()
    {
        QFETCH(Lines, blockWhen);
        QFETCH(Lines, onlyWhen);
        QFETCH(Lines, active);
        QFETCH(bool, blocked);
        RestrictionSettings r;
        r.blockWhenActive = blockWhen;
        r.sendOnlyWhenActive = onlyWhen;
        QCOMPARE(r.blocks(linesOf(active)), blocked);
    }

    void remainingTimeText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0:00:00";
        QTest::newRow("five") << 5 << "0:00:05";
        QTest::newRow("two minutes three") << 123 << "0:02:03";
        QTest::newRow("longest") << 23 * 3600 + 59 * 60 + 59 << "23:59:59";
    }
    void remainingTimeText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(RemainingText(seconds), text);
    }

    // A held send returns SendHeld and reaches neither the device nor the captured blocks. For
    // display the hex is put in upper case, and the bytes 00, 41 and 0A appear as a space, A and a
    // line feed. The rows run CTS, DSR, DCD, Ring, so active CTS and DCD give true, false, true,
    // false.
    void heldSendFillsTheDialog()
    {
        SendingFixture f;
        f.restrictions.blockWhenActive[LineCts] = true;
        f.restrictions.sendOnlyWhenActive[LineDsr] = true;
        f.restrictions.sendOnlyWhenActive[LineRing] = true;
        f.device.setInputLines({.cts = true, .dcd = true});
        QSignalSpy animation(&f.waiting, &SendRestrictions::animationRestart);

        QCOMPARE(f.composer.SendBytes("00410a", false, true), int(SendHeld));
        const WaitingState& s = f.waiting.state();
        QVERIFY(s.visible);
        QCOMPARE(s.heldHex, QStringLiteral("00410A"));
        QCOMPARE(s.heldAscii, QStringLiteral(" A\n"));
        QCOMPARE(s.blockRow, (Lines{true, false, false, false}));
        QCOMPARE(s.onlyRow, (Lines{false, true, false, true}));
        QCOMPARE(s.activeRow, (Lines{true, false, true, false}));
        QCOMPARE(animation.size(), 1);
        QVERIFY(f.device.writes.isEmpty());
        QVERIFY(f.blocks().isEmpty());
    }

    // retryHeld() may be called at any time: while the lines forbid it the send stays held, and
    // with nothing held it writes nothing.
    void allowedRetrySendsHeldBytesAndHides()
    {
        SendingFixture f;
        f.restrictions.sendOnlyWhenActive[LineDsr] = true;
        QCOMPARE(f.composer.SendBytes("0102", false, true), int(SendHeld));
        f.composer.retryHeld(); // still inactive: stays held
        QVERIFY(f.waiting.holding());
        QVERIFY(f.device.writes.isEmpty());

        f.device.setInputLines({.dsr = true});
        f.composer.retryHeld();
        QVERIFY(!f.waiting.holding());
        QCOMPARE(f.device.writes, QByteArrayList{QByteArray::fromHex("0102")});
        QCOMPARE(f.blocks(), (QList<CapturedBlock>{{'S', QByteArray::fromHex("0102")}}));
        f.composer.retryHeld(); // nothing held any more
        QCOMPARE(f.device.writes.size(), 1);
    }

    // The last argument of hold() tells a new attempt from a re-evaluation. With true the held
    // bytes are replaced and the countdown starts afresh: 30 less 5 beats is 25, then 30 again.
    void newAttemptReplacesHeldSendAndRestartsCountdown()
    {
        Waiting w(withTimeout(0, 0, 30, false));
        w.restrictions.hold("01", {.cts = true}, true);
        w.tick(5);
        QCOMPARE(w.state().remaining, 25);
        w.restrictions.hold("02", {.cts = true}, true);
        QCOMPARE(w.state().heldHex, QStringLiteral("02"));
        QCOMPARE(w.state().remaining, 30);
        QCOMPARE(w.state().total, 30);
    }

    // With false the shown lines are updated but the countdown goes on: 10 less 8 beats leaves 2,
    // still underlined. If it restarted here, a line that keeps changing could put off the timeout
    // for ever.
    void reevaluationKeepsTheCountdown()
    {
        Waiting w(withTimeout(0, 0, 10, true));
        w.restrictions.hold("01", {.cts = true}, true);
        w.tick(8);
        QVERIFY(w.state().underlineSend);
        w.restrictions.hold("01", {.cts = true, .dsr = true}, false);
        QCOMPARE(w.state().remaining, 2);
        QVERIFY(w.state().underlineSend);
        QCOMPARE(w.state().activeRow, (Lines{true, true, false, false}));
        QVERIFY(w.restrictions.TIMER_OmezTimeOut().isActive());
    }

    void countdownActsOneTickAfterZero_data()
    {
        QTest::addColumn<bool>("sendOnTimeout");
        QTest::addColumn<QString>("afterTimeout");
        QTest::newRow("send anyway") << true << "\"Ignorovat a vyslat\"";
        QTest::newRow("drop") << false << "\"Zavřít a zrušit\"";
    }
    // The beat that brings the count to 0 just shows 0:00:00, and the next one acts. A timeout of
    // 5 seconds thus takes six beats.
    void countdownActsOneTickAfterZero()
    {
        QFETCH(bool, sendOnTimeout);
        QFETCH(QString, afterTimeout);
        Waiting w(withTimeout(0, 0, 5, sendOnTimeout));
        w.restrictions.hold("4142", {.cts = true}, true);
        QCOMPARE(w.state().afterTimeout, afterTimeout);
        QVERIFY(w.state().countdownEnabled);
        QCOMPARE(w.state().total, 5);
        QVERIFY(w.restrictions.TIMER_OmezTimeOut().isActive());
        QCOMPARE(w.restrictions.TIMER_OmezTimeOut().interval(), 1000);

        QStringList shown{RemainingText(w.state().remaining)};
        QList<bool> underlined{w.state().underlineSend || w.state().underlineCancel};
        for (int i = 0; i < 5; ++i) {
            w.tick();
            shown.append(RemainingText(w.state().remaining));
            underlined.append(sendOnTimeout ? w.state().underlineSend : w.state().underlineCancel);
            QVERIFY(!(sendOnTimeout ? w.state().underlineCancel : w.state().underlineSend));
        }
        QCOMPARE(shown,
                 (QStringList{"0:00:05", "0:00:04", "0:00:03", "0:00:02", "0:00:01", "0:00:00"}));
        // For the counts 5, 4, 3, 2, 1, 0 the underline starts at 3 and stays to the end, on the
        // button whose action will follow.
        QCOMPARE(underlined, (QList<bool>{false, false, true, true, true, true}));
        QVERIFY(w.state().visible);
        QVERIFY(w.sent.isEmpty());

        w.tick(); // one second after 0:00:00
        QVERIFY(!w.state().visible);
        QVERIFY(!w.restrictions.TIMER_OmezTimeOut().isActive());
        // The send is forced because CTS still blocks; an ordinary one would be held again.
        const QList<Waiting::Sent> expected{{"4142", true, true}};
        QCOMPARE(w.sent, sendOnTimeout ? expected : QList<Waiting::Sent>{});
    }

    // Of 123 seconds one beat leaves 122, another 118 leave 4, and the next reaches 3, where the
    // underline starts.
    void underlineOnlyInTheLastSeconds()
    {
        Waiting w(withTimeout(0, 2, 3, false));
        w.restrictions.hold("01", {.cts = true}, true);
        w.tick(); // 0:02:02
        QVERIFY(!w.state().underlineCancel);
        w.tick(118); // 0:00:04
        QCOMPARE(RemainingText(w.state().remaining), QStringLiteral("0:00:04"));
        QVERIFY(!w.state().underlineCancel);
        w.tick();
        QVERIFY(w.state().underlineCancel);
    }

    // The count starts at 0, so the first beat is already the one that acts.
    void zeroTimeoutActsAtFirstTick()
    {
        Waiting w(withTimeout(0, 0, 0, true));
        w.restrictions.hold("01", {.cts = true}, true);
        QCOMPARE(RemainingText(w.state().remaining), QStringLiteral("0:00:00"));
        w.tick();
        QCOMPARE(w.sent.size(), 1);
        QVERIFY(!w.state().visible);
    }

    void timeoutOffShowsNotActivated()
    {
        RestrictionSettings r = withTimeout(0, 0, 5, true);
        // The 5 seconds remain in the settings but must neither show nor run. The send stays held
        // with no time limit.
        r.timeoutOn = false;
        Waiting w(r);
        w.restrictions.hold("01", {.cts = true}, true);
        QCOMPARE(w.state().afterTimeout, QStringLiteral("Timeout není aktivován."));
        QVERIFY(!w.state().countdownEnabled);
        QCOMPARE(RemainingText(w.state().remaining), QStringLiteral("0:00:00"));
        QVERIFY(!w.restrictions.TIMER_OmezTimeOut().isActive());
        QVERIFY(w.state().visible);
    }

    void timeoutSwitchedOffStopsARunningCountdown()
    {
        Waiting w(withTimeout(0, 0, 2, true));
        w.restrictions.hold("01", {.cts = true}, true);
        w.settings.timeoutOn = false;
        w.restrictions.hold("02", {.cts = true}, true);
        QVERIFY(!w.restrictions.TIMER_OmezTimeOut().isActive());
        w.tick(5); // beats after the switch-off do not act
        QVERIFY(w.sent.isEmpty());
        QVERIFY(w.state().visible);
    }

    // Cancelling the timeout ends the countdown but not the wait. The remaining time is then 0
    // without having run out, so 0 alone must not be taken as a reason to act. Once CTS drops, a
    // retry still sends the bytes.
    void cancelTimeoutKeepsTheSendHeld()
    {
        SendingFixture f;
        f.restrictions = withTimeout(0, 0, 5, true);
        f.device.setInputLines({.cts = true});
        QCOMPARE(f.composer.SendBytes("01", false, true), int(SendHeld));
        f.waiting.TIMER_OmezTimeOutTimer();
        f.waiting.TIMER_OmezTimeOutTimer();
        f.waiting.TIMER_OmezTimeOutTimer(); // 0:00:02, underlined
        f.waiting.Butt_ZrusitTimeoutClick();
        const WaitingState& s = f.waiting.state();
        QCOMPARE(s.afterTimeout, QStringLiteral("Timeout byl zrušen uživatelem."));
        QVERIFY(!s.countdownEnabled);
        QCOMPARE(s.remaining, 0);
        QVERIFY(!s.underlineSend && !s.underlineCancel);
        QVERIFY(!f.waiting.TIMER_OmezTimeOut().isActive());
        QVERIFY(s.visible);

        f.device.setInputLines({});
        f.composer.retryHeld();
        QCOMPARE(f.device.writes, QByteArrayList{QByteArray::fromHex("01")});
        QVERIFY(!f.waiting.holding());
    }

    void ignoreAndSendForcesTheHeldSend_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("port open") << true;
        QTest::newRow("port closed") << false;
    }
    // Forcing skips the check of the lines but does not open a port. With the device closed the
    // held bytes are dropped without a message.
    void ignoreAndSendForcesTheHeldSend()
    {
        QFETCH(bool, open);
        SendingFixture f;
        f.restrictions.blockWhenActive[LineCts] = true;
        f.device.setInputLines({.cts = true});
        QCOMPARE(f.composer.SendBytes("0A0B", false, true), int(SendHeld));
        if (!open)
            f.device.close();
        f.waiting.Butt_IgnorovatAVyslatClick();
        QVERIFY(!f.waiting.holding());
        const QList<CapturedBlock> sent{{'S', QByteArray::fromHex("0A0B")}};
        QCOMPARE(f.blocks(), open ? sent : QList<CapturedBlock>{});
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    void closeAndCancelDropsTheSend_data()
    {
        QTest::addColumn<bool>("byFrame");
        QTest::newRow("button") << false;
        QTest::newRow("window frame") << true;
    }
    // The button stops the timer at once, while closing by the frame leaves it running until its
    // next beat. Five beats are more than the 3 seconds need, and sendOnTimeout is on, so a
    // dropped send that was still counted down would be written.
    void closeAndCancelDropsTheSend()
    {
        QFETCH(bool, byFrame);
        SendingFixture f;
        f.restrictions = withTimeout(0, 0, 3, true);
        f.device.setInputLines({.cts = true});
        QCOMPARE(f.composer.SendBytes("01", false, true), int(SendHeld));
        if (byFrame)
            f.waiting.closedByFrame();
        else
            f.waiting.Butt_ZavritAZrusitClick();
        QVERIFY(!f.waiting.holding());
        QCOMPARE(f.waiting.TIMER_OmezTimeOut().isActive(), byFrame); // stops at its next beat
        for (int i = 0; i < 5; ++i)
            f.waiting.TIMER_OmezTimeOutTimer();
        QVERIFY(!f.waiting.TIMER_OmezTimeOut().isActive());
        f.device.setInputLines({});
        f.composer.retryHeld();
        QVERIFY(f.device.writes.isEmpty());
    }

    void countdownTimerSendsWhenItRunsOut()
    {
        SendingFixture f;
        // The composer below works with these restrictions, not with the fixture's own. The real
        // timer drives the countdown while QTRY_VERIFY runs the event loop: 2 seconds take three
        // beats, to 1, to 0 and then the send.
        SendRestrictions fast([&f] { return f.restrictions; }, nullptr, 5);
        SendComposer composer(f.device, f.pipeline, fast, App::ProgramSettings());
        f.restrictions = withTimeout(0, 0, 2, true);
        f.device.setInputLines({.cts = true});
        QCOMPARE(composer.SendBytes("55", false, true), int(SendHeld));
        QTRY_VERIFY(!fast.holding());
        QCOMPARE(f.device.writes, QByteArrayList{QByteArray::fromHex("55")});
        QTRY_VERIFY(!fast.TIMER_OmezTimeOut().isActive());
    }

    // The session evaluates a held send anew when an input line changes, but not for Ring. Active
    // Ring already satisfies the restriction, yet the send waits until DCD changes; that
    // evaluation sees Ring and sends 31, the character 1.
    void inputLineChangesRetryButRingDoesNot()
    {
        SessionFixture<FakeSerialDevice> f;
        f.session.StartUp();
        f.edit([](CommSettings& v) { v.restrictions.sendOnlyWhenActive[LineRing] = true; });
        f.control.OpenPort();
        QCOMPARE(f.session.composer().SendBytes("31", false, true), int(SendHeld));

        f.device.setInputLines({.ring = true}); // a ring indication is no trigger
        QVERIFY(f.session.restrictions().holding());
        QVERIFY(f.device.writes.isEmpty());

        f.device.setInputLines({.ring = true, .dcd = true}); // DCD changes: evaluated anew
        QVERIFY(!f.session.restrictions().holding());
        QCOMPARE(f.device.writes, QByteArrayList{"1"});
    }

    // The loopback device feeds RTS back as CTS, so RTS switched on blocks the send. Dropping RTS
    // drops CTS, the session retries, and the bytes go out and come back as an S block followed by
    // an R block. The QTRY macros keep the event loop running until this has happened.
    void loopbackCtsRestrictionHoldsUntilRtsDrops()
    {
        SessionFixture<LoopbackDevice> f;
        f.session.StartUp();
        QCOMPARE(f.device.lineSettings().port, LoopbackDevice::portName());
        f.edit([](CommSettings& v) {
            v.rts = true;
            v.restrictions.blockWhenActive[LineCts] = true;
        });
        QVERIFY(f.control.OpenPort());
        QTRY_VERIFY(f.control.leds().cts); // RTS drives CTS

        SendComposer& composer = f.session.composer();
        composer.setTextHex("414243");
        composer.OdesliExecute();
        const WaitingState& s = f.session.restrictions().state();
        QVERIFY(s.visible);
        QVERIFY(s.blockRow[LineCts] && s.activeRow[LineCts]);
        QVERIFY(f.blocks().isEmpty());

        QVERIFY(f.device.setRts(false)); // a real line change
        QTRY_VERIFY(!f.session.restrictions().holding());
        const QByteArray abc("ABC");
        QTRY_COMPARE(f.blocks(), (QList<CapturedBlock>{{'S', abc}, {'R', abc}}));
    }

    // RTS is on by default and keeps CTS active, so the lines do not release this send. It can
    // leave through the countdown alone.
    void loopbackCountdownSendsAfterTheTimeout()
    {
        SessionFixture<LoopbackDevice> f(5);
        f.session.StartUp();
        f.edit([](CommSettings& v) {
            v.restrictions.blockWhenActive[LineCts] = true;
            v.restrictions.timeoutOn = true;
            v.restrictions.seconds = 1;
            v.restrictions.sendOnTimeout = true;
        });
        QVERIFY(f.control.OpenPort());
        QTRY_VERIFY(f.control.leds().cts);
        QCOMPARE(f.session.composer().SendBytes("5A", false, true), int(SendHeld));
        QTRY_VERIFY(!f.session.restrictions().holding());
        QTRY_COMPARE(f.blocks(), (QList<CapturedBlock>{{'S', "Z"}, {'R', "Z"}}));
    }
};

// The timers need the event loop of the application object created here.
QTEST_GUILESS_MAIN(TestRestrictions)
#include "tst_restrictions.moc"
