/*
 * Checks where Placement::Beside puts a 400 x 300 window on a 1600 x 900 screen, given an anchor
 * rectangle and the rectangles it should leave uncovered. The data function lists anchors,
 * obstacles and the expected top left corner, and the test body runs once for each row.
 */
#include "base/core/Placement.h"

// Qt
#include <QtTest>

using Placement::Gap;

class TestPlacement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aWindowGoesBesideItsAnchorClearOfWhatItMustNotCover_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QList<QRect>>("avoid");
        QTest::addColumn<QPoint>("place");
        const QRect screen(0, 0, 1600, 900);
        QTest::newRow("room on the right")
            << QRect(100, 100, 800, 500) << QList<QRect>{} << QPoint(900 + Gap, 100);
        // The anchor ends at x = 1500, which leaves 100 pixels on its right for a window 400 wide,
        // so the left side is used.
        QTest::newRow("room on the left only")
            << QRect(700, 100, 800, 500) << QList<QRect>{} << QPoint(700 - Gap - 400, 100);
        QTest::newRow("below a wide window")
            << QRect(0, 0, 1600, 500) << QList<QRect>{} << QPoint(1600 - 400, 500 + Gap);
        QTest::newRow("a window filling the screen: its top right corner")
            << screen << QList<QRect>{} << QPoint(1600 - Gap - 400, Gap);
        QTest::newRow("the found bytes under the top right corner")
            << screen << QList<QRect>{QRect(1300, 100, 17, 16)}
            << QPoint(1600 - Gap - 400, 900 - Gap - 300);
        QTest::newRow("found bytes on the right: the left corners")
            << screen << QList<QRect>{QRect(1300, 100, 17, 16), QRect(1300, 700, 17, 16)}
            << QPoint(Gap, 900 - Gap - 300);
        // Three corners hide one 17 x 16 patch each and the lower left one hides 300 x 100, so the
        // tie goes to the upper right corner.
        QTest::newRow("nothing clear: the least covered")
            << screen
            << QList<QRect>{QRect(1300, 100, 17, 16), QRect(1300, 700, 17, 16),
                            QRect(100, 100, 17, 16), QRect(100, 700, 300, 100)}
            << QPoint(1600 - Gap - 400, Gap);
    }
    void aWindowGoesBesideItsAnchorClearOfWhatItMustNotCover()
    {
        QFETCH(QRect, anchor);
        QFETCH(QList<QRect>, avoid);
        QFETCH(QPoint, place);
        QCOMPARE(Placement::Beside(anchor, QSize(400, 300), QRect(0, 0, 1600, 900), avoid), place);
    }
};

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
