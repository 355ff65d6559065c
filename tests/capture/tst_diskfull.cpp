// A disk that fills up under a flood of received bytes, and the store's bound: both files end
// on whole rows that hold the bytes in order, storing stops with one message, and goes on.
#include "base/core/AppDir.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/Recording.h"

#include "support/SmallDisk.h"
#include "tst_datafiles_support.h"

// Qt
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>
// std
#include <memory>
#include <optional>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kDiskBytes = 32 * kMiB;
constexpr qint64 kBallastBytes = 4 * kMiB;
constexpr qsizetype kChunk = 16 * 1024;
constexpr qsizetype kBlock = 64 * 1024;

// The received stream: byte i of it, the same every time.
QByteArray streamBytes(qint64 from, qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        const quint64 n = quint64(from + i);
        bytes[i] = char((n * 2654435761u) >> 13);
    }
    return bytes;
}

// The bytes held by whole capture rows; none for a part of a row or a record that is no row.
std::optional<QByteArray> rowBytes(const QByteArray& records, int* blockHeads = nullptr)
{
    if (records.size() % kRecordSize != 0)
        return std::nullopt;
    QByteArray bytes;
    for (qsizetype at = 0; at < records.size(); at += kRecordSize) {
        CaptureRecord record;
        std::memcpy(&record, records.constData() + at, kRecordSize);
        const QStringList fields = record.fields();
        if (fields.isEmpty())
            return std::nullopt;
        if (blockHeads && !fields.first().isEmpty())
            ++*blockHeads;
        for (int c = 2; c < kViewColumns && !fields.at(c).isEmpty(); ++c)
            bytes.append(char(fields.at(c).toInt(nullptr, 16)));
    }
    return bytes;
}

// A capture whose store and recording file each lie on the small disk or beside it.
struct Flood
{
    SmallDisk disk{kDiskBytes};
    TempAppDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<CaptureStore> store;
    std::unique_ptr<CaptureWindow> window;
    std::unique_ptr<CapturePipeline> pipeline;
    std::unique_ptr<Recorder> recorder;
    QString recording;
    qint64 sent = 0;

    // Why there is no small disk; empty when the fixture is ready.
    QString setUp(bool storeOnDisk, const QString& recordingPlace)
    {
        if (!disk.isValid())
            return disk.whyNot();
        QFile ballast(disk.file("ballast"));
        if (!ballast.open(QIODevice::WriteOnly) ||
            ballast.write(QByteArray(kBallastBytes, 'b')) != kBallastBytes)
            return QStringLiteral("the small disk takes no file");
        store =
            std::make_unique<CaptureStore>((storeOnDisk ? disk.path() : dir.path()) + "$DATA$.TMP");
        window = std::make_unique<CaptureWindow>(*store);
        pipeline = std::make_unique<CapturePipeline>(*window);
        pipeline->setClock([] { return QTime(3, 4, 5, 6); });
        pipeline->setBlockLimits(kBlock, 1000000);
        recorder = std::make_unique<Recorder>(*store, nullptr);
        recorder->setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7)); });
        if (!recordingPlace.isEmpty()) {
            recording = (recordingPlace == "disk" ? disk.path() : dir.path()) + "night.SSC";
            recorder->StartRecording(recording, 0);
        }
        return {};
    }
    // The next bytes of the stream arrive.
    void receive(qsizetype count = kChunk)
    {
        pipeline->Receive(0, streamBytes(sent, count), pipeline->elapsedMs());
        sent += count;
    }
    // Receives until storing stops, at most `limit` bytes.
    void floodUntilStopped(qint64 limit)
    {
        while (!pipeline->Paused() && sent < limit)
            receive();
    }
    QByteArray storeBytes() const { return fileBytes(store->path()); }
};

} // namespace

class TestDiskFull : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fullDiskStopsStoringOnWholeRows_data()
    {
        QTest::addColumn<bool>("storeOnDisk");
        QTest::addColumn<QString>("recordingPlace"); // "disk", "beside" or none
        QTest::newRow("store and recording") << true << "disk";
        QTest::newRow("store, no recording") << true << "";
        QTest::newRow("store; recording beside") << true << "beside";
        QTest::newRow("recording; store beside") << false << "disk";
    }
    void fullDiskStopsStoringOnWholeRows()
    {
        QFETCH(bool, storeOnDisk);
        QFETCH(QString, recordingPlace);
        Flood f;
        if (const QString why = f.setUp(storeOnDisk, recordingPlace); !why.isEmpty())
            QSKIP(qPrintable(why));
        QSignalSpy stopped(f.pipeline.get(), &CapturePipeline::storingStopped);
        QSignalSpy resumed(f.pipeline.get(), &CapturePipeline::storingResumed);

        f.floodUntilStopped(kDiskBytes / 4);
        QVERIFY(f.pipeline->Paused());
        const qint64 rows = f.store->rowCount();
        QVERIFY(rows > 0);
        const QString failing = storeOnDisk ? f.store->path() : f.recording;
        QCOMPARE(stopped.size(), 1);
        const QString message = stopped[0][0].toString();
        QVERIFY2(message.startsWith("Na disku není místo: " + failing + "\r\n"),
                 qPrintable(message));
        QCOMPARE(message.contains("záznam komunikace v souboru končí posledním celým řádkem"),
                 !f.recording.isEmpty());
        QCOMPARE(f.pipeline->storingStoppedMessage(), message);

        // Both files end on whole rows that hold the stream from its start, the same rows.
        const QByteArray stored = f.storeBytes();
        QCOMPARE(stored.size(), rows * kRecordSize);
        const QByteArray bytes = rowBytes(stored).value_or(QByteArray());
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes == streamBytes(0, bytes.size()));
        if (!f.recording.isEmpty())
            QVERIFY(fileBytes(f.recording) == stored);

        // Further bytes are not stored and tell nothing more.
        for (int i = 0; i < 20; ++i)
            f.receive();
        QCOMPARE(f.store->rowCount(), rows);
        QCOMPARE(stopped.size(), 1);

        // Both files open as captures with every row.
        for (const QString& file : {f.store->path(), f.recording}) {
            if (file.isEmpty())
                continue;
            CaptureFixture g;
            QVERIFY(g.files.OpenDataFile(file));
            QCOMPARE(g.store.rowCount(), rows);
        }

        // Space freed and the capture resumed: the next block is stored in both files.
        QVERIFY(QFile::remove(f.disk.file("ballast")));
        f.pipeline->setPaused(false);
        QVERIFY(f.pipeline->storingStoppedMessage().isEmpty());
        const qint64 from = f.sent;
        f.receive(kBlock);
        QCOMPARE(resumed.size(), 1);
        QVERIFY(!f.pipeline->Paused());
        const qint64 blockRows = (kBlock + kBytesPerRow - 1) / kBytesPerRow;
        QCOMPARE(f.store->rowCount(), rows + blockRows);
        const QByteArray after = f.storeBytes();
        QVERIFY(rowBytes(after.mid(rows * kRecordSize)) == streamBytes(from, kBlock));
        if (!f.recording.isEmpty())
            QVERIFY(fileBytes(f.recording) == after);
        QCOMPARE(stopped.size(), 1);
    }

    // Unattended: storing goes on by itself once the disk takes the rows again; the stop is
    // told once, however often a retry finds the disk still full.
    void retryingGoesOnByItselfOnceWritesSucceed()
    {
        Flood f;
        if (const QString why = f.setUp(true, "disk"); !why.isEmpty())
            QSKIP(qPrintable(why));
        f.pipeline->setRetryStoring(true);
        f.pipeline->storeRetryTimer().setInterval(10);
        QSignalSpy stopped(f.pipeline.get(), &CapturePipeline::storingStopped);
        QSignalSpy resumed(f.pipeline.get(), &CapturePipeline::storingResumed);
        QSignalSpy paused(f.pipeline.get(), &CapturePipeline::pausedChanged);
        f.floodUntilStopped(kDiskBytes / 4);
        QCOMPARE(stopped.size(), 1);
        QVERIFY(stopped[0][0].toString().contains("Ukládání bude pokračovat samo"));

        // Retries are made by the timer only, never by the bytes that keep coming.
        for (int i = 0; i < 20; ++i)
            f.receive();
        QCOMPARE(paused.size(), 1);
        QElapsedTimer clock;
        clock.start();
        while (paused.size() < 7 && clock.elapsed() < 10000) {
            f.receive(kBlock);
            QTest::qWait(2);
        }
        QVERIFY(paused.size() >= 7); // three retries or more, each stopped again
        QCOMPARE(stopped.size(), 1);
        QVERIFY(resumed.isEmpty());

        QVERIFY(QFile::remove(f.disk.file("ballast")));
        const qint64 rows = f.store->rowCount();
        clock.restart();
        while (resumed.isEmpty() && clock.elapsed() < 10000) {
            f.receive(kBlock);
            QTest::qWait(2);
        }
        QCOMPARE(resumed.size(), 1);
        QVERIFY(f.store->rowCount() > rows);
        QCOMPARE(stopped.size(), 1);
        const QByteArray stored = f.storeBytes();
        QCOMPARE(stored.size(), f.store->rowCount() * kRecordSize);
        QVERIFY(fileBytes(f.recording) == stored);
        QVERIFY(rowBytes(stored).has_value());
    }

    void boundStopsStoring_data()
    {
        QTest::addColumn<int>("setting");  // MiB in SerScope.INI
        QTest::addColumn<int>("override"); // MiB for this run, -1 none
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("bound"); // MiB, 0: storing never stops
        QTest::newRow("the setting") << 1 << -1 << false << 1;
        QTest::newRow("the setting, recording") << 1 << -1 << true << 1;
        QTest::newRow("the run's bound before the setting") << 5 << 1 << true << 1;
        QTest::newRow("the run lifts the setting") << 1 << 0 << false << 0;
    }
    void boundStopsStoring()
    {
        QFETCH(int, setting);
        QFETCH(int, override);
        QFETCH(bool, recording);
        QFETCH(int, bound);
        RecordingFixtureWithBound f(setting, override);
        if (recording)
            f.recorder.StartRecording(f.dir.file("rec.SSC"), 0);
        QSignalSpy stopped(&f.pipeline, &CapturePipeline::storingStopped);
        for (qint64 sent = 0; !f.pipeline.Paused() && sent < 8 * kBlock; sent += kBlock)
            f.pipeline.AppendBlock(streamBytes(sent, kBlock), 'R');
        if (bound == 0) {
            QVERIFY(!f.pipeline.Paused());
            QVERIFY(stopped.isEmpty());
            QVERIFY(f.store.rowCount() * kRecordSize > 2 * kMiB);
            return;
        }
        const qint64 rows = bound * kMiB / kRecordSize;
        QCOMPARE(f.store.rowCount(), rows);
        QCOMPARE(QFileInfo(f.store.path()).size(), rows * kRecordSize);
        QCOMPARE(stopped.size(), 1);
        QVERIFY(stopped[0][0].toString().startsWith(
            QStringLiteral("Záznam dosáhl nastavené maximální velikosti %1 MiB: %2\r\n")
                .arg(bound)
                .arg(f.store.path())));
        if (recording)
            QCOMPARE(fileBytes(f.dir.file("rec.SSC")), f.storeBytes());
        const QByteArray bytes = rowBytes(f.storeBytes()).value_or(QByteArray());
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes == streamBytes(0, bytes.size()));

        // Resumed while full: the next block stops it again at once.
        f.pipeline.setPaused(false);
        f.pipeline.AppendBlock("more", 'R');
        QCOMPARE(f.store.rowCount(), rows);
        QCOMPARE(stopped.size(), 2);
        // Cleared, storing goes on.
        f.pipeline.clearCapture();
        f.pipeline.setPaused(false);
        f.pipeline.AppendBlock("more", 'R');
        QCOMPARE(f.store.rowCount(), qint64(1));
        QVERIFY(!f.pipeline.Paused());
    }

    // A retry does not resume a store that is still at its bound; once it has room it does.
    void retryWaitsForRoomUnderTheBound()
    {
        RecordingFixtureWithBound f(0, 1);
        f.pipeline.setRetryStoring(true);
        f.pipeline.storeRetryTimer().setInterval(5);
        QSignalSpy paused(&f.pipeline, &CapturePipeline::pausedChanged);
        for (qint64 sent = 0; !f.pipeline.Paused(); sent += kBlock)
            f.pipeline.AppendBlock(streamBytes(sent, kBlock), 'R');
        QTest::qWait(100);
        QVERIFY(f.pipeline.Paused());
        QCOMPARE(paused.size(), 1);
        f.pipeline.clearCapture();
        QTRY_VERIFY(!f.pipeline.Paused());
    }

    // With a split recording the bound never stops storing: a block that would take the store
    // past it begins the next file, the store holding the rows of the current file only.
    void splitRecordingGoesOnIntoNewFilesUnderTheBound_data()
    {
        QTest::addColumn<int>("blockBytes");
        QTest::addColumn<int>("blocksPerFile");
        // 64 KiB is 1639 rows, 442530 bytes: two fit 1 MiB. 512 KiB is 3.5 MB of rows.
        QTest::newRow("blocks smaller than the bound") << int(kBlock) << 2;
        QTest::newRow("blocks larger than the bound") << int(8 * kBlock) << 1;
    }
    void splitRecordingGoesOnIntoNewFilesUnderTheBound()
    {
        QFETCH(int, blockBytes);
        QFETCH(int, blocksPerFile);
        RecordingFixtureWithBound f(0, 1);
        const QDateTime now(QDate(2024, 3, 5), QTime(9, 7));
        f.recorder.setClock([now] { return now; });
        f.recorder.StartRecording(f.dir.file("com.SSC"), 60);
        QSignalSpy cleared(&f.pipeline, &CapturePipeline::storeClearedForSplit);
        constexpr int kBlocks = 6;
        for (int b = 0; b < kBlocks; ++b)
            f.pipeline.AppendBlock(streamBytes(qint64(b) * blockBytes, blockBytes), 'R');
        QVERIFY(!f.pipeline.Paused());
        const int files = kBlocks / blocksPerFile;
        QCOMPARE(cleared.size(), files - 1);
        QByteArray all;
        for (int n = 1; n <= files; ++n) {
            const QString name = n == 1 ? QStringLiteral("com_20240305-0907.SSC")
                                        : QStringLiteral("com_20240305-0907_%1.SSC").arg(n);
            const QByteArray content = fileBytes(f.dir.file(name));
            int heads = 0;
            all += rowBytes(content, &heads).value_or("not whole rows");
            QCOMPARE(heads, blocksPerFile); // whole blocks only
            if (n == files) {
                QCOMPARE(f.recorder.RecordingFileName(), f.dir.file(name));
                QVERIFY(f.storeBytes() == content);
            }
        }
        QVERIFY(all == streamBytes(0, qint64(kBlocks) * blockBytes));

        // The period's split clears the store too.
        f.recorder.splitTimerElapsed();
        f.pipeline.AppendBlock("next", 'R');
        QCOMPARE(cleared.size(), files);
        QCOMPARE(f.store.rowCount(), qint64(1));
        QCOMPARE(fileBytes(f.recorder.RecordingFileName()), f.storeBytes());
    }

    // The store removed at the end: its space comes free, though not by the program's close.
    void removedStoreFreesItsSpace()
    {
        SmallDisk disk(256 * kMiB);
        if (!disk.isValid())
            QSKIP(qPrintable(disk.whyNot()));
        const qint64 freeBefore = disk.freeBytes();
        CaptureStore store(disk.file("$DATA$.TMP"));
        std::vector<CaptureRecord> records(4096);
        for (CaptureRecord& r : records)
            r.setRowText("R-00:00:00.000,1,41" + QByteArray(40, ','));
        while (store.rowCount() * kRecordSize < 128 * kMiB)
            store.append(records.data(), qsizetype(records.size()));
        QVERIFY(disk.freeBytes() < freeBefore - 100 * kMiB);
        store.closeAndRemove();
        QVERIFY(!QFile::exists(disk.file("$DATA$.TMP")));
        QCOMPARE(store.rowCount(), qint64(0));
        QTRY_VERIFY_WITH_TIMEOUT(disk.freeBytes() >= freeBefore - kMiB, 10000);
    }

private:
    // A capture with a recorder; the setting and the run's own bound in MiB (-1 none).
    struct RecordingFixtureWithBound : CaptureFixture
    {
        Recorder recorder{store, nullptr};
        RecordingFixtureWithBound(int settingMiB, int runMiB)
        {
            dir.writeFile("SerScope.INI",
                          "[Values]\r\nMaxStoreMiB=" + QByteArray::number(settingMiB) + "\r\n");
            App::OpenProgramSettings();
            if (runMiB >= 0)
                pipeline.setMaxStoreMiB(runMiB);
        }
    };
};

QTEST_GUILESS_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
