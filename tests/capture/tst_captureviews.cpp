#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/IniFile.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/DataFiles.h"
#include "capture/core/ZoomSteps.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/CaptureModel.h"
#include "capture/widgets/CaptureScrollBar.h"
#include "capture/widgets/DataFilesAttach.h"
#include "capture/widgets/PaintThrottle.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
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

// Rows of the cell's inside that hold ink: pixels clearly darker than the cell's background.
int inkHeight(CaptureGrid* grid, int viewRow, int column)
{
    const QRect cell =
        grid->visualRect(grid->model()->index(viewRow, column)).adjusted(1, 1, -1, -1);
    const QImage image = grid->viewport()->grab(cell).toImage();
    const int background = qGray(image.pixel(0, 0));
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < background - 80) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// What the screen shows of the widget: its pixels in its window's backing store.
QImage onScreen(const QWidget* widget)
{
    const QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint());
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The grid's cells as a new view over the same window in the same state paints them, with
// nothing kept from earlier paints.
QImage uncached(CaptureWindow& window, const CaptureGrid* grid)
{
    const CaptureModel& shown = grid->captureModel();
    CaptureModel model(window, shown.form());
    model.paintState = shown.paintState;
    CaptureGrid fresh(window, &model);
    // Shown beside the other, it takes neither the focus nor the cursor.
    fresh.setFocusPolicy(Qt::NoFocus);
    fresh.setAttribute(Qt::WA_ShowWithoutActivating);
    fresh.setZoom(grid->zoom());
    fresh.setMatrixMode(shown.matrixMode());
    fresh.setEnabled(grid->isEnabled());
    fresh.resize(grid->size());
    fresh.followCursor();
    fresh.show();
    if (!QTest::qWaitForWindowExposed(&fresh))
        return {};
    return fresh.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QList<int> paintCounts(const WindowFixture& f)
{
    return {f.window.GridHEX->paintCount(), f.window.GridTXT->paintCount(),
            static_cast<CaptureScrollBar*>(f.window.ScrollBar)->paintCount()};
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

    // Blocks arriving every 5 ms for a second: the views and the scroll bar paint at most
    // about 30 times a second, and the newest rows once the blocks stop. Minimised or hidden,
    // the window paints nothing until it is shown again.
    void viewsPaintAtMostThirtyTimesASecond_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("shown") << "shown";
        QTest::newRow("minimised") << "minimised";
        QTest::newRow("hidden") << "hidden";
    }
    void viewsPaintAtMostThirtyTimesASecond()
    {
        QFETCH(QString, window);
        WindowFixture f;
        f.appendRows(150);
        QTest::qWait(100);
        if (window == "minimised")
            f.window.showMinimized();
        else if (window == "hidden")
            f.window.hide();
        QTest::qWait(100);
        const QList<int> before = paintCounts(f);
        QTimer arrivals;
        int appended = 0;
        connect(&arrivals, &QTimer::timeout, &f.window, [&] {
            f.window.pipeline().AppendBlock(QByteArray(7, char('0' + appended % 10)), 'R');
            if (++appended == 200)
                arrivals.stop();
        });
        QElapsedTimer clock;
        clock.start();
        arrivals.start(5);
        QTRY_COMPARE_WITH_TIMEOUT(appended, 200, 10000);
        const qint64 streamed = clock.elapsed();
        const QList<int> during = paintCounts(f);
        QTest::qWait(3 * PaintThrottle::IntervalMs);
        if (window != "shown") {
            QCOMPARE(paintCounts(f), before);
            f.window.showNormal();
            QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        } else {
            for (int i = 0; i < before.size(); ++i) {
                const int paints = during[i] - before[i];
                QVERIFY2(paints >= 1 && paints <= streamed / PaintThrottle::IntervalMs + 2,
                         qPrintable(QString("%1 paints in %2 ms").arg(paints).arg(streamed)));
            }
        }
        // The screen shows the newest rows.
        for (const CaptureGrid* grid : f.grids()) {
            const QImage expected = uncached(f.window.captureWindow(), grid);
            QTRY_VERIFY(onScreen(grid->viewport()) == expected);
        }
        if (window != "shown")
            return;
        // A block right after a paint is painted once the interval is over.
        const int painted = f.window.GridHEX->paintCount();
        f.window.pipeline().AppendBlock("y", 'R');
        QTRY_COMPARE(f.window.GridHEX->paintCount(), painted + 1);
        f.window.pipeline().AppendBlock("z", 'R');
        QCOMPARE(f.window.GridHEX->paintCount(), painted + 1);
        QTRY_COMPARE(f.window.GridHEX->paintCount(), painted + 2);
    }

    // A change of what the cells look like shows on screen as a view that keeps no pictures
    // paints it, and the picture changed.
    void screenShowsEveryChangeOfTheCells_data()
    {
        QTest::addColumn<QString>("change");
        for (const char* change : {"zoom in", "zoom out", "zoom by the wheel", "matrix mode",
                                   "cursor", "pause", "hand colouring", "mark", "block",
                                   "views disabled", "new block", "scrolled sideways"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void screenShowsEveryChangeOfTheCells()
    {
        QFETCH(QString, change);
        WindowFixture f;
        // Fewer rows than the views show, some of 40 bytes.
        for (int i = 0; i < 8; ++i)
            f.window.pipeline().AppendBlock(QByteArray("\x01\x0D\x8A"
                                                       "AB",
                                                       5) +
                                                QByteArray(i * 5, char('a' + i)),
                                            i % 3 ? 'R' : 'S');
        CaptureWindow& window = f.window.captureWindow();
        window.setCursor(2, 3);
        if (change == "pause")
            f.window.Menu_Nastroje_Obarvit->trigger(); // painted while paused
        const bool paused = change == "hand colouring" || change == "mark" || change == "block";
        if (paused)
            f.window.Menu_Komunikace_Pause->trigger();
        if (change == "zoom out")
            f.window.Menu_Zobrazit_Zvetsit->trigger();
        // Rows wider than the views: they scroll sideways to the cursor's column.
        for (int i = 0; change == "scrolled sideways" && i < 4; ++i)
            f.window.Menu_Zobrazit_Zvetsit->trigger();
        QTest::qWait(3 * PaintThrottle::IntervalMs);
        QList<QImage> before;
        for (const CaptureGrid* grid : f.grids()) {
            QTRY_VERIFY(onScreen(grid->viewport()) == uncached(window, grid));
            before.append(onScreen(grid->viewport()));
        }

        if (change == "zoom in") {
            f.window.Menu_Zobrazit_Zvetsit->trigger();
        } else if (change == "zoom out") {
            f.window.Menu_Zobrazit_Zmensit->trigger();
        } else if (change == "zoom by the wheel") {
            QWheelEvent wheel(QPointF(20, 20), f.window.GridHEX->mapToGlobal(QPointF(20, 20)),
                              QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(f.window.GridHEX->viewport(), &wheel);
        } else if (change == "matrix mode") {
            for (CaptureGrid* grid : f.grids())
                grid->setMatrixMode(true);
        } else if (change == "cursor") {
            window.setCursor(4, 6);
        } else if (change == "pause") {
            f.window.Menu_Komunikace_Pause->trigger();
        } else if (change == "hand colouring") {
            f.window.Menu_Nastroje_Obarvit->trigger();
        } else if (change == "mark") {
            f.window.Menu_Nastroje_NastavitZnacku->trigger();
            window.setCursor(1, 4);
        } else if (change == "block") {
            f.window.Menu_Editace_ZacatekBloku->trigger();
            window.setCursor(3, 5);
            f.window.Menu_Editace_KonecBloku->trigger();
        } else if (change == "views disabled") {
            f.window.SetToDisabled();
        } else if (change == "new block") {
            f.window.pipeline().AppendBlock("\x02xyz", 'S');
        } else if (change == "scrolled sideways") {
            window.setCursor(7, 40);
        }
        QCoreApplication::processEvents();
        for (int i = 0; i < 2; ++i) {
            const CaptureGrid* grid = f.grids()[i];
            const QImage expected = uncached(window, grid);
            QVERIFY(expected != before[i]);
            QTRY_VERIFY(onScreen(grid->viewport()) == expected);
        }
    }

    // A view draws the rows on screen only, and rows that only move up as blocks come are not
    // drawn again.
    void onlyRowsOnScreenAreDrawn()
    {
        WindowFixture f;
        f.appendRows(150);
        QTest::qWait(3 * PaintThrottle::IntervalMs);
        // Other rows of the store in the window: every row on screen is new, the one cut at
        // the bottom too.
        const QList<qint64> before = {f.window.GridHEX->rowsDrawn(), f.window.GridTXT->rowsDrawn()};
        CaptureWindow& window = f.window.captureWindow();
        window.ScrollTo(window.TopRow() - 30, false);
        QTest::qWait(3 * PaintThrottle::IntervalMs);
        for (int i = 0; i < 2; ++i) {
            const int rows = f.grids()[i]->rowsInView();
            QVERIFY(rows < 50);
            const qint64 drawn = f.grids()[i]->rowsDrawn() - before[i];
            QVERIFY2(drawn >= rows && drawn <= rows + 1, qPrintable(QString::number(drawn)));
        }
        window.ScrollTo(window.TopRow() + 30, true);
        QTest::qWait(3 * PaintThrottle::IntervalMs);
        // The newest row, and the row the cursor left.
        const QList<qint64> drawn = {f.window.GridHEX->rowsDrawn(), f.window.GridTXT->rowsDrawn()};
        const int paints = f.window.GridHEX->paintCount();
        f.appendRows(1);
        QTRY_VERIFY(f.window.GridHEX->paintCount() > paints);
        QTest::qWait(3 * PaintThrottle::IntervalMs);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(f.grids()[i]->rowsDrawn() - drawn[i], 2);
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

    void zoomStepsStayWithinTheirRange_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("next");
        QTest::newRow("in from normal") << 100 << 1 << 110;
        QTest::newRow("out from normal") << 100 << -1 << 90;
        QTest::newRow("in between steps") << 130 << 1 << 150;
        QTest::newRow("out between steps") << 130 << -1 << 125;
        QTest::newRow("largest") << Zoom::Max << 1 << Zoom::Max;
        QTest::newRow("smallest") << Zoom::Min << -1 << Zoom::Min;
        QTest::newRow("clamped") << 1000 << 0 << Zoom::Max;
    }
    void zoomStepsStayWithinTheirRange()
    {
        QFETCH(int, percent);
        QFETCH(int, direction);
        QFETCH(int, next);
        QCOMPARE(Zoom::Next(percent, direction), next);
    }

    void zoomScalesTheViewsAndSurvivesARestart()
    {
        TempAppDir dir;
        ScriptedDialogs dialogs;
        auto window = std::make_unique<THlavni>(nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->pipeline().AppendBlock(QByteArray("\x01\x0D"
                                                  "A",
                                                  3),
                                       'R');
        QCoreApplication::processEvents();
        CaptureGrid* txt = window->GridTXT;
        const int normalHeight = txt->rowHeight(0);
        const int normalWidth = txt->columnWidth(2);
        const int normalRows = txt->rowsInView();
        QCOMPARE(normalHeight, 16);
        QCOMPARE(QKeySequence(window->Menu_Zobrazit_Zvetsit->shortcut()),
                 QKeySequence(QStringLiteral("Ctrl++")));
        QCOMPARE(window->Menu_Zobrazit_Zmensit->shortcut(), QKeySequence("Ctrl+-"));
        QCOMPARE(window->Menu_Zobrazit_PuvodniVelikost->shortcut(), QKeySequence("Ctrl+0"));
        // Readable control-byte labels at the normal size.
        QVERIFY2(inkHeight(txt, 0, 2) >= 7, qPrintable(QString::number(inkHeight(txt, 0, 2))));

        window->Menu_Zobrazit_Zvetsit->trigger();
        window->Menu_Zobrazit_Zvetsit->trigger();
        QCOMPARE(txt->rowHeight(0), 20);
        QCOMPARE(window->GridHEX->rowHeight(0), 20);
        QCOMPARE(txt->columnWidth(2), (normalWidth * 125 + 50) / 100);
        QVERIFY(txt->rowsInView() < normalRows);
        QCOMPARE(window->captureWindow().visibleRows(), txt->rowsInView());
        QCOMPARE(App::ProgramSettings().readInteger("Values", "ViewZoom", 0), 125);
        // Ctrl with the wheel over a view, to the largest size and no further.
        for (int i = 0; i < 20; ++i) {
            QWheelEvent wheel(QPointF(20, 20), txt->mapToGlobal(QPointF(20, 20)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                              false);
            QCoreApplication::sendEvent(txt->viewport(), &wheel);
        }
        QCOMPARE(txt->rowHeight(0), 48);
        QCOMPARE(window->captureWindow().TopRow(), qint64(0)); // the wheel did not scroll
        QVERIFY(inkHeight(txt, 0, 2) >= 20);
        window->Menu_Zobrazit_PuvodniVelikost->trigger();
        QCOMPARE(txt->rowHeight(0), normalHeight);
        for (int i = 0; i < 10; ++i)
            window->Menu_Zobrazit_Zmensit->trigger();
        QCOMPARE(txt->rowHeight(0), (16 * Zoom::Min + 50) / 100);
        window->Menu_Zobrazit_Zvetsit->trigger();

        // The next start shows the views at the size they were left at.
        window.reset();
        THlavni again(nullptr);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(App::ProgramSettings().readInteger("Values", "ViewZoom", 0), 80);
        QCOMPARE(again.GridTXT->font().pointSizeF(), 8 * 0.8);
        QCOMPARE(again.GridTXT->columnWidth(2), (normalWidth * 80 + 50) / 100);
    }
};

QTEST_MAIN(TestCaptureViews)
#include "tst_captureviews.moc"
