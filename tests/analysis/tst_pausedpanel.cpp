// The cursor inspector's panel on its own.
#include "analysis/widgets/PausedPanel.h"

// Qt
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QtTest>

namespace {

// What the upper panel leaves the inspector beside the port group at the window's first size.
constexpr QSize kRoom(466, 93);

InspectorValues values(const std::optional<DecodedFrame>& frame)
{
    InspectorValues v;
    v.hex = QStringLiteral("01");
    v.dec = QStringLiteral("1");
    v.bin = QStringLiteral("0000 0001");
    v.asc = QStringLiteral("\x01");
    v.rowPosition = QStringLiteral("1");
    v.blockPosition = QStringLiteral("1048576");
    v.markDistance = QStringLiteral("nezadáno");
    v.frame = frame;
    return v;
}

const DecodedFrame kModbus{QStringLiteral("Modbus RTU - stanice 1"),
                           QStringLiteral("Stanice_1"),
                           QStringLiteral("Stanice_1"),
                           true,
                           DecodedFrame::Check::Ok,
                           QStringLiteral("03 Read Holding Registers, dotaz: adresa 107, počet 3")};

struct Rig
{
    QWidget host;
    PausedPanel* panel;

    Rig()
    {
        auto* layout = new QHBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new PausedPanel(&host);
        layout->addWidget(panel);
        host.resize(kRoom);
        host.show();
        QTest::qWait(50);
    }
};

} // namespace

class TestPausedPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The group captions, a protocol name like the README's and the five rows of the protocol
    // group fit the room the window gives the panel.
    void fitsTheRoomBesideThePortGroup()
    {
        Rig rig;
        rig.panel->show(values(kModbus));
        QTest::qWait(20);
        for (const QGroupBox* box : rig.panel->findChildren<QGroupBox*>())
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->title()) <= box->width(),
                     qPrintable(box->title()));
        for (const QLabel* label : {rig.panel->AddrPair_ProtocolTxt, rig.panel->AddrPair_SndrTxt})
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
        const QLabel* last = rig.panel->AddrPair_Obsah;
        QVERIFY(last->mapTo(rig.panel, QPoint(0, last->height())).y() <= kRoom.height());
        QVERIFY(last->height() >= last->fontMetrics().height());
    }

    // The decoded content is cut to its label, whole as its tooltip; none without a frame.
    void showsTheDecodedContent()
    {
        Rig rig;
        rig.panel->show(values(kModbus));
        QLabel* content = rig.panel->AddrPair_Obsah;
        QCOMPARE(content->toolTip(), kModbus.content);
        QVERIFY(content->text().endsWith(QChar(0x2026)));
        QVERIFY(kModbus.content.startsWith(content->text().chopped(1)));
        rig.host.resize(kRoom.width() + 400, kRoom.height());
        QTest::qWait(20);
        QCOMPARE(content->text(), kModbus.content); // room for all of it
        rig.panel->show(values(std::nullopt));
        QCOMPARE(content->text(), QString());
        QCOMPARE(rig.panel->AddrPair_ProtocolTxt->text(), QStringLiteral("Nenalezen"));
    }
};

QTEST_MAIN(TestPausedPanel)
#include "tst_pausedpanel.moc"
