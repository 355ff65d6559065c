/*
 * Drives a SendGroup by clicks, keystrokes and emitted signals, then compares the composer's
 * state, the state of the controls and the bytes the fake device recorded. Input travels from a
 * widget to the composer and, on a send, on to f.device.writes; loaded histories and protocol
 * frames travel the other way, from the composer to the boxes. Each test builds its own
 * GroupFixture, so no test sees the writes or dialogs of another. Signals that Qt emits only for a
 * real user are emitted by hand where a test needs them.
 */
#include "SendingFixture.h"

#include "base/core/IniFile.h"
#include "port/widgets/HexLineEdit.h"
#include "port/widgets/SendGroup.h"

// Qt
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// The composer belongs to the base class, so it exists before the group that is built on it and is
// destroyed after it.
struct GroupFixture : SendingFixture
{
    SendGroup group{composer};
    GroupFixture()
    {
        group.resize(468, 112); // its size in the main window
        // The tests read positions and set the focus, and a hidden widget has neither a settled
        // layout nor the focus.
        group.show();
    }
};

} // namespace

class TestSendGroup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The clicks are object names, run in the order given. Format and source are not independent,
    // so the rows check where a sequence ends, not what a single button does.
    void radioButtonsSetFormatAndSource_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<SendFormat>("format");
        QTest::addColumn<SendSource>("source");
        QTest::newRow("ascii") << QStringList{"RB_Ascii"} << SendFormat::Ascii << SendSource::Text;
        QTest::newRow("back to hex")
            << QStringList{"RB_Ascii", "RB_HEX"} << SendFormat::Hex << SendSource::Text;
        // Joined ASCII and HEX exists only for typed text: choosing the file afterwards moves the
        // format to plain ASCII.
        QTest::newRow("file leaves ascii+hex")
            << QStringList{"RB_AsciiAndHex", "RB_Soubor"} << SendFormat::Ascii << SendSource::File;
        QTest::newRow("hex file, then text")
            << QStringList{"RB_Soubor", "RB_HEX", "RB_Text"} << SendFormat::Hex << SendSource::Text;
    }
    void radioButtonsSetFormatAndSource()
    {
        QFETCH(QStringList, clicks);
        QFETCH(SendFormat, format);
        QFETCH(SendSource, source);
        GroupFixture f;
        for (const QString& name : clicks)
            f.group.findChild<QRadioButton*>(name)->click();
        QCOMPARE(f.composer.format(), format);
        QCOMPARE(f.composer.source(), source);
        // Comparing with a condition checks both directions: the button must be on for the
        // matching format and off for the others.
        QCOMPARE(f.group.RB_Ascii->isChecked(), format == SendFormat::Ascii);
        QCOMPARE(f.group.RB_Soubor->isChecked(), source == SendSource::File);
        // The expected enabling comes from the composer instead of the table, so this part checks
        // that the widgets mirror enabling(), whatever it returns for the row.
        const ComposerEnabling e = f.composer.enabling();
        QCOMPARE(f.group.TextAsc->isEnabled(), e.textAsc);
        QCOMPARE(f.group.TextHex->isEnabled(), e.textHex);
        QCOMPARE(f.group.PeriodSoubor->isEnabled(), e.file);
        QCOMPARE(f.group.PeriodSouborButton->isEnabled(), e.file);
        QCOMPARE(f.group.CB_HexAndAsc->isEnabled(), e.asciiAndHex);
        QCOMPARE(f.group.RB_AsciiAndHex->isEnabled(), e.asciiAndHex);
    }

    void orderPlacesTheBoxesInJoinOrder()
    {
        GroupFixture f;
        const auto positions = [&f] {
            // Lets the posted layout events run; read at once, the positions would still be those
            // of the previous order.
            QTest::qWait(0);
            // x() is relative to the parent widget, so the radio buttons are mapped to the group
            // before they are compared.
            const auto x = [&f](const QWidget* w) { return w->mapTo(&f.group, QPoint()).x(); };
            return QList<bool>{x(f.group.RB_Ascii) < x(f.group.RB_HEX),
                               f.group.TextAsc->x() < f.group.TextHex->x()};
        };
        QCOMPARE(positions(), (QList<bool>{true, true}));
        f.group.CB_HexAndAsc->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the test emits it.
        f.group.CB_HexAndAsc->activated(1);
        QCOMPARE(f.composer.order(), JoinOrder::HexFirst);
        QCOMPARE(positions(), (QList<bool>{false, false}));
        // The default -1 is no valid index, so a missing key cannot pass for a stored choice.
        QCOMPARE(App::ProgramSettings().readInteger("Values", "CB_HexAndAsc", -1), 1);
    }

    void typedTextIsSentByEnterWhileTheButtonIsEnabled()
    {
        GroupFixture f;
        QTest::keyClicks(f.group.TextHex, "0a0b"); // the box has the focus, not its edit line
        QCOMPARE(f.composer.textHex(), QStringLiteral("0a0b"));
        QTest::keyClick(f.group.TextHex, Qt::Key_Return);
        QCOMPARE(f.device.writes, QByteArrayList{QByteArray::fromHex("0A0B")});
        QCOMPARE(f.group.TextHex->count(), 0); // a sent text is not remembered

        f.group.CB_PeriodSnd->click(); // periodic sending disables the button
        QVERIFY(f.composer.periodic());
        QVERIFY(!f.group.Butt_Odeslat->isEnabled());
        QTest::keyClick(f.group.TextHex, Qt::Key_Return);
        // Still the one write from before: Enter must follow the button's state and send nothing
        // while it is disabled.
        QCOMPARE(f.device.writes.size(), 1);
    }

    void longTextsAreSentWhole_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("fromHistory");
        QTest::addColumn<QByteArray>("bytes");
        // Makes 20001 bytes, that is 40002 hex digits, more than the 32767 characters a QLineEdit
        // takes by default. The differing last byte shows whether the tail arrived.
        const QByteArray longBytes = QByteArray(20000, '\x5A') + "\x01";
        QTest::newRow("typed hex") << "TextHex" << false << longBytes;
        QTest::newRow("hex from the history") << "TextHex" << true << longBytes;
        QTest::newRow("typed text") << "TextAsc" << false << QByteArray(40000, 'a');
        QTest::newRow("text from the history") << "TextAsc" << true << QByteArray(40000, 'a');
    }
    void longTextsAreSentWhole()
    {
        QFETCH(QString, box);
        QFETCH(bool, fromHistory);
        QFETCH(QByteArray, bytes);
        GroupFixture f;
        const bool hexBox = box == "TextHex";
        const QByteArray text = hexBox ? bytes.toHex() : bytes;
        if (!hexBox)
            f.group.RB_Ascii->click();
        QComboBox* combo = hexBox ? f.group.TextHex : f.group.TextAsc;
        if (fromHistory) {
            // One entry per line: "00" becomes item 0 and the long text item 1, which is selected
            // below, so the text reaches the edit line from the list and not by typing.
            f.dir.writeFile(box + ".DAT", "00\r\n" + text + "\r\n");
            f.composer.LoadSettings(f.dir.path());
            // Chosen again so that the test does not depend on the format that loading leaves
            // selected.
            if (!hexBox)
                f.group.RB_Ascii->click();
            combo->setCurrentIndex(1);
        } else {
            combo->setEditText(QString::fromLatin1(text));
        }
        // Tells a text cut by the widget from one cut later, on its way to the device.
        QCOMPARE(combo->currentText().size(), text.size());
        f.group.Butt_Odeslat->click();
        QVERIFY(f.dialogs.asked.isEmpty());
        QCOMPARE(f.device.writes, QByteArrayList{bytes});
    }

    // "0G" is not valid hex, so the tick fails with a single message. The failure has to switch
    // periodic sending off, which also enables the button again.
    void failedSendClearsThePeriodicSwitch()
    {
        GroupFixture f;
        f.group.TextHex->setEditText("0G");
        f.group.CB_PeriodSnd->click();
        f.composer.OdesliExecute(); // a tick
        QVERIFY(!f.group.CB_PeriodSnd->isChecked());
        QVERIFY(f.group.Butt_Odeslat->isEnabled());
        QCOMPARE(f.dialogs.asked.size(), 1);
    }

    void periodIsAppliedWhenTheBoxIsLeft()
    {
        GroupFixture f;
        f.group.SendPeriod->setValue(250);
        // A changed value alone is not applied; otherwise typing 250 would pass through periods of
        // 2 and 25.
        QCOMPARE(f.composer.period(), 1000);
        f.group.SendPeriod->editingFinished();
        QCOMPARE(f.composer.period(), 250);
        QCOMPARE(App::ProgramSettings().readInteger("Values", "SendPeriod", -1), 250);
        QCOMPARE(f.group.SendPeriod->maximum(), 65535);
        QCOMPARE(f.group.SendPeriod->singleStep(), 10);
    }

    void chosenFileIsShownAndSent()
    {
        GroupFixture f;
        f.dir.writeFile("data.txt", "AB");
        f.group.RB_Ascii->click();
        f.group.RB_Soubor->click();
        // The group asks this replaceable function for a path, so no modal file dialog opens
        // during the test.
        f.group.chooseFile = [&f] { return f.dir.file("data.txt"); };
        f.group.PeriodSouborButton->click();
        QCOMPARE(f.group.PeriodSoubor->text(), f.dir.file("data.txt"));
        f.group.Butt_Odeslat->click();
        QCOMPARE(f.device.writes, QByteArrayList{"AB"});

        // An empty name stands for a cancelled choice and must leave the earlier path in place.
        f.group.chooseFile = [] { return QString(); }; // cancelled
        f.group.PeriodSouborButton->click();
        QCOMPARE(f.group.PeriodSoubor->text(), f.dir.file("data.txt"));
    }

    void historyAndProtocolFramesReachTheBoxes()
    {
        GroupFixture f;
        f.dir.writeFile("TextHex.DAT", "0102\r\nAABB\r\n");
        f.composer.LoadSettings(f.dir.path());
        QCOMPARE(f.group.TextHex->count(), 2);
        QCOMPARE(f.group.TextHex->itemText(1), QStringLiteral("AABB"));
        f.composer.fillFromProtocol(QStringLiteral("010203"));
        QCOMPARE(f.group.TextHex->currentText(), QStringLiteral("010203"));
    }

    void pastedHexIsCleanedTypedHexIsChecked()
    {
        GroupFixture f;
        QLineEdit* edit = f.group.TextHex->lineEdit();
        QGuiApplication::clipboard()->setText(QStringLiteral("0x01, 0x03"));
        edit->setFocus();
        // Pasting strips the prefixes, the comma and the space: "0x01, 0x03" becomes "0103".
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(f.composer.textHex(), QStringLiteral("0103"));
        // The context menu's command pastes the same way, at the cursor.
        edit->setCursorPosition(2);
        // The cursor stands after "01", so the cleaned "AABB" lands between the two bytes and
        // gives "01AABB03".
        QGuiApplication::clipboard()->setText(QStringLiteral("AA:BB"));
        const std::unique_ptr<QMenu> menu(qobject_cast<HexLineEdit*>(edit)->createContextMenu());
        // The command is found by the shortcut that follows the tab in its text, which does not
        // depend on the language of the menu.
        const QString paste =
            u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        QAction* command = nullptr;
        for (QAction* action : menu->actions())
            if (action->text().endsWith(paste))
                command = action;
        QVERIFY(command);
        command->trigger();
        QCOMPARE(f.composer.textHex(), QStringLiteral("01AABB03"));
        f.group.Butt_Odeslat->click();
        QCOMPARE(f.device.writes, QByteArrayList{QByteArray::fromHex("01AABB03")});

        // Typed separators are the user's text: refused when sent.
        f.group.TextHex->setEditText(QString());
        QTest::keyClicks(f.group.TextHex, "0A 1B");
        QCOMPARE(f.composer.textHex(), QStringLiteral("0A 1B"));
        f.group.Butt_Odeslat->click();
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, QStringLiteral("Chybný formát HEX !!"));
        // The only write is still the pasted text; the refused one added a dialog but no bytes.
        QCOMPARE(f.device.writes.size(), 1);
    }

    void lineEndBoxStandsBesideTheAsciiBox()
    {
        GroupFixture f;
        QCOMPARE(f.group.CB_KonecRadku->text(), QStringLiteral("Přidat konec řádku"));
        QVERIFY(!f.group.CB_KonecRadku->isChecked());
        f.group.RB_HEX->click();
        QVERIFY(!f.group.CB_KonecRadku->isEnabled());
        f.group.RB_Ascii->click();
        QVERIFY(f.group.CB_KonecRadku->isEnabled());
        f.group.CB_KonecRadku->click();
        QVERIFY(f.composer.appendLineEnd());
        f.group.TextAsc->setEditText(QStringLiteral("AT"));
        f.group.Butt_Odeslat->click();
        QCOMPARE(f.device.writes, QByteArrayList{"AT\r"}); // CR until a line end is chosen
        // Right under the ASCII box, in either order of the boxes, with its whole caption.
        for (const int order : {1, 0}) {
            f.group.CB_HexAndAsc->activated(order);
            QTest::qWait(0);
            const QRect box = f.group.TextAsc->geometry();
            const QRect check = f.group.CB_KonecRadku->geometry();
            QCOMPARE(check.left(), box.left());
            // QRect::bottom() is top + height - 1: a box at 10 with height 20 has its bottom at
            // 29, so tops from 29 to 34 pass this check and the next.
            QVERIFY(check.top() >= box.bottom());
            QVERIFY(check.top() - box.bottom() < 6);
            QVERIFY(check.width() >= f.group.CB_KonecRadku->sizeHint().width());
        }
    }
};

QTEST_MAIN(TestSendGroup)
#include "tst_sendcomposer_group.moc"
