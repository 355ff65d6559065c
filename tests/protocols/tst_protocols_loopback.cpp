// The protocol window in the whole program: frames go out through the composer's send path
// to the built-in loopback port and come back as received blocks.
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "port/device/PortDevice.h"
#include "protocols/widgets/TFrm_Protokoly.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

// The capture's blocks as (direction, hex text), read back from the store.
QList<QPair<char, QString>> blocks(CaptureStore& store)
{
    QList<QPair<char, QString>> out;
    for (qint64 r = 0; r < store.rowCount(); ++r) {
        const QStringList fields = store.read(r).fields();
        if (!fields[0].isEmpty())
            out.append({fields[0].at(0).toLatin1(), QString()});
        for (int c = 2; c < fields.size(); ++c)
            out.back().second += fields[c];
    }
    return out;
}

} // namespace

class TestProtocolsLoopback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sentFramesComeBackAndCountersAdvance()
    {
        TempAppDir dir;
        dir.writeFile("SerScope.INI",
                      "[Booleans]\r\nOpen=1\r\nShowProtocols=1\r\n"
                      "ShowChangesDlgAfterUpdate=0\r\n[Strings]\r\nLastProfil=Smyčka\r\n");
        dir.writeFile("PortProfiles.INI", "[Smyčka]\r\nCPSET_PORT=loop\r\nCPSET_BAUD=115200\r\n"
                                          "CPSET_TIMEOUT=20\r\n");
        App::OpenProgramSettings();
        ScriptedDialogs dialogs;
        PortDevice device;
        THlavni w(&device);
        QVERIFY(device.isOpen());
        QCOMPARE(device.lineSettings().port, QStringLiteral("loop"));

        auto* frm = w.findChild<TFrm_Protokoly*>();
        QVERIFY(frm);
        frm->show();
        frm->PageControl->setCurrentIndex(Proto::Tremo3);
        const QStringList expected{"AA00000000000100AB", "AA00000100000100AC"};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::mouseClick(frm->Butt_Odeslat, Qt::LeftButton);
            // The echo forms one received block once the line is quiet.
            QTRY_COMPARE_WITH_TIMEOUT(blocks(w.store()).size(), 2 * (i + 1), 5000);
        }
        const auto seen = blocks(w.store());
        QCOMPARE(seen.size(), 4);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(seen[2 * i], qMakePair('S', expected[i]));
            QCOMPARE(seen[2 * i + 1], qMakePair('R', expected[i]));
        }
        // The counter moved on after each send, into a Protokoly folder made for it.
        QCOMPARE(frm->VysledekHEX->toPlainText(), QStringLiteral("AA00000200000100AD"));
        QVERIFY(dialogs.asked.isEmpty());
    }
};

QTEST_MAIN(TestProtocolsLoopback)
#include "tst_protocols_loopback.moc"
