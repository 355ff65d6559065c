#include "app/THlavni.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "port/PortFixture.h"
#include "port/core/Terminal.h"
#include "port/widgets/TerminalMode.h"
#include "port/widgets/TerminalView.h"

// Qt
#include <QAction>
#include <QLabel>
#include <QStackedWidget>
#include <QTextBlock>
#include <QtTest>

namespace {

// The main window over a scripted device, with the terminal mode attached.
struct WindowFixture
{
    TempAppDir dir;
    ScriptedDialogs dialogs;
    FakeSerialDevice device;
    THlavni window{&device};
    TerminalMode& mode = *window.findChild<TerminalMode*>();
    TerminalView& terminal = *mode.COMTerminal;

    WindowFixture()
    {
        window.pipeline().setReceiveTimeout(1);
        device.open();
    }
    void setTerminal(bool on)
    {
        if (window.Menu_Zobrazit_Terminal->isChecked() != on)
            window.Menu_Zobrazit_Terminal->trigger();
    }
    QList<QAction*> dataActions() const
    {
        return {window.Menu_Nastroje_Protokoly, window.Menu_Soubor_OtevritSSC,
                window.Menu_Soubor_UlozitSSC,   window.Menu_Soubor_ExportovatCSV,
                window.Menu_Zobrazit_ASCII,     window.Menu_Zobrazit_HEX,
                window.Menu_Hledat_Hledat};
    }
};

} // namespace

class TestTerminal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keysGiveTheirBytes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("letter") << int(Qt::Key_A) << none << "a" << QByteArray("a");
        QTest::newRow("shifted letter")
            << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << QByteArray("A");
        QTest::newRow("Czech letter") << int(Qt::Key_C) << none << "č" << QByteArray("\xE8");
        QTest::newRow("euro sign")
            << int(Qt::Key_E) << int(Qt::AltModifier) << "€" << QByteArray("\x80");
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << "\r" << QByteArray("\r");
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << QByteArray("\r");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b" << QByteArray("\b");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << "\x1B" << QByteArray("\x1B");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "\t" << QByteArray("\t");
        QTest::newRow("Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "" << QByteArray("\t");
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << "" << QByteArray("\x03");
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << "\x1A" << QByteArray("\x1A");
        QTest::newRow("Ctrl+[") << int(Qt::Key_BracketLeft) << ctrl << "" << QByteArray("\x1B");
        QTest::newRow("Ctrl+@") << int(Qt::Key_At) << ctrl << "" << QByteArray(1, '\0');
        QTest::newRow("Ctrl+digit") << int(Qt::Key_1) << ctrl << "1" << QByteArray();
        QTest::newRow("arrow") << int(Qt::Key_Left) << none << "" << QByteArray();
        QTest::newRow("function key") << int(Qt::Key_F1) << none << "" << QByteArray();
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << "\x7F" << QByteArray();
        QTest::newRow("Shift alone")
            << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << QByteArray();
    }
    void keysGiveTheirBytes()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Terminal::KeyBytes(key, Qt::KeyboardModifiers(modifiers), text), bytes);
    }

    void receivedBytesBecomeRunningText_data()
    {
        QTest::addColumn<QByteArrayList>("blocks");
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF breaks once") << QByteArrayList{"OK\r\n"} << "OK\n";
        QTest::newRow("next answer on the new line")
            << QByteArrayList{"OK\r\n", "next"} << "OK\nnext";
        QTest::newRow("CR LF split over blocks") << QByteArrayList{"A\r", "\nB"} << "A\nB";
        QTest::newRow("lone CR and lone LF") << QByteArrayList{"A\rB\nC"} << "A\nB\nC";
        QTest::newRow("LF CR is two breaks") << QByteArrayList{"A\n\rB"} << "A\n\nB";
        QTest::newRow("a block continues the line") << QByteArrayList{"AB", "CD"} << "ABCD";
        QTest::newRow("control bytes as symbols")
            << QByteArrayList{QByteArray("\x00\x07\x7F", 3)} << "\u2400\u2407\u2421";
        QTest::newRow("tab stays") << QByteArrayList{"a\tb"} << "a\tb";
        QTest::newRow("code page") << QByteArrayList{"\x8A\xE8"} << "Šč";
    }
    void receivedBytesBecomeRunningText()
    {
        QFETCH(QByteArrayList, blocks);
        QFETCH(QString, text);
        PortFixture<FakeSerialDevice> f;
        TerminalSession session(f.device, f.pipeline);
        QString shown;
        for (const QByteArray& block : blocks)
            shown += session.textOf(block);
        QCOMPARE(shown, text);
    }

    void longLinesContinueOnTheNextDisplayLine_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QByteArrayList>("blocks");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrapped at the width")
            << 4 << QByteArrayList{"abcdefghij"} << "abcd\nefgh\nij";
        QTest::newRow("a full line and CR LF break once")
            << 4 << QByteArrayList{"abcd\r\nef"} << "abcd\nef";
        QTest::newRow("a full line and a lone LF break once")
            << 4 << QByteArrayList{"abcd\nef"} << "abcd\nef";
        QTest::newRow("the column goes on over blocks")
            << 4 << QByteArrayList{"ab", "cdef", "\rgh"} << "abcd\nef\ngh";
        QTest::newRow("a tab goes to the next stop")
            << 10 << QByteArrayList{"a\tbc\tde"} << "a\tbc\n\tde";
        QTest::newRow("a tab that does not fit starts the next line")
            << 12 << QByteArrayList{"abcdefghi\tx"} << "abcdefghi\n\tx";
    }
    void longLinesContinueOnTheNextDisplayLine()
    {
        QFETCH(int, columns);
        QFETCH(QByteArrayList, blocks);
        QFETCH(QString, text);
        PortFixture<FakeSerialDevice> f;
        TerminalSession session(f.device, f.pipeline);
        session.setColumns(columns);
        QString shown;
        for (const QByteArray& block : blocks)
            shown += session.textOf(block);
        QCOMPARE(shown, text);
    }

    void aHugeBlockGivesOnlyWhatTheScrollBackKeeps_data()
    {
        const int lines = TerminalSession::ScrollBackLines;
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<int>("lastLineLength");
        QByteArray numbered;
        for (int i = 0; i < lines + 7; ++i)
            numbered += QByteArray::number(i) + "\r\n";
        QTest::newRow("short lines") << numbered + "end"
                                     << "end" << 3;
        // 10 MiB without a line break, 100 characters a display line.
        QByteArray stream(10 << 20, 'x');
        stream.back() = 'y';
        QTest::newRow("no line break") << stream << "" << (6 + (10 << 20)) % 100;
        QTest::newRow("the first lines fill it exactly")
            << QByteArray(94 + 100 * (lines - 1) + 1, 'z') << "z" << 1;
    }
    void aHugeBlockGivesOnlyWhatTheScrollBackKeeps()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, lastLine);
        QFETCH(int, lastLineLength);
        PortFixture<FakeSerialDevice> f;
        TerminalSession session(f.device, f.pipeline);
        session.setColumns(100);
        (void)session.textOf("before");
        const QString text = session.textOf(block);
        // The last lines of the whole text, after a break that ends what came before.
        TerminalSession reference(f.device, f.pipeline);
        reference.setColumns(100);
        const QString full = reference.textOf("before" + block);
        const QStringList fullLines = full.split(u'\n');
        const QStringList lines = text.split(u'\n');
        QCOMPARE(lines.size(), TerminalSession::ScrollBackLines + 1);
        QVERIFY(lines.first().isEmpty());
        QCOMPARE(lines.mid(1), fullLines.mid(fullLines.size() - TerminalSession::ScrollBackLines));
        QCOMPARE(lines.last().size(), lastLineLength);
        if (!lastLine.isEmpty())
            QCOMPARE(lines.last(), lastLine);
    }

    void keptTextEndsInTheLastLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("kept");
        QTest::newRow("fewer lines") << "a\nb\nc" << 3 << "a\nb\nc";
        QTest::newRow("one line more") << "a\nb\nc" << 2 << "\nb\nc";
        QTest::newRow("many more") << "a\nb\nc\nd\n" << 2 << "\nd\n";
    }
    void keptTextEndsInTheLastLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QString, kept);
        qsizetype breaks = text.count(u'\n');
        Terminal::KeepLastLines(text, breaks, lines);
        QCOMPARE(text, kept);
        QCOMPARE(breaks, kept.count(u'\n'));
    }

    void typingWritesOnlyWhenOpenAndRunning()
    {
        PortFixture<FakeSerialDevice> f;
        TerminalSession session(f.device, f.pipeline);
        session.ComTerminalKeyPress("A"); // closed
        f.device.open();
        session.ComTerminalKeyPress("B");
        f.pipeline.setPaused(true);
        session.ComTerminalKeyPress("C");
        f.pipeline.setPaused(false);
        session.ComTerminalKeyPress("D");
        QCOMPARE(f.device.writes, (QByteArrayList{"B", "D"}));
        // Typed bytes are not captured.
        QCOMPARE(f.store.rowCount(), qint64(0));
    }

    void modeSwitchesTheViewsThePanelAndTheActions()
    {
        WindowFixture f;
        QVERIFY(f.window.Menu_Zobrazit_Terminal->isEnabled());
        QVERIFY(!f.window.Menu_Zobrazit_Terminal->isChecked());
        QCOMPARE(f.window.BottomStack->currentWidget(), f.window.CapturePane);
        QCOMPARE(f.terminal.objectName(), QStringLiteral("COMTerminal"));
        QCOMPARE(f.mode.Panel_PozastavenoTerminal->text(),
                 QStringLiteral("Komunikace je pozastavena, v režimu TERMINÁL nejsou přístupné "
                                "žádné funkce pro práci s daty."));
        // A hidden action cannot be enabled; "Protokoly ..." is shown only with ShowProtocols.
        for (QAction* action : f.dataActions()) {
            action->setVisible(true);
            action->setEnabled(true);
        }

        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.setTerminal(true);
        QVERIFY(f.window.terminalShown());
        QCOMPARE(f.window.BottomStack->currentWidget(), &f.terminal);
        QCOMPARE(QApplication::focusWidget(), &f.terminal);
        QVERIFY(!f.mode.Panel_PozastavenoTerminal->isHidden());
        // Pausing shows the paused panel, and the notice covers it.
        f.window.Menu_Komunikace_Pause->trigger();
        QTRY_VERIFY(f.mode.Panel_PozastavenoTerminal->isVisible());
        QCOMPARE(f.mode.Panel_PozastavenoTerminal->geometry(), f.window.Panel_Pozastaveno->rect());
        f.window.Menu_Komunikace_Pause->trigger();
        for (QAction* action : f.dataActions())
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));

        f.setTerminal(false);
        QVERIFY(!f.window.terminalShown());
        QCOMPARE(f.window.BottomStack->currentWidget(), f.window.CapturePane);
        QVERIFY(f.mode.Panel_PozastavenoTerminal->isHidden());
        // The search is enabled exactly while paused, and the pause was left above.
        for (QAction* action : f.dataActions())
            QVERIFY2(action->isEnabled() == (action != f.window.Menu_Hledat_Hledat),
                     qPrintable(action->objectName()));
    }

    void actionsReturnToTheStateOthersGaveThem()
    {
        WindowFixture f;
        f.window.Menu_Soubor_OtevritSSC->setEnabled(false);
        QVERIFY(!f.window.Menu_Soubor_UlozitSSC->isEnabled()); // nothing captured yet
        f.setTerminal(true);
        // A received block enables saving and export while the terminal is shown.
        f.device.feed("data");
        QTRY_VERIFY(f.window.Menu_Soubor_UlozitSSC->isEnabled());
        QVERIFY(f.window.Menu_Soubor_ExportovatCSV->isEnabled());
        QVERIFY(!f.window.Menu_Hledat_Hledat->isEnabled());
        f.setTerminal(false);
        QVERIFY(f.window.Menu_Soubor_UlozitSSC->isEnabled());
        QVERIFY(!f.window.Menu_Soubor_OtevritSSC->isEnabled());
    }

    void hiddenActionsAreLeftAlone()
    {
        WindowFixture f;
        QAction* protokoly = f.window.Menu_Nastroje_Protokoly;
        protokoly->setVisible(false);
        protokoly->setEnabled(true);
        f.setTerminal(true);
        f.setTerminal(false);
        protokoly->setVisible(true);
        QVERIFY(protokoly->isEnabled());
    }

    void typedKeysGoToThePortOneWriteEach()
    {
        WindowFixture f;
        f.setTerminal(true);
        QTest::keyClicks(&f.terminal, QStringLiteral("AB"));
        QTest::keyClick(&f.terminal, Qt::Key_Return);
        QCOMPARE(f.device.writes, (QByteArrayList{"A", "B", "\r"}));
        QVERIFY(f.terminal.toPlainText().isEmpty());

        f.window.Menu_Komunikace_Pause->trigger();
        QTest::keyClicks(&f.terminal, QStringLiteral("C"));
        QCOMPARE(f.device.writes.size(), 3);
    }

    void everyKeyWithACodeGoesToThePort_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("action"); // the one action the key triggers, if any
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << QByteArray("\t")
                             << QString();
        QTest::newRow("Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << QByteArray("\t") << QString();
        // Shortcuts of the window elsewhere.
        QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ctrl << QByteArray("\x10") << QString();
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << QByteArray("\x12") << QString();
        QTest::newRow("Ctrl+Shift+C")
            << int(Qt::Key_C) << int(ctrl | Qt::ShiftModifier) << QByteArray("\x03") << QString();
        // Ctrl+T leaves terminal mode; a shortcut without a control code keeps its action.
        QTest::newRow("Ctrl+T") << int(Qt::Key_T) << ctrl << QByteArray()
                                << QStringLiteral("Menu_Zobrazit_Terminal");
        QTest::newRow("Ctrl+Del") << int(Qt::Key_Delete) << ctrl << QByteArray()
                                  << QStringLiteral("Menu_Komunikace_VymazatObsah");
    }
    void everyKeyWithACodeGoesToThePort()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, written);
        QFETCH(QString, action);
        WindowFixture f;
        f.device.feed("shown");
        QTRY_COMPARE(f.window.store().rowCount(), qint64(1));
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.setTerminal(true);
        // The Edit actions a paused capture with a block would offer, so that their shortcuts
        // are live.
        f.window.Menu_Editace_KopirovatBlok->setEnabled(true);
        f.window.Menu_Nastroje_ReportBug->setEnabled(true);
        QStringList triggered;
        for (QAction* each : f.window.findChildren<QAction*>())
            connect(each, &QAction::triggered, &f.window,
                    [&triggered, each] { triggered.append(each->objectName()); });

        QTest::keyClick(&f.terminal, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.device.writes, written.isEmpty() ? QByteArrayList() : QByteArrayList{written});
        QCOMPARE(triggered, action.isEmpty() ? QStringList() : QStringList{action});
        const bool left = action == QLatin1String("Menu_Zobrazit_Terminal");
        QCOMPARE(f.window.terminalShown(), !left);
        if (!left)
            QCOMPARE(QApplication::focusWidget(), &f.terminal);
        QVERIFY(!f.window.pipeline().Paused());
    }

    void receivedBlocksAreShownAlsoWhenHidden()
    {
        WindowFixture f;
        f.device.feed("hidden\r\n");
        QTRY_COMPARE(f.window.store().rowCount(), qint64(1));
        f.setTerminal(true);
        QCOMPARE(f.terminal.toPlainText(), QStringLiteral("hidden\n"));
        f.device.feed("OK");
        QTRY_COMPARE(f.terminal.toPlainText(), QStringLiteral("hidden\nOK"));
        QCOMPARE(f.terminal.textCursor().position(), f.terminal.toPlainText().size());
        // Sent blocks are captured but not shown.
        f.window.pipeline().AppendBlock("sent", 'S');
        QCOMPARE(f.terminal.toPlainText(), QStringLiteral("hidden\nOK"));
    }

    void theViewKeepsTheScrollBackShownOrHidden_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }
    void theViewKeepsTheScrollBackShownOrHidden()
    {
        QFETCH(bool, shown);
        WindowFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.setTerminal(true);
        const int columns = f.terminal.columns();
        f.setTerminal(shown);
        QString received;
        connect(f.window.findChild<TerminalSession*>(), &TerminalSession::textReceived,
                [&received](const QString& text) { received += text; });
        // Blocks of long lines, and lines that end in some blocks.
        for (int i = 0; i < 40; ++i) {
            f.device.feed(QByteArray(columns * 700 + i, char('a' + i % 26)) +
                          (i % 3 ? QByteArray() : QByteArray("\r\n")));
            f.window.pipeline().RCVTimeOutTimer();
            if (!shown)
                QVERIFY(f.terminal.toPlainText().isEmpty());
        }
        f.setTerminal(true);
        const QStringList all = received.split(u'\n');
        QTRY_COMPARE(f.terminal.toPlainText().size(),
                     all.mid(all.size() - TerminalSession::ScrollBackLines).join(u'\n').size());
        const QStringList lines = f.terminal.toPlainText().split(u'\n');
        QCOMPARE(f.terminal.document()->blockCount(), TerminalSession::ScrollBackLines);
        QCOMPARE(lines, all.mid(all.size() - TerminalSession::ScrollBackLines));
        for (const QString& line : lines)
            QVERIFY(line.size() <= columns);
        // A full display line fits the view: the view does not wrap it again.
        (void)f.terminal.grab();
        QTextBlock full = f.terminal.document()->lastBlock();
        while (full.text().size() != columns)
            full = full.previous();
        QVERIFY(full.layout()->lineCount() > 0); // laid out: in view
        QCOMPARE(full.layout()->lineCount(), 1);
        QCOMPARE(f.terminal.textCursor().position(), f.terminal.document()->characterCount() - 1);
    }

    void pausedBlocksDoNotReachTheTerminal()
    {
        WindowFixture f;
        f.setTerminal(true);
        f.window.Menu_Komunikace_Pause->trigger();
        f.device.feed("dropped");
        QTest::qWait(20);
        f.window.Menu_Komunikace_Pause->trigger();
        f.device.feed("kept");
        QTRY_COMPARE(f.terminal.toPlainText(), QStringLiteral("kept"));
    }

    void clearingWithTheTerminalShownEmptiesOnlyTheTerminal()
    {
        WindowFixture f;
        f.device.feed("A\r");
        QTRY_COMPARE(f.window.store().rowCount(), qint64(1));
        f.setTerminal(true);
        f.window.Menu_Komunikace_VymazatObsah->trigger();
        QVERIFY(f.terminal.toPlainText().isEmpty());
        QVERIFY(f.dialogs.asked.isEmpty());
        // A line feed after the clear is a line break of its own.
        f.device.feed("\nB");
        QTRY_COMPARE(f.terminal.toPlainText(), QStringLiteral("\nB"));
        f.setTerminal(false);
        QCOMPARE(f.window.store().rowCount(), qint64(2));
    }
};

QTEST_MAIN(TestTerminal)
#include "tst_terminal.moc"
