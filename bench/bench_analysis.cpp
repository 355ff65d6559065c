// Analysis tools over long captures: mark distance, "Vše ODbarvit", painting with every
// highlight, the block copy. Prints its figures; run with
// QT_QPA_PLATFORM=offscreen build/bench/bench_analysis
#include "analysis/core/CaptureMarks.h"
#include "analysis/core/Colouring.h"
#include "analysis/core/CursorInspector.h"
#include "analysis/widgets/AnalysisAttach.h"
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureGrid.h"

#include "BenchMemory.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
// std
#include <cstdio>
#include <vector>

namespace {

// Appends full rows of 40 bytes until the store holds `rows` rows.
void fill(CapturePipeline& pipeline, const CaptureStore& store, qint64 rows)
{
    // A block of 4000 bytes makes 100 full rows of 40. The loop appends whole blocks while they
    // fit and the last call cuts one down to the rest: for 100001 rows that is 1000 blocks and
    // then 40 bytes. The store ends at exactly `rows` rows, unless it held more already.
    QByteArray block(4000, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    while (store.rowCount() + 100 <= rows)
        pipeline.AppendBlock(block, 'R');
    if (store.rowCount() < rows)
        pipeline.AppendBlock(block.left(int(rows - store.rowCount()) * 40), 'R');
}

// The same records through the same file API, 1 MiB at a time; with rewrite each chunk is
// written back in place.
double plainPass(const QString& path, qint64 first, qint64 count, bool rewrite)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return -1;
    // 1048576 / 270 gives 3883 whole records a chunk, so no record is split between two reads.
    const qint64 chunkRows = (1 << 20) / kRecordSize;
    std::vector<char> buffer(size_t(chunkRows * kRecordSize));
    QElapsedTimer t;
    t.start();
    for (qint64 row = first; row < first + count; row += chunkRows) {
        // n is in bytes, while the loop counts rows. The minimum shortens the last chunk: 100001
        // rows are 25 chunks of 3883 rows and one of 2926.
        const qint64 n = std::min(chunkRows, first + count - row) * kRecordSize;
        file.seek(row * kRecordSize);
        file.read(buffer.data(), n);
        if (rewrite) {
            // The read has moved the position past the chunk, so it must go back before the write.
            // The same bytes return to their place and the store's contents do not change.
            file.seek(row * kRecordSize);
            file.write(buffer.data(), n);
        }
    }
    return t.nsecsElapsed() / 1e9;
}

void markDistance(const QString& dir)
{
    CaptureStore store(dir + QStringLiteral("/mark.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    const qint64 distanceRows = 100000;
    // One row more than the distance, so that the last row, with index 100000, lies exactly
    // distanceRows below the mark in row 0.
    fill(pipeline, store, distanceRows + 1);
    const qint64 cursorRow = store.rowCount() - 1;
    // The cursor is set by its row in the window, whereas cursorRow counts from the start of the
    // store. Columns 2 to 41 hold the bytes, so 41 is the last byte of the row and the mark's
    // column 2 the first.
    window.setCursor(window.viewRowCount() - 1, 41);
    const ByteMark mark{2, 0};
    // Best of ten, the three measured in turn: the first count, a cursor move by one row with
    // the rows between counted before, and the plain read.
    double first = 1e9;
    double move = 1e9;
    double plain = 1e9;
    qint64 distance = 0;
    qint64 reads = 0;
    qint64 moveReads = 0;
    for (int i = 0; i < 10; ++i) {
        // A new counter each round makes the first count start from nothing. The second call must
        // get this same counter, since it measures what the rows counted before save.
        RowByteCounter counter;
        store.resetRecordsRead();
        QElapsedTimer t;
        t.start();
        distance = MarkDistance(window, mark, cursorRow, 41, counter);
        first = std::min(first, t.nsecsElapsed() / 1e9);
        // The record counts are those of the latest round, while the times are the best of all
        // ten.
        reads = store.recordsRead();
        store.resetRecordsRead();
        t.restart();
        (void)MarkDistance(window, mark, cursorRow - 1, 41, counter);
        move = std::min(move, t.nsecsElapsed() / 1e9);
        moveReads = store.recordsRead();
        plain = std::min(plain, plainPass(store.path(), 0, distanceRows + 1, false));
    }
    std::printf("Mark distance over %lld rows (distance %lld); plain sequential read %.4f s\n"
                "  first count: %.4f s, %lld records read, ratio %.2f\n"
                "  cursor move by one row: %.6f s, %lld records read, ratio %.4f\n",
                static_cast<long long>(distanceRows), static_cast<long long>(distance), plain,
                first, static_cast<long long>(reads), first / plain, move,
                static_cast<long long>(moveReads), move / plain);
}

void removeAllAndCopy(const QString& dir)
{
    CaptureStore store(dir + QStringLiteral("/all.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    const qint64 rows = 1000000;
    fill(pipeline, store, rows);
    const ColourPair pair = ProgramOptions::Current().pair(Highlight::Zvyraz);
    // Every 997th row gets one coloured cell, 1004 cells in all, so the coloured rows are spread
    // over the whole store.
    for (qint64 row = 0; row < rows; row += 997)
        (void)Colouring::ColourCell(window, row, 5, pair, Colouring::Flag::Set);

    // The peak starts anew here, after the filling and colouring, and is read before plainPass
    // allocates its own buffer. Otherwise the figure would not be that of the removal alone.
    const long before = resetPeak();
    QElapsedTimer t;
    t.start();
    Colouring::RemoveAllColouring(window);
    const double remove = t.nsecsElapsed() / 1e9;
    const long peak = statusKiB("VmHWM:");
    const double plain = plainPass(store.path(), 0, rows, true);
    std::printf("Vše ODbarvit over %lld rows: %.3f s; plain read-and-rewrite in 1 MiB chunks "
                "%.3f s; ratio %.2f; resident %ld KiB before, peak %ld KiB during (+%ld KiB)\n",
                static_cast<long long>(rows), remove, plain, remove / plain, before, peak,
                peak - before);

    // The block runs from the first byte column of row 0 to the last byte column of the last row,
    // so every byte cell is copied.
    const CopyBlock block{true, 0, 2, true, rows - 1, 41};
    const long copyBefore = resetPeak();
    t.restart();
    const QByteArray text = Marks::BlockText(store, block, false);
    const double read = t.nsecsElapsed() / 1e9;
    // The clipboard takes ownership of the object, so it is not deleted here.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), text);
    QGuiApplication::clipboard()->setMimeData(data);
    // The timer has not been restarted since before BlockText, so this time includes the building
    // of the text.
    const double copy = t.nsecsElapsed() / 1e9;
    const long copyPeak = statusKiB("VmHWM:");
    const double plainRead = plainPass(store.path(), 0, rows, false);
    std::printf("Copy of a %lld-row block: text %lld characters (%lld KiB), built in %.3f s, on "
                "the clipboard after %.3f s; plain read %.3f s; peak +%ld KiB over %ld KiB\n",
                static_cast<long long>(rows), static_cast<long long>(text.size()),
                static_cast<long long>(text.size() / 1024), read, copy, plainRead,
                copyPeak - copyBefore, copyBefore);
    QGuiApplication::clipboard()->clear();
}

void paintWithEveryHighlight(const QString& dir)
{
    App::SetAppDir(dir);
    App::OpenProgramSettings();
    THlavni w(nullptr);
    w.resize(1000, 1000);
    w.show();
    // These rows go into the window's own store and through its own pipeline, so the views have a
    // full page to paint.
    fill(w.pipeline(), w.store(), 10000);
    w.Menu_Komunikace_Pause->trigger();
    // The found text, mark, block and colours are placed by store rows counted from the top row in
    // view, so that they all fall inside the painted part.
    const qint64 top = w.captureWindow().TopRow();
    AnalysisState& state = w.analysis();
    state.found = {40, top + 3, 44};
    state.mark = {7, top + 10};
    state.block = {true, top + 20, 5, true, top + 60, 30};
    // 34 rows get a coloured cell. The remainder keeps the column between 2 and 41: row 42 of the
    // view is coloured in column 4.
    for (int r = 0; r < 100; r += 3)
        (void)Colouring::ColourCell(w.captureWindow(), top + r, 2 + r % 40,
                                    ProgramOptions::Current().pair(Highlight::Zvyraz),
                                    Colouring::Flag::Set);
    w.captureWindow().setCursor(50, 20);
    // Colouring works on the store too, so the count starts again just before the painting.
    w.store().resetRecordsRead();
    QElapsedTimer t;
    t.start();
    // grab() paints the widget at once, without waiting for the event loop, so both paintings are
    // finished when the time is read.
    w.GridHEX->grab();
    w.GridTXT->grab();
    std::printf("Painting both full views paused with found text, mark, block, colouring and "
                "cursor: %lld records read, %.3f s\n",
                static_cast<long long>(w.store().recordsRead()), t.nsecsElapsed() / 1e9);
}

} // namespace

// The application object must exist before the widgets and the clipboard are used, and the
// settings must be open before the figures that read the colours from ProgramOptions. The stores
// lie in the temporary folder, which is deleted with them at the end.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    App::SetAppDir(tmp.path());
    App::OpenProgramSettings();
    markDistance(tmp.path());
    removeAllAndCopy(tmp.path());
    paintWithEveryHighlight(tmp.path());
    return 0;
}
