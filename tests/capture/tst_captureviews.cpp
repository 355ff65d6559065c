#include "app/THlavni.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/DataFiles.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/CaptureScrollBar.h"
#include "capture/widgets/DataFilesAttach.h"
#include "capture/widgets/PaintThrottle.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStyle>
#include <QtTest>

namespace {

// The time stamp of row i of WindowFixture::appendRows.
QString stampOf(qint64 row)
{
    return QStringLiteral("R-") + QTime(0, 0).addMSecs(int(row)).toString(u"hh:mm:ss.zzz");
}

// The main window shown at its size, with scripted dialogs.
struct WindowFixture
{
    TempAppDir dir;
    ScriptedDialogs dialogs;
    THlavni window{nullptr};

    WindowFixture()
    {
        window.TimerAfterStart->stop();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // n one-byte blocks, block i stamped with i milliseconds after midnight.
    void appendRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            window.pipeline().setClock([i] { return QTime(0, 0).addMSecs(i); });
            window.pipeline().AppendBlock(QByteArray(1, char('a' + i % 26)), 'R');
        }
        QCoreApplication::processEvents();
    }
    QList<CaptureGrid*> grids() const { return {window.GridHEX, window.GridTXT}; }
};

QString cellText(const CaptureGrid* grid, int viewRow, int column)
{
    return grid->model()->index(viewRow, column).data().toString();
}

// The view rows the grid shows from its top, each whole; fails on a row cut at the top or at
// the bottom of the last whole row.
QList<int> wholeRowsOnScreen(const CaptureGrid* grid)
{
    QList<int> rows;
    const int height = grid->viewport()->height();
    for (int y = 0; y < height;) {
        const int row = grid->rowAt(y);
        if (row < 0)
            break;
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        if (cell.top() < 0 || cell.top() + grid->rowHeight(row) > height)
            break;
        rows.append(row);
        y = cell.top() + grid->rowHeight(row);
    }
    return rows;
}

int firstWholeRow(const CaptureGrid* grid)
{
    return wholeRowsOnScreen(grid).value(0, -1);
}

int lastWholeRow(const CaptureGrid* grid)
{
    const QList<int> rows = wholeRowsOnScreen(grid);
    return rows.value(rows.size() - 1, -1);
}

} // namespace

class TestCaptureViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scrollBarReachesEveryStoredRow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("30 rows") << 30;
        QTest::newRow("100 rows") << 100;
        QTest::newRow("700 rows") << 700;
    }
    void scrollBarReachesEveryStoredRow()
    {
        QFETCH(int, rows);
        WindowFixture f;
        f.appendRows(rows);
        QScrollBar* bar = f.window.ScrollBar;
        const int onScreen = int(wholeRowsOnScreen(f.window.GridHEX).size());
        QCOMPARE(bar->maximum(), rows - onScreen);

        // The user drags the thumb from the top to the bottom: the rows follow one by one.
        bar->setSliderDown(true);
        for (int position = 0; position <= bar->maximum(); ++position) {
            bar->setValue(position);
            for (CaptureGrid* grid : f.grids()) {
                QCOMPARE(wholeRowsOnScreen(grid).size(), onScreen);
                QCOMPARE(cellText(grid, firstWholeRow(grid), 0), stampOf(position));
            }
        }
        bar->setSliderDown(false);
        QCOMPARE(bar->value(), bar->maximum());
        // At the bottom the last stored row is in view.
        for (CaptureGrid* grid : f.grids())
            QCOMPARE(cellText(grid, lastWholeRow(grid), 0), stampOf(rows - 1));
        // A jump to the top and back.
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(cellText(f.window.GridTXT, firstWholeRow(f.window.GridTXT), 0), stampOf(0));
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(cellText(f.window.GridTXT, lastWholeRow(f.window.GridTXT), 0), stampOf(rows - 1));
    }

    void cursorRowIsShownWhole_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("rows");
        QTest::newRow("opened file of 150 rows") << true << 150;
        QTest::newRow("opened file of 40 rows") << true << 40;
        QTest::newRow("automatic scrolling, 300 rows") << false << 300;
        QTest::newRow("automatic scrolling, 40 rows") << false << 40;
    }
    void cursorRowIsShownWhole()
    {
        QFETCH(bool, opened);
        QFETCH(int, rows);
        WindowFixture f;
        f.appendRows(rows);
        if (opened) {
            const QString file = f.dir.file("in.SSC");
            SaveStoreTo(f.window.store(), file);
            f.window.clearCapture(true);
            auto* module = f.window.findChild<DataFilesModule*>();
            QVERIFY(module);
            QVERIFY(module->files().OpenDataFile(file));
            QCoreApplication::processEvents();
        }
        const int cursorRow = opened && rows <= 100 ? 0 : std::min(rows, 100) - 1;
        QCOMPARE(f.window.captureWindow().cursorRow(), cursorRow);
        for (CaptureGrid* grid : f.grids()) {
            QCOMPARE(grid->currentIndex().row(), cursorRow);
            QVERIFY(wholeRowsOnScreen(grid).contains(cursorRow));
            // Whole rows from the top of the view.
            const int top = grid->rowAt(0);
            QCOMPARE(grid->visualRect(grid->model()->index(top, 0)).top(), 0);
        }
        // One more block keeps the newest row whole in view.
        f.window.pipeline().setPaused(false);
        f.window.pipeline().AppendBlock("z", 'S');
        QCoreApplication::processEvents();
        for (CaptureGrid* grid : f.grids()) {
            QCOMPARE(cellText(grid, lastWholeRow(grid), 2),
                     grid == f.window.GridHEX ? QStringLiteral("7A") : QStringLiteral("z"));
            QCOMPARE(grid->visualRect(grid->model()->index(grid->rowAt(0), 0)).top(), 0);
        }
    }

    void clickOnAnEmptyCellSelectsTheCursorInBothViews_data()
    {
        QTest::addColumn<bool>("inHex");
        QTest::newRow("HEX view") << true;
        QTest::newRow("ASCII view") << false;
    }
    void clickOnAnEmptyCellSelectsTheCursorInBothViews()
    {
        QFETCH(bool, inHex);
        WindowFixture f;
        for (const char* block : {"abc", "defg", "h"})
            f.window.pipeline().AppendBlock(block, 'R');
        QCoreApplication::processEvents();
        CaptureGrid* clicked = inHex ? f.window.GridHEX : f.window.GridTXT;
        const QRect empty = clicked->visualRect(clicked->model()->index(1, 20));
        QTest::mouseClick(clicked->viewport(), Qt::LeftButton, {}, empty.center());
        QCOMPARE(f.window.captureWindow().cursorRow(), 1);
        QCOMPARE(f.window.captureWindow().cursorColumn(), 5); // the row's last byte
        for (CaptureGrid* grid : f.grids()) {
            const QModelIndex cursor = grid->model()->index(1, 5);
            QCOMPARE(grid->currentIndex(), cursor);
            QCOMPARE(grid->selectionModel()->selectedIndexes(), QModelIndexList{cursor});
        }
    }

    // Blocks arriving every 5 ms for a second: the views paint at most about 30 times a
    // second, and the newest rows once the blocks stop; minimised, they paint nothing until
    // the window is shown again.
    void viewsPaintAtMostThirtyTimesASecond_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("shown") << false;
        QTest::newRow("minimised") << true;
    }
    void viewsPaintAtMostThirtyTimesASecond()
    {
        QFETCH(bool, minimised);
        WindowFixture f;
        f.appendRows(3);
        QTest::qWait(100);
        if (minimised) {
            f.window.showMinimized();
            QTest::qWait(100);
        }
        QList<int> before;
        for (const CaptureGrid* grid : f.grids())
            before.append(grid->paintCount());
        QTimer arrivals;
        int appended = 0;
        connect(&arrivals, &QTimer::timeout, &f.window, [&] {
            f.window.pipeline().AppendBlock(QByteArray(7, 'x'), 'R');
            if (++appended == 200)
                arrivals.stop();
        });
        QElapsedTimer clock;
        clock.start();
        arrivals.start(5);
        QTRY_COMPARE_WITH_TIMEOUT(appended, 200, 10000);
        const qint64 streamed = clock.elapsed();
        QList<int> during;
        for (const CaptureGrid* grid : f.grids())
            during.append(grid->paintCount());
        QTest::qWait(3 * PaintThrottle::IntervalMs);
        for (int i = 0; i < 2; ++i) {
            const CaptureGrid* grid = f.grids()[i];
            const int paints = during[i] - before[i];
            if (minimised) {
                QCOMPARE(grid->paintCount(), before[i]);
                continue;
            }
            QVERIFY2(paints >= 1 && paints <= streamed / PaintThrottle::IntervalMs + 2,
                     qPrintable(QString("%1 paints in %2 ms").arg(paints).arg(streamed)));
        }
        if (!minimised) {
            // A block right after a paint is painted once the interval is over.
            const int painted = f.window.GridHEX->paintCount();
            f.window.pipeline().AppendBlock("y", 'R');
            QTRY_COMPARE(f.window.GridHEX->paintCount(), painted + 1);
            f.window.pipeline().AppendBlock("z", 'R');
            QCOMPARE(f.window.GridHEX->paintCount(), painted + 1);
            QTRY_COMPARE(f.window.GridHEX->paintCount(), painted + 2);
        }
        if (minimised) {
            f.window.showNormal();
            for (int i = 0; i < 2; ++i)
                QTRY_COMPARE_GT(f.grids()[i]->paintCount(), before[i]);
        }
    }

    // The capture's scroll bar looks as a plain one in the same state, and a capture growing
    // at its end shows kept pictures instead of drawing every change.
    void scrollBarLooksAsAPlainOne_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << 0 << 0 << false;
        QTest::newRow("middle") << 1000 << 500 << true;
        QTest::newRow("end") << 100000 << 100000 << true;
        QTest::newRow("start, disabled") << 1000 << 0 << false;
    }
    void scrollBarLooksAsAPlainOne()
    {
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(bool, enabled);
        CaptureScrollBar bar;
        QScrollBar plain(Qt::Vertical);
        for (QScrollBar* b : {static_cast<QScrollBar*>(&bar), &plain}) {
            b->resize(16, 300);
            b->setMaximum(maximum);
            b->setPageStep(std::max(1, maximum / 10));
            b->setValue(value);
            b->setEnabled(enabled);
        }
        QCOMPARE(bar.grab().toImage(), plain.grab().toImage());
    }
    void scrollBarOfAGrowingCaptureDrawsLittle()
    {
        QWidget window;
        CaptureScrollBar bar(&window);
        bar.resize(16, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Rows come at the end; the window follows them, its page a tenth of the range.
        const auto grow = [&bar](int maximum) {
            bar.setMaximum(maximum);
            bar.setPageStep(maximum / 10);
            bar.setValue(maximum);
        };
        grow(1000);
        QTest::qWait(100);
        const int draws = bar.drawCount();
        const int paints = bar.paintCount();
        for (int i = 1; i <= 60; ++i) {
            grow(1000 + i);
            QTest::qWait(PaintThrottle::IntervalMs + 2);
        }
        QVERIFY(bar.paintCount() - paints >= 30);
        QVERIFY2(bar.drawCount() - draws <= 10,
                 qPrintable(QString::number(bar.drawCount() - draws)));
    }

    void countColumnShowsTheLargestCountWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("7 bytes") << 7;
        QTest::newRow("1000 bytes") << 1000;
        QTest::newRow("99999 bytes") << 99999;
        QTest::newRow("1 MiB") << (1 << 20);
    }
    void countColumnShowsTheLargestCountWhole()
    {
        QFETCH(int, size);
        WindowFixture f;
        f.window.pipeline().AppendBlock(QByteArray(size, 'x'), 'R');
        f.window.pipeline().AppendBlock("y", 'S');
        QCoreApplication::processEvents();
        for (CaptureGrid* grid : f.grids()) {
            // The style draws a cell's text inside this margin on either side.
            const int margin =
                grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
            const int text = grid->fontMetrics().horizontalAdvance(QString::number(size));
            QVERIFY2(grid->columnWidth(1) - 2 * margin >= text,
                     qPrintable(QString::number(grid->columnWidth(1))));
            QCOMPARE(grid->columnWidth(1), std::max(22, text + 6));
        }
        // Once the window holds small counts only, the column is narrow again.
        f.window.clearCapture(true);
        f.window.pipeline().AppendBlock("y", 'S');
        QCoreApplication::processEvents();
        QCOMPARE(f.window.GridHEX->columnWidth(1), 22);
    }
};

QTEST_MAIN(TestCaptureViews)
#include "tst_captureviews.moc"
