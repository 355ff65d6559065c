#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/IniFile.h"
#include "port/core/CommSession.h"
#include "port/core/PortControl.h"
#include "port/widgets/SendGroup.h"
#include "port/widgets/TDlg_NelzeVyslat.h"
#include "port/widgets/TDlg_SetComm.h"
#include "protocols/widgets/TFrm_Protokoly.h"

#include "support/FakeSerialDevice.h"
#include "support/PtyPair.h"
#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The window stays null until start(), so profiles and input lines can be set beforehand. It is
// declared last and therefore destroyed first, while the device it points to still exists.
struct MainFixture
{
    TempAppDir dir;
    ScriptedDialogs dialogs;
    FakeSerialDevice device;
    std::unique_ptr<THlavni> window;

    // A profile "Nový" blocking sends while CTS is active, with the given restriction timeout.
    void blockAtCts(bool timeoutOn = false)
    {
        IniFile profiles(dir.file("PortProfiles.INI"));
        CommSettings s;
        s.restrictions.blockWhenActive[LineCts] = true;
        s.restrictions.timeoutOn = timeoutOn;
        s.restrictions.seconds = 5;
        s.restrictions.sendOnTimeout = true;
        QVERIFY(Comm::WriteProfile(profiles, "Nový", s));
    }
    // The flag has to be stored before the window is constructed: with true, the port is already
    // open when the constructor returns.
    void start(bool portWasOpen)
    {
        App::ProgramSettings().writeBool("Booleans", "Open", portWasOpen);
        window = std::make_unique<THlavni>(&device);
    }
    // Searches the window's children at any depth. Without a name the first child of the type is
    // returned, so pass a name where several of a type may exist. The result is null when nothing
    // matches, and also requires start() to have run.
    template <typename T> T* find(const char* name = nullptr) const
    {
        return name ? window->findChild<T*>(QLatin1String(name)) : window->findChild<T*>();
    }
};

} // namespace

class TestSetCommAttach : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The first port is the fake device, the second a pseudo-terminal.
    void bothPortsOpenTurnSendingOff_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("hintWord");
        QTest::newRow("listening") << false << "odposlouchávají";
        QTest::newRow("forwarding") << true << "přeposílají";
    }
    void bothPortsOpenTurnSendingOff()
    {
        QFETCH(bool, forward);
        QFETCH(QString, hintWord);
        PtyPair far2;
        MainFixture f;
        {
            // The inner scope destroys this IniFile object before the window starts and uses the
            // same file.
            IniFile profiles(f.dir.file("PortProfiles.INI"));
            CommSettings s;
            s.port2 = far2.path();
            s.forward = forward;
            QVERIFY(Comm::WriteProfile(profiles, "Nový", s));
        }
        f.start(false);
        auto* control = f.find<PortControl>("PortControl");
        auto* group = f.find<SendGroup>("GroupBox1");
        auto* composer = f.find<SendComposer>("SendComposer");
        auto* protocols = f.find<TFrm_Protokoly>();
        QAction* terminal = f.window->Menu_Zobrazit_Terminal;
        // Kept because the blocking hint replaces this text while both ports are open, and closing
        // has to bring it back.
        const QString terminalHint = terminal->toolTip();
        terminal->trigger(); // terminal mode is left when both ports open
        QVERIFY(f.window->terminalShown());

        QVERIFY(control->OpenPort());
        QVERIFY(control->twoPortOpen());
        const QString hint = control->sendingBlockedHint();
        QVERIFY2(hint.contains(hintWord) && hint.contains(far2.path()), qPrintable(hint));
        QVERIFY(!group->isEnabled());
        QCOMPARE(group->toolTip(), hint);
        QVERIFY(!f.window->terminalShown());
        QVERIFY(!terminal->isEnabled());
        QCOMPARE(terminal->toolTip(), hint);
        QVERIFY(!protocols->Butt_Odeslat->isEnabled());
        QCOMPARE(protocols->Butt_Odeslat->toolTip(), hint);
        // Disabled buttons are not the only barrier: a direct call to the composer is refused as
        // well, with SendNotOpen although both ports are open, and nothing reaches the first
        // device.
        QCOMPARE(composer->SendBytes(QStringLiteral("41"), true, false), int(SendNotOpen));
        QVERIFY(f.device.writes.isEmpty());

        // Closing undoes each effect: the group's hint becomes empty, but the terminal action gets
        // back its earlier tool tip instead of an empty one.
        control->ClosePort();
        QVERIFY(group->isEnabled());
        QVERIFY(group->toolTip().isEmpty());
        QVERIFY(terminal->isEnabled());
        QCOMPARE(terminal->toolTip(), terminalHint);
        QVERIFY(protocols->Butt_Odeslat->isEnabled());
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    void firstStartBuildsTheSendingParts()
    {
        MainFixture f;
        f.start(false);
        auto* group = f.find<SendGroup>("GroupBox1");
        QVERIFY(group);
        QCOMPARE(group->parentWidget(), f.window->GroupBox1Host);
        QCOMPARE(group->title(), QStringLiteral("Vysílání na port"));
        QVERIFY(f.find<TDlg_SetComm>());
        QVERIFY(f.find<TDlg_NelzeVyslat>());
        QVERIFY(!f.find<TDlg_NelzeVyslat>()->isVisible());
        QVERIFY(f.find<SendComposer>("SendComposer"));
        QCOMPARE(f.find<QGroupBox>("GroupBox2")->title(),
                 QStringLiteral("RS232 ;   Zvolená předvolba: Nový"));
        QCOMPARE(IniFile(f.dir.file("PortProfiles.INI")).sections(), QStringList{"Nový"});
        // The fallback of -1 differs from the expected 1000, so a missing key cannot pass for a
        // stored one.
        QCOMPARE(App::ProgramSettings().readInteger("Values", "SendPeriod", -1), 1000);
        QVERIFY(!f.device.isOpen());
    }

    void portOpenAtTheLastExitIsReopened()
    {
        MainFixture f;
        f.start(true);
        QVERIFY(f.device.isOpen());
        QVERIFY(f.find<PortControl>()->statusText().startsWith("Port: COM1;"));
        QVERIFY(App::ProgramSettings().readBool("Booleans", "Open", false));
    }

    void heldSendShowsTheWaitingDialogUntilCtsDrops()
    {
        MainFixture f;
        f.blockAtCts();
        // Only CTS blocks here. DCD is on as well to tell the rows of the dialog apart: it must
        // appear among the active lines but not among the blocking ones.
        f.device.setInputLines({.cts = true, .dcd = true});
        f.start(true);
        auto* group = f.find<SendGroup>();
        group->TextHex->setEditText("0041");
        group->Butt_Odeslat->click();

        auto* dlg = f.find<TDlg_NelzeVyslat>();
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->windowTitle(),
                 QStringLiteral("Omezení vysílání, čeká se na změnu některých signálů"));
        // Collects which of a row's labels are shown. Row 0 follows the lines that block when
        // active, row 2 the lines active now; CTS is at index 0 and DCD at index 2, hence
        // {1,0,0,0} against {1,0,1,0}.
        const auto shown = [dlg](int row) {
            QList<bool> v;
            for (QLabel* label : dlg->LineLabels[size_t(row)])
                v.append(label->isVisibleTo(dlg));
            return v;
        };
        QCOMPARE(shown(0), (QList<bool>{true, false, false, false}));
        QCOMPARE(shown(1), (QList<bool>{false, false, false, false}));
        QCOMPARE(shown(2), (QList<bool>{true, false, true, false}));
        QCOMPARE(dlg->TextKOdeslHEX->text(), QStringLiteral("0041"));
        QCOMPARE(dlg->TextKOdeslASC->text(), QStringLiteral(" A"));
        QCOMPARE(dlg->LAB_PoUplynTimeoutu->text(), QStringLiteral("Timeout není aktivován."));
        QCOMPARE(dlg->LAB_OmezTimeOut->text(), QStringLiteral("0:00:00"));
        QVERIFY(!dlg->Butt_ZrusitTimeout->isEnabled());
        QVERIFY(!dlg->PROGR_OmezTimeOut->isEnabled());
        QVERIFY(f.device.writes.isEmpty());

        // CTS drops while DCD stays on, which is enough to release the send at once. The length 2
        // is needed in the expected value because its first byte is zero.
        f.device.setInputLines({.dcd = true});
        QVERIFY(!dlg->isVisible());
        QCOMPARE(f.device.writes, QByteArrayList{QByteArray("\0A", 2)});
    }

    void countdownShowsInTheWaitingDialog()
    {
        MainFixture f;
        f.blockAtCts(true);
        f.device.setInputLines({.cts = true});
        f.start(true);
        auto* restrictions = f.find<SendRestrictions>("SendRestrictions");
        QCOMPARE(f.find<SendComposer>()->SendBytes("01", false, true), int(SendHeld));
        auto* dlg = f.find<TDlg_NelzeVyslat>();
        QCOMPARE(dlg->LAB_PoUplynTimeoutu->text(), QStringLiteral("\"Ignorovat a vyslat\""));
        QCOMPARE(dlg->PROGR_OmezTimeOut->maximum(), 5);
        QCOMPARE(dlg->PROGR_OmezTimeOut->value(), 5);
        QVERIFY(!dlg->Butt_IgnorovatAVyslat->font().underline());
        // Calling the timer's slot directly lets two of the five seconds pass without waiting,
        // which leaves 0:00:03.
        restrictions->TIMER_OmezTimeOutTimer();
        restrictions->TIMER_OmezTimeOutTimer();
        QCOMPARE(dlg->LAB_OmezTimeOut->text(), QStringLiteral("0:00:03"));
        QCOMPARE(dlg->PROGR_OmezTimeOut->value(), 3);
        QVERIFY(dlg->Butt_IgnorovatAVyslat->font().underline());
        QVERIFY(!dlg->Butt_ZavritAZrusit->font().underline());

        // Cancelling the timeout ends the countdown and its underlined default, but not the hold:
        // the dialog stays open and the send still waits.
        dlg->Butt_ZrusitTimeout->click();
        QCOMPARE(dlg->LAB_PoUplynTimeoutu->text(),
                 QStringLiteral("Timeout byl zrušen uživatelem."));
        QVERIFY(!dlg->Butt_IgnorovatAVyslat->font().underline());
        QVERIFY(dlg->isVisible());

        dlg->close(); // the window frame drops the send
        QVERIFY(!dlg->isVisible());
        // CTS is released only after the dialog was closed. A send that had merely been hidden
        // would be written now.
        f.device.setInputLines({});
        QVERIFY(f.device.writes.isEmpty());
    }

    void settingsActionShowsTheDialogModally()
    {
        MainFixture f;
        f.start(false);
        auto* dlg = f.find<TDlg_SetComm>();
        bool wasModal = false;
        // Queued before the action is triggered, because trigger() does not return while the modal
        // dialog runs. The lambda runs inside the dialog's event loop, notes its state and closes
        // it by OK; without it the test would hang.
        QTimer::singleShot(0, dlg, [dlg, &wasModal] {
            wasModal = dlg->isVisible() && dlg->isModal();
            dlg->CPSET_BAUD->setCurrentText("300");
            dlg->Butt_CpsetOK->click();
        });
        f.window->Menu_Nastaveni_Komunikace->trigger();
        QVERIFY(wasModal);
        QVERIFY(!dlg->isVisible());
        // The new speed reaches the device although its port is closed, and the edited values no
        // longer count as the profile "Nový".
        QCOMPARE(f.device.lineSettings().baudRate, QStringLiteral("300"));
        QCOMPARE(f.find<QGroupBox>("GroupBox2")->title(),
                 QStringLiteral("RS232 ;   Zvolená předvolba: _Uživatelská"));
    }
};

QTEST_MAIN(TestSetCommAttach)
#include "tst_setcomm_attach.moc"
