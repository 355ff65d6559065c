// The window "Rámce" on its own, over a capture store.
#include "analysis/widgets/TFrm_Ramce.h"
#include "capture/core/DataFiles.h"

#include "CaptureFixture.h"
#include "support/ScriptedDialogs.h"

// Qt
#include <QBuffer>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

namespace {

// Bus A has two address pairs, so the pair box has something to choose from once that protocol is
// selected.
const QByteArray kDefinitions =
    "[Modbus]\nSender=1\nReceiver=1\nStartByte=01\nFormat=HEX\nExtendedInfo=1\n"
    "LenghtType=Block\nLenghtPos=1\nCRCType=Word_LH\nCRCStart=1\nDecode=ModbusRTU\n"
    "0101=Stanice_1,Stanice_1\n"
    "[Bus A]\nSender=2\nReceiver=3\nStartByte=68\nFormat=HEX\nExtendedInfo=1\n"
    "LenghtType=Byte\nLenghtPos=4\nCRCType=Sum8\nCRCStart=2\n0105=Master,Meter5\n"
    "0107=Master,Meter7\n";

ProtocolTable definitions()
{
    return ProtocolTableOf(kDefinitions);
}

// Answers "Uložit CSV" with one file name.
class OneFileName : public FileDialogs
{
public:
    QString saveFileName(const QString&, const QString&, const QString&) override { return name; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    // Set by the test before it clicks the save button.
    QString name;
};

// The window with everything it is built on. Members are initialised in the order they are
// declared, so the window must stay last: its initialiser uses the table, the store and the file
// dialogs. It is also destroyed first, while those still exist.
struct Rig
{
    CaptureFixture f;
    ProtocolTable table = definitions();
    OneFileName files;
    ScriptedDialogs dialogs;
    TFrm_Ramce window{nullptr, table, f.store, &files};

    // Lists the capture as the event loop runs the window's steps.
    bool list()
    {
        window.showList();
        // qWaitFor runs the event loop, without which the steps would not go on. It returns false
        // if the list is not finished within 20 seconds.
        return QTest::qWaitFor([this] { return window.model().finished(); }, 20000);
    }
    QPoint cellCentre(int row, int column) const
    {
        // visualRect() counts from the viewport, so clicks at this point must go to the viewport
        // and not to the table itself.
        return window.Ramce_Seznam->visualRect(window.Ramce_Seznam->model()->index(row, column))
            .center();
    }
};

} // namespace

class TestFrmRamce : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The list is made in steps while the window stays responsive: the progress bar moves and
    // the frames found so far are shown before the last row is read.
    void listsInStepsWithProgress()
    {
        Rig rig;
        // Many steps' worth of rows, so that the test can catch the list half made. With a capture
        // that fits in one step, the check that the model is not finished would fail.
        const qint64 blocks = 40 * Analysis::FrameList::kChunkRows;
        for (qint64 i = 0; i < blocks; ++i)
            rig.f.block(i % 2 ? QStringLiteral("0103020064B9AF")
                              : QStringLiteral("01030000000AC5CD"),
                        i % 2 ? 'R' : 'S');
        rig.window.showList();
        // Checked before the event loop runs again: saving is blocked from the moment the listing
        // starts.
        QVERIFY(!rig.window.Butt_UlozitCSV->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return rig.window.model().rowCount() > 0; }, 20000));
        QVERIFY(!rig.window.model().finished()); // shown while the rest is read
        QVERIFY(rig.window.Ramce_Prubeh->value() < 1000);
        QVERIFY(QTest::qWaitFor([&] { return rig.window.model().finished(); }, 60000));
        QCOMPARE(rig.window.Ramce_Prubeh->value(), 1000);
        QCOMPARE(rig.window.Ramce_Pocet->text(),
                 QStringLiteral("Rámců: %1, chybných: 0").arg(blocks));
        QVERIFY(rig.window.Butt_UlozitCSV->isEnabled());
        QVERIFY(!rig.window.Ramce_Seznam->isColumnHidden(FrameTableModel::ContentColumn));
    }

    // A click on a frame asks for the cursor on its first byte.
    void clickChoosesTheFirstByte()
    {
        Rig rig;
        // Bytes 0 and 1 of the first block are EE, so its frame starts at byte 2, view column 4.
        // In the second block 39 filler bytes leave one place in the row of 40, so the frame
        // begins in the last column and runs on into the next stored row.
        rig.f.blocks({"EEEE68010503AABBCC3A", filler(39) + "68010703AABBCC3C"});
        QVERIFY(rig.list());
        QSignalSpy chosen(&rig.window, &TFrm_Ramce::frameChosen);
        QTest::mouseClick(rig.window.Ramce_Seznam->viewport(), Qt::LeftButton, {},
                          rig.cellCentre(1, FrameTableModel::SenderColumn));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0][0].toLongLong(), 1); // stored row
        QCOMPARE(chosen[0][1].toInt(), 41);     // view column of byte 39
        QTest::mouseClick(rig.window.Ramce_Seznam->viewport(), Qt::LeftButton, {},
                          rig.cellCentre(0, FrameTableModel::TimeColumn));
        QCOMPARE(chosen.size(), 2);
        // Byte 2 of stored row 0. The click was on the time column, so the position depends on the
        // row clicked and not on the cell.
        QCOMPARE(chosen[1][1].toInt(), 4);
    }

    void filtersByProtocolPairAndCheck_data()
    {
        QTest::addColumn<int>("protocol"); // combo index: 0 all
        QTest::addColumn<int>("pair");
        QTest::addColumn<int>("check");
        QTest::addColumn<QString>("counts");
        QTest::newRow("all") << 0 << 0 << 0 << "Rámců: 4, chybných: 1";
        // Index 0 means all, so Modbus is 1 and Bus A is 2. Three of the four frames are Bus A,
        // one of them damaged; the totals in brackets appear once a filter hides something.
        QTest::newRow("protocol") << 2 << 0 << 0 << "Rámců: 3, chybných: 1 (celkem 4, chybných 1)";
        // The second pair of Bus A is 0107, which has a single good frame.
        QTest::newRow("pair") << 2 << 2 << 0 << "Rámců: 1, chybných: 0 (celkem 4, chybných 1)";
        QTest::newRow("errors") << 0 << 0 << 2 << "Rámců: 1, chybných: 1 (celkem 4, chybných 1)";
    }
    void filtersByProtocolPairAndCheck()
    {
        QFETCH(int, protocol);
        QFETCH(int, pair);
        QFETCH(int, check);
        QFETCH(QString, counts);
        Rig rig;
        // The third frame ends in 3B although its bytes add up to 3A, which makes it the one
        // damaged frame.
        rig.f.blocks(
            {"01030000000AC5CD", "68010503AABBCC3A", "68050103AABBCC3B", "68010703AABBCC3C"});
        QVERIFY(rig.list());
        // QComboBox emits activated() for a choice by the user and not for setCurrentIndex(), so
        // the helper sends the signal itself.
        const auto choose = [](QComboBox* box, int index) {
            box->setCurrentIndex(index);
            Q_EMIT box->activated(index);
        };
        // The protocol has to be chosen first because it decides what the pair box holds: the
        // entry for all plus two pairs for Bus A, and just the entry for all in the other cases
        // tested.
        choose(rig.window.Ramce_Protokol, protocol);
        QCOMPARE(rig.window.Ramce_Stanice->count(), protocol == 2 ? 3 : 1);
        QCOMPARE(rig.window.Ramce_Stanice->isEnabled(), protocol > 0);
        choose(rig.window.Ramce_Stanice, pair);
        choose(rig.window.Ramce_Kontrola, check);
        QCOMPARE(rig.window.Ramce_Pocet->text(), counts);
    }

    // "Uložit CSV" writes what is shown in the format of --frames; a failure is reported.
    void savesCsv()
    {
        Rig rig;
        rig.f.blocks({"01030000000AC5CD", "68010503AABBCC3B"});
        QVERIFY(rig.list());
        rig.files.name = rig.f.dir.file(QStringLiteral("frames.csv"));
        rig.window.Butt_UlozitCSV->click();
        QCOMPARE(rig.f.dir.readFile(QStringLiteral("frames.csv")),
                 "time;dir;row;column;length;protocol;sender;receiver;check;reply_ms\n"
                 "10:00:00.000;R;0;0;8;Modbus;Stanice_1;Stanice_1;OK;\n"
                 "10:00:00.000;R;1;0;8;Bus A;Master;Meter5;Chyba;\n");
        QVERIFY(rig.dialogs.asked.isEmpty());
        // The folder does not exist, so the file cannot be opened and exactly one message naming
        // the path is expected.
        rig.files.name = rig.f.dir.file(QStringLiteral("no/such/folder/frames.csv"));
        rig.window.Butt_UlozitCSV->click();
        QCOMPARE(rig.dialogs.asked.size(), 1);
        QCOMPARE(rig.dialogs.asked[0].text, "Rámce se nepodařilo uložit do: " + rig.files.name);
    }

    // Shown again after the capture changed, the window lists it anew; unchanged, it keeps
    // its list.
    void listsAgainWhenTheCaptureChanged()
    {
        // Hiding and listing again stands for closing and reopening the window. Frames added to
        // the old list instead of replacing it would give 2 rows in the first check and 3 in the
        // second.
        Rig rig;
        rig.f.blocks({"01030000000AC5CD"});
        QVERIFY(rig.list());
        rig.window.hide();
        QVERIFY(rig.list());
        QCOMPARE(rig.window.model().rowCount(), 1);
        rig.f.blocks({"01030000000AC5CD"});
        rig.window.hide();
        QVERIFY(rig.list());
        QCOMPARE(rig.window.model().rowCount(), 2);
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestFrmRamce)
#include "tst_frm_ramce.moc"
