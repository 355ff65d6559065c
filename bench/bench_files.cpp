// Data files and CSV export on a capture of 10^6 rows (270 MB). Prints its figures; run with
// QT_QPA_PLATFORM=offscreen build/bench/bench_files [folder]
// Every file is read from the page cache (the data file is read once before the timings); each
// figure is the best of three runs.
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/IniFile.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CsvExport.h"
#include "capture/core/DataFiles.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/DataFilesAttach.h"

#include "BenchMemory.h"
#include "BenchTiming.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
// std
#include <cstdio>
#include <filesystem>
// POSIX
#include <unistd.h>

namespace {

constexpr qint64 kRows = 1000000;
constexpr qint64 kChunk = 4 << 20;
constexpr int kRuns = 3;

// Blocks of 200 bytes, five rows each, with changing bytes and stamps.
void writeDataFile(const QString& path, qint64 rows)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk;
    for (qint64 row = 0; row < rows; ++row) {
        const int inBlock = int(row % 5);
        QByteArray text =
            inBlock == 0 ? QByteArray("R-12:34:56.") + QByteArray::number(100 + row % 900) + ','
                         : QByteArray(",");
        text += QByteArray::number((inBlock + 1) * 40);
        for (int i = 0; i < kBytesPerRow; ++i) {
            text += ',';
            text += QByteArray(1, char(row + i)).toHex().toUpper();
        }
        CaptureRecord record;
        record.setRowText(text);
        chunk.append(reinterpret_cast<const char*>(&record), kRecordSize);
        if (chunk.size() >= kChunk) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

void readThrough(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    while (!file.read(kChunk).isEmpty()) {
    }
}

double plainCopySeconds(const QString& from, const QString& to)
{
    const double s = bestSeconds([&] {
        QFile in(from);
        QFile out(to);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray chunk;
        while (!(chunk = in.read(kChunk)).isEmpty())
            out.write(chunk);
    });
    QFile::remove(to);
    return s;
}

double systemCopySeconds(const QString& from, const QString& to)
{
    const double s = bestSeconds([&] {
        std::filesystem::copy_file(from.toStdString(), to.toStdString(),
                                   std::filesystem::copy_options::overwrite_existing);
    });
    QFile::remove(to);
    return s;
}

// Writing `bytes` to a new file in pieces of 1 MB; with `sync`, also to the disk.
double plainWriteSeconds(const QString& path, qint64 bytes, bool sync)
{
    const QByteArray chunk(1 << 20, 'x');
    const double s = bestSeconds([&] {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (qint64 left = bytes; left > 0; left -= chunk.size())
            file.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
        file.flush();
        if (sync)
            ::fdatasync(file.handle());
    });
    QFile::remove(path);
    return s;
}

void exportFigures(const CaptureStore& store, const QString& dir, CsvForm form, const char* name)
{
    const QString path = dir + QStringLiteral("/export.CSV");
    const long before = resetPeak();
    const double exportSeconds = bestSeconds([&] { ExportCsv(store, path, form); });
    const long peak = statusKiB("VmHWM:");
    const qint64 bytes = QFileInfo(path).size();
    QFile::remove(path);
    const double write = plainWriteSeconds(dir + QStringLiteral("/plain.CSV"), bytes, false);
    const double synced = plainWriteSeconds(dir + QStringLiteral("/plain.CSV"), bytes, true);
    std::printf("CSV export %-5s: %6.1f MB in %6.3f s; writing as many bytes %6.3f s, ratio %.2f "
                "(target <= 3); with a sync to disk %6.3f s, ratio %.2f; peak memory +%ld KiB\n",
                name, double(bytes) / 1e6, exportSeconds, write, exportSeconds / write, synced,
                exportSeconds / synced, peak - before);
}

// Opens a data file in the main window until both views are painted; true when it opened.
bool openInWindow(THlavni& window, const QString& dataFile)
{
    const bool opened = window.findChild<DataFilesModule*>()->files().OpenDataFile(dataFile);
    QCoreApplication::processEvents();
    window.GridHEX->viewport()->repaint();
    window.GridTXT->viewport()->repaint();
    return opened;
}

// Opening a data file of `rows` rows in a freshly started main window, and again over the
// capture of the same size in that window (the clear then empties a store of that size).
void openFigures(const QString& dataFile, qint64 rows)
{
    bool opened = true;
    long peak = 0;
    double first = 1e9;
    double again = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        THlavni window(nullptr);
        window.TimerAfterStart->stop();
        window.show();
        QCoreApplication::processEvents();
        const long before = resetPeak();
        QElapsedTimer t;
        t.start();
        opened = openInWindow(window, dataFile) && opened;
        first = std::min(first, seconds(t));
        peak = std::max(peak, statusKiB("VmHWM:") - before);
        t.restart();
        opened = openInWindow(window, dataFile) && opened;
        again = std::min(again, seconds(t));
    }
    const QString copy = dataFile + QStringLiteral(".copy");
    const double plainCopy = plainCopySeconds(dataFile, copy);
    const double systemCopy = systemCopySeconds(dataFile, copy);
    std::printf("Open %7lld rows until shown: %6.3f s (%s); plain copy %6.3f s, ratio %.2f "
                "(target <= 1.5); system copy %6.3f s, ratio %.2f; peak memory +%ld KiB; opened "
                "again over a capture of that size %6.3f s\n",
                static_cast<long long>(rows), first, opened ? "opened" : "FAILED", plainCopy,
                first / plainCopy, systemCopy, first / systemCopy, peak, again);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX")
                               : QString());
    const QString dir = tmp.path();
    App::SetAppDir(dir);
    App::OpenProgramSettings();
    IniFile& settings = App::ProgramSettings();
    settings.writeBool(QStringLiteral("Booleans"), QStringLiteral("ShowChangesDlgAfterUpdate"),
                       false);

    const QString dataFile = dir + QStringLiteral("/big.SSC");
    for (const qint64 rows : {kRows / 10, kRows}) {
        writeDataFile(dataFile, rows);
        readThrough(dataFile);
        openFigures(dataFile, rows);
    }

    // The capture of 10^6 rows, opened once more for the export.
    THlavni window(nullptr);
    window.TimerAfterStart->stop();
    openInWindow(window, dataFile);
    QFile::remove(dataFile);
    exportFigures(window.store(), dir, CsvForm::Hex, "HEX");
    exportFigures(window.store(), dir, CsvForm::Ascii, "ASCII");
    return 0;
}
