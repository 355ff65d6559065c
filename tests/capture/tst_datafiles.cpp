/*
 * Qt Test suite for opening and saving capture files through a fixture that joins a store, a
 * window, a pipeline and recording dialogs. A typical test writes a data file from raw 270-byte
 * records, opens or saves it, and then compares the store's bytes, the visible rows, the pause and
 * saved flags, the caption and the messages. The failure tests tell two outcomes apart: a file
 * without a complete row, or one that is not a regular file, leaves the capture empty, while a
 * file whose first record cannot be a row leaves the capture as it was. Further tests let timers,
 * received bytes and message boxes interfere with an open and check the order in which their
 * effects reach the store.
 */
#include "base/core/Errors.h"
#include "capture/core/DataFiles.h"

#include "tst_datafiles_support.h"

// Qt
#include <QtTest>
// std
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
// POSIX
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Shared by all refused opens, whether or not the old capture survives, so tests must look at the
// store to tell the two apart. The trailing space is part of the compared text.
const QString kNoData = QStringLiteral("Soubor nelze načíst, nejsou v něm žádná data! ");

// A data file of n rows as a live capture stores them (row i holds the byte i % 256).
QByteArray dataFileOf(int n)
{
    // The rows share one stamp and differ in their data byte, so a row that lands in the wrong
    // place shows up in a byte comparison.
    QByteArray content;
    for (int i = 0; i < n; ++i)
        content += rawRecord(blockRowText("R-10:00:00.000", QByteArray(1, char(i)), 1));
    return content;
}

// Compares view row r with store row TopRow() + r: with a top row of 4900, view row 99 must show
// store row 4999. With no view rows the loop checks nothing, so callers compare viewRowCount()
// themselves. A failed check here returns from this helper only; the calling test runs on, though
// it is already marked as failed.
void verifyViewsShowStore(const CaptureWindow& window, const CaptureStore& store)
{
    for (int r = 0; r < window.viewRowCount(); ++r) {
        ViewRow expected;
        const CaptureRecord record = store.read(window.TopRow() + r);
        QVERIFY(CaptureWindow::fillRow(expected, record));
        QCOMPARE(window.row(r).hex, expected.hex);
        QCOMPARE(window.row(r).asc, expected.asc);
        QCOMPARE(window.colouring(r), record.colouring);
    }
}

// What the event loop may have pending when an open starts.
enum class Pending
{
    Send,
    Clear,
    OpenAnother,
    WindowClosing,
};

// Runs `during` whenever a message is shown, then lets the previous provider answer: what
// the event loop of a message box may run while it waits for the user.
class WhileMessageShows : public DialogProvider
{
public:
    // m_next must be taken before this object is installed. In the other order it would point to
    // this object, and message() would call itself without end.
    explicit WhileMessageShows(std::function<void()> during)
        : m_during(std::move(during)), m_next(CurrentDialogProvider())
    {
        SetDialogProvider(this);
    }
    // Puts the previous provider back, so nested objects must be destroyed in reverse order, and
    // the previous provider has to outlive this one. Declaring the object after the fixture in a
    // test gives that order.
    ~WhileMessageShows() override { SetDialogProvider(m_next); }
    // A copy would restore the provider a second time from its own destructor, possibly while the
    // first object is still meant to be installed.
    WhileMessageShows(const WhileMessageShows&) = delete;
    WhileMessageShows& operator=(const WhileMessageShows&) = delete;

    MsgButton message(const QString& text, MsgKind kind, MsgButtons buttons,
                      const QString& caption) override
    {
        // Runs before the message is passed on, so its effects take place while the caller is
        // still waiting for the answer.
        m_during();
        return m_next->message(text, kind, buttons, caption);
    }
    bool input(const QString& caption, const QString& prompt, QString& value) override
    {
        return m_next->input(caption, prompt, value);
    }

private:
    std::function<void()> m_during;
    // Not owned; it is only called and reinstalled.
    DialogProvider* m_next;
};

} // namespace

// Qt Test runs a slot once for each row added by the slot of the same name with the suffix _data.
// Apart from the name filter test, a run builds its own CaptureFixture, so captures and files do
// not carry over from one row to the next.
class TestDataFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void qtNameFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // The pattern is added to a description only if it is not there yet. Here the description
        // already ends in (*.SSC), so the result must not show it twice, while the next row has a
        // bare description and gains it.
        QTest::newRow("pattern in description") << "Serialscope (*.SSC)|*.SSC"
                                                << "Serialscope (*.SSC)";
        QTest::newRow("bare description") << "Serialscope|*.SSC"
                                          << "Serialscope (*.SSC)";
        QTest::newRow("two pairs") << "Soubory CSV (*.CSV)|*.CSV|Vše|*"
                                   << "Soubory CSV (*.CSV);;Vše (*)";
    }
    void qtNameFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(QtNameFilter(filter), expected);
    }

    void saveThenOpenKeepsRowsStampsAndColours()
    {
        CaptureFixture f;
        f.appendRows(3);
        // A fixed clock makes the stamp of the next block predictable. Its 95 bytes must take
        // three records, which gives 3 + 3 = 6 rows, and the block's first row has index 3.
        f.pipeline.setClock([] { return QTime(23, 59, 59, 999); });
        f.append(QByteArray(95, '\x7F'), 'S');
        // User colours on two rows, written as the colouring tools do.
        for (qint64 row : {1, 4}) {
            // The whole record is read, changed and written back, so its text stays as it was.
            // This has to happen before the snapshot below, or the comparison with the saved file
            // would not cover colours.
            CaptureRecord record = f.store.read(row);
            record.colouring.flags[3] = 1;
            record.colouring.font[3] = 12;
            record.colouring.brush[3] = 5;
            f.store.write(row, record);
        }
        const QByteArray saved = f.storeBytes();
        QCOMPARE(saved.size(), 6 * kRecordSize);

        const QString name = f.dir.file("capture.SSC");
        f.fileDialogs.names = {name};
        // Confirms the starting state, so that the true value after the save can only come from
        // the save.
        QVERIFY(!f.pipeline.DataSaved());
        f.files.Menu_Soubor_UlozitSSCClick();
        QCOMPARE(f.fileDialogs.asked.size(), 1);
        QVERIFY(f.fileDialogs.asked[0].save);
        QCOMPARE(f.fileDialogs.asked[0].title,
                 QStringLiteral("Zadejte soubor, do kterého se mají uložit data"));
        QCOMPARE(f.fileDialogs.asked[0].filter, QStringLiteral("Serialscope (*.SSC)|*.SSC"));
        QCOMPARE(f.fileDialogs.asked[0].suffix, QStringLiteral("SSC"));
        QCOMPARE(f.dir.readFile("capture.SSC"), saved);
        QVERIFY(f.pipeline.DataSaved());
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, QStringLiteral("Data byla úspěšně uložena do: ") + name);
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Information);

        // A second fixture with its own store does the opening, so rows, stamps and colours can
        // only come from the file and not from what f still holds.
        CaptureFixture g;
        QVERIFY(g.files.OpenDataFile(name));
        QCOMPARE(g.storeBytes(), saved);
        QCOMPARE(g.window.viewRowCount(), 6);
        verifyViewsShowStore(g.window, g.store);
        // Six rows fit into the views, so the top row is 0 and view row 3 is store row 3, the
        // start of the sent block.
        QCOMPARE(g.window.row(3).hex[0], QStringLiteral("S-23:59:59.999"));
        QCOMPARE(g.window.colouring(4).flags[3], std::uint8_t(1));
    }

    // The views hold at most 100 rows and show the end of the file, so the top row is rows - 100
    // but not below 0. The cursor stays on row 0 while everything fits and goes to the last view
    // row, 99, once the file is longer.
    void openShowsTheRightRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("extraBytes");
        QTest::addColumn<qint64>("topRow");
        QTest::addColumn<int>("viewRows");
        QTest::addColumn<int>("cursorRow");
        QTest::newRow("1") << 1 << 0 << qint64(0) << 1 << 0;
        QTest::newRow("271 bytes") << 1 << 1 << qint64(0) << 1 << 0;
        QTest::newRow("100") << 100 << 0 << qint64(0) << 100 << 0;
        QTest::newRow("101") << 101 << 0 << qint64(1) << 100 << 99;
        // 5000 * 270 + 269 bytes are one byte short of row 5001, so 5000 rows count and the top
        // row is 5000 - 100 = 4900.
        QTest::newRow("5000 with a tail") << 5000 << 269 << qint64(4900) << 100 << 99;
    }
    void openShowsTheRightRows()
    {
        QFETCH(int, rows);
        QFETCH(int, extraBytes);
        QFETCH(qint64, topRow);
        QFETCH(int, viewRows);
        QFETCH(int, cursorRow);
        CaptureFixture f;
        f.dir.writeFile("in.SSC", dataFileOf(rows) + QByteArray(extraBytes, 'x'));
        const QString name = f.dir.file("in.SSC");

        QVERIFY(f.files.OpenDataFile(name));
        QCOMPARE(f.store.rowCount(), qint64(rows));
        QCOMPARE(f.window.TopRow(), topRow);
        QCOMPARE(f.window.viewRowCount(), viewRows);
        QCOMPARE(f.window.cursorRow(), cursorRow);
        verifyViewsShowStore(f.window, f.store);
        QCOMPARE(f.window.scrollMaximum(), rows >= 100 ? qint64(rows - 100) : qint64(0));
        QVERIFY(f.host.shown);
        // With the default settings a successful open pauses the capture, which is why the pause
        // is lifted below before more bytes are appended.
        QVERIFY(f.pipeline.Paused());
        QCOMPARE(f.host.caption, name);
        QVERIFY(f.pipeline.DataSaved());
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, QStringLiteral("Data byla úspěšně načtena z: ") + name);
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Information);

        // Bytes received afterwards follow the opened rows.
        f.pipeline.setPaused(false);
        f.append("new");
        QCOMPARE(f.store.rowCount(), qint64(rows + 1));
        // Rows count from 0, so index `rows` is the first one after the opened file. Field 1 is
        // the number of bytes in the block, 3 for \"new\". With extra bytes in the file, this also
        // shows that the dropped rest does not shift the new record.
        QCOMPARE(f.store.read(rows).fields().at(1), QStringLiteral("3"));
    }

    // None of these sources yields a single complete row; 269 bytes are one short of a record. The
    // open then fails, but the old capture is already gone, unlike with a file whose first record
    // is malformed.
    void openWithoutRowsReportsNoData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty file") << "empty.SSC";
        QTest::newRow("shorter than a row") << "short.SSC";
        QTest::newRow("missing file") << "missing.SSC";
        QTest::newRow("folder") << "folder";
    }
    void openWithoutRowsReportsNoData()
    {
        QFETCH(QString, name);
        CaptureFixture f;
        f.dir.writeFile("empty.SSC", {});
        f.dir.writeFile("short.SSC", QByteArray(269, 'R'));
        QDir(f.dir.path()).mkdir("folder");
        // The old capture needs rows here, or the row count of 0 after the open would prove
        // nothing.
        f.appendRows(5);

        QVERIFY(!f.files.OpenDataFile(f.dir.file(name)));
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, kNoData);
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
        QCOMPARE(f.store.rowCount(), qint64(0));
        QVERIFY(!f.host.shown);
        QVERIFY(!f.pipeline.Paused());
        QVERIFY(f.host.caption.isEmpty());
        // The store stays usable.
        f.append("x");
        QCOMPARE(f.store.rowCount(), qint64(1));
    }

    // Guards record alignment after a failed open. Were the 100 bytes of the short file left in
    // the store, every later record would start 100 bytes too far on and be read from the wrong
    // offset.
    void failedOpenLeavesEveryLaterRecordInItsPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("shorter than a row") << "short.SSC";
        QTest::newRow("empty file") << "empty.SSC";
        QTest::newRow("missing file") << "missing.SSC";
        QTest::newRow("folder") << "folder";
    }
    void failedOpenLeavesEveryLaterRecordInItsPlace()
    {
        QFETCH(QString, name);
        CaptureFixture f;
        f.dir.writeFile("short.SSC", QByteArray(100, 'R'));
        f.dir.writeFile("empty.SSC", {});
        QDir(f.dir.path()).mkdir("folder");
        f.appendRows(150);
        QVERIFY(!f.files.OpenDataFile(f.dir.file(name)));
        QCOMPARE(f.dir.readFile("$DATA$.TMP"), QByteArray());

        // Later blocks, a save and the export see exactly the records of a fresh capture.
        CaptureFixture fresh;
        // Both captures get the same clock and the same blocks, so their store files must match
        // byte for byte. Looping over pointers works on the fixtures themselves.
        for (CaptureFixture* capture : {&f, &fresh}) {
            capture->pipeline.setClock([] { return QTime(8, 0, 0); });
            capture->append(QByteArray(90, 'a'));
            capture->append("b", 'S');
        }
        const QByteArray expected = fresh.dir.readFile("$DATA$.TMP");
        // The 90 bytes take three records and the single byte takes one, so four records are
        // expected and the sent block is row 3.
        QCOMPARE(expected.size(), 4 * kRecordSize);
        QCOMPARE(f.dir.readFile("$DATA$.TMP"), expected);
        // Writes the file directly, without the file dialog and messages of the menu action, since
        // only the bytes matter here.
        SaveStoreTo(f.store, f.dir.file("saved.SSC"));
        QCOMPARE(f.dir.readFile("saved.SSC"), expected);
        QCOMPARE(f.store.read(3).fields().at(0), QStringLiteral("S-08:00:00.000"));
    }

    // The file has 2 * 270 + 7 = 547 bytes and the store must keep 540. If the 7 bytes stayed, the
    // appended record would not start on a multiple of 270.
    void openDropsAShortRestAfterTheLastRow()
    {
        CaptureFixture f;
        f.dir.writeFile("tail.SSC", dataFileOf(2) + QByteArray(7, 'x'));
        QVERIFY(f.files.OpenDataFile(f.dir.file("tail.SSC")));
        QCOMPARE(f.dir.readFile("$DATA$.TMP"), dataFileOf(2));
        f.pipeline.setPaused(false);
        f.append("c");
        QCOMPARE(f.dir.readFile("$DATA$.TMP").size(), 3 * kRecordSize);
        QCOMPARE(f.dir.readFile("$DATA$.TMP").left(2 * kRecordSize), dataFileOf(2));
    }

    // The first record decides whether the file is taken at all, and it is judged before the old
    // capture is touched. Rows, scroll position, cursor, pause and saved flags and caption must
    // all survive the refusal.
    void fileWhoseFirstRowIsNoRowKeepsTheCapture_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray random(20 * kRecordSize, '\0');
        // A linear congruential generator with a fixed seed gives the same bytes in each run, so a
        // failure can be repeated. The unsigned arithmetic wraps without undefined behaviour, and
        // the top byte is used because the low bits of such a generator repeat quickly.
        quint32 seed = 12345;
        for (char& c : random) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 24);
        }
        QByteArray lengthOver140 = rawRecord(QByteArray(140, ','));
        // The first byte of a record states the length of its text; 255 is more than the 140 bytes
        // there is room for.
        lengthOver140[0] = char(255);
        QTest::newRow("random bytes") << random;
        QTest::newRow("NUL records") << QByteArray(3 * kRecordSize, '\0');
        // The five good rows that follow must not rescue the file.
        QTest::newRow("no commas, then rows") << rawRecord(QByteArray(140, 'A')) + dataFileOf(5);
        // 40 commas separate 41 fields and 42 commas separate 43. A row has exactly 42, so these
        // two cases sit on either side of the limit.
        QTest::newRow("41 fields") << rawRecord(QByteArray(40, ','));
        QTest::newRow("43 fields") << rawRecord(QByteArray(42, ','));
        QTest::newRow("length over 140") << lengthOver140;
    }
    void fileWhoseFirstRowIsNoRowKeepsTheCapture()
    {
        QFETCH(QByteArray, content);
        CaptureFixture f;
        f.dir.writeFile("bad.SSC", content);
        f.appendRows(130);
        // With 130 rows the last scroll position is 30, so top row 7 and cursor row 3 are neither
        // the start nor the end. A reset or a refill of the views would change them.
        f.window.ScrollTo(7, false);
        f.window.setCursor(3, 2);
        const QByteArray before = f.dir.readFile("$DATA$.TMP");

        QVERIFY(!f.files.OpenDataFile(f.dir.file("bad.SSC")));
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, kNoData);
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
        QCOMPARE(f.dir.readFile("$DATA$.TMP"), before);
        QCOMPARE(f.store.rowCount(), qint64(130));
        QCOMPARE(f.window.TopRow(), qint64(7));
        QCOMPARE(f.window.cursorRow(), 3);
        verifyViewsShowStore(f.window, f.store);
        QVERIFY(f.host.shown);
        QVERIFY(!f.pipeline.Paused());
        QVERIFY(!f.pipeline.DataSaved());
        QVERIFY(f.host.caption.isEmpty());
        // Receiving goes on after the kept rows.
        f.receive("z");
        // Calling the timeout directly ends the block, so the pending byte is stored without
        // waiting for a timer.
        f.pipeline.RCVTimeOutTimer();
        QCOMPARE(f.store.rowCount(), qint64(131));
    }

    // A FIFO, a socket and a device are refused like a missing file, and the capture is emptied.
    // Opening a FIFO for reading could also block until a writer comes.
    void onlyRegularFilesAreOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("socket") << "socket";
        QTest::newRow("device") << "device";
    }
    void onlyRegularFilesAreOpened()
    {
        QFETCH(QString, kind);
        CaptureFixture f;
        f.appendRows(3);
        QString name = f.dir.file("special.SSC");
        int socketFd = -1;
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        } else if (kind == "socket") {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(name);
            // sun_path is a small fixed array. The strict comparison leaves room for the closing
            // NUL, which the zeroed structure supplies.
            QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            // Binding creates the socket's entry in the folder, so the name exists when the open
            // is tried.
            QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        } else {
            name = QStringLiteral("/dev/null");
        }
        // A writer that hands a valid row to whoever opens the FIFO for reading; a program that
        // opened it would then show that row.
        std::atomic<bool> done = false;
        // The thread reads `name` and `kind` by reference; both stay unchanged until it is joined.
        std::thread writer([&] {
            if (kind != "fifo")
                return;
            const QByteArray row = dataFileOf(1);
            while (!done) {
                // Opening a FIFO for writing with O_NONBLOCK fails at once while nobody reads it.
                // The loop can therefore retry every 5 ms and notice `done`, where a blocking open
                // would hang.
                const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    (void)!::write(fd, row.constData(), size_t(row.size()));
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const bool opened = f.files.OpenDataFile(name);
        // Without a reader the writer ends only through this flag, so it must be set before
        // join(), or the test would never finish.
        done = true;
        writer.join();
        if (socketFd >= 0)
            ::close(socketFd);
        // The checks wait until the thread is joined. A failing QVERIFY returns from the function,
        // and destroying a thread that is still joinable would terminate the program.
        QVERIFY(!opened);
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, kNoData);
        QCOMPARE(f.store.rowCount(), qint64(0));
    }

    // A bad record after the first one does not refuse the file. All rows go into the store, but
    // the views are filled only up to the bad row, so the expected view rows are badRow minus the
    // top row.
    void unreadableRowStopsTheFilling_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("badRow");
        QTest::addColumn<QByteArray>("badRecord");
        QTest::addColumn<int>("viewRows");
        const QByteArray allNul(kRecordSize, '\0');
        QByteArray noCommas = rawRecord(QByteArray(140, 'A'));
        // A valid row has 42 fields; 20 more commas make it 62.
        QByteArray tooLong =
            rawRecord(blockRowText("R-10:00:00.000", "a", 1) + QByteArray(20, ','));
        QByteArray lengthOver140 = rawRecord(QByteArray(140, ','));
        lengthOver140[0] = char(255);
        QByteArray garbage(kRecordSize, '\0');
        // Byte i is (i * 37 + 11) modulo 256, so the record starts 11, 48, 85. As 37 is odd, all
        // 256 values occur before the pattern repeats.
        for (int i = 0; i < kRecordSize; ++i)
            garbage[i] = char((i * 37 + 11) & 0xFF);
        QTest::newRow("NUL record") << 10 << 3 << allNul << 3;
        QTest::newRow("no commas") << 10 << 1 << noCommas << 1;
        QTest::newRow("too many fields") << 10 << 9 << tooLong << 9;
        QTest::newRow("length over 140") << 10 << 5 << lengthOver140 << 5;
        QTest::newRow("garbage bytes") << 10 << 4 << garbage << 4;
        // 150 rows put the top row at 50, so bad row 120 leaves 120 - 50 = 70 view rows.
        QTest::newRow("in the last 100 of 150") << 150 << 120 << allNul << 70;
    }
    void unreadableRowStopsTheFilling()
    {
        QFETCH(int, rows);
        QFETCH(int, badRow);
        QFETCH(QByteArray, badRecord);
        QFETCH(int, viewRows);
        CaptureFixture f;
        QByteArray content = dataFileOf(rows);
        // The replacement is as long as what it replaces, so the other rows keep their offsets;
        // row 3 starts at byte 810.
        content.replace(badRow * kRecordSize, kRecordSize, badRecord);
        f.dir.writeFile("bad.SSC", content);

        QVERIFY(f.files.OpenDataFile(f.dir.file("bad.SSC")));
        QCOMPARE(f.store.rowCount(), qint64(rows));
        QCOMPARE(f.window.viewRowCount(), viewRows);
        if (badRow > 0)
            verifyViewsShowStore(f.window, f.store);
        QVERIFY(f.host.shown);
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Information);
    }

    // A receive timeout that expires in the middle of an open must not put its block among the
    // rows being loaded. The block is held back and becomes row 7, after the seven opened rows 0
    // to 6.
    void expiryDuringOpenIsAppendedAfterTheOpenedRows()
    {
        CaptureFixture f;
        f.dir.writeFile("in.SSC", dataFileOf(7));
        f.receive("late");
        QCOMPARE(f.pipeline.PendingBytes(), QByteArray("late"));
        // The hook fires the timeout during the open itself, after the clear, when a block stored
        // at once would land in the wrong place.
        f.host.afterClear = [&f] { f.pipeline.RCVTimeOutTimer(); };

        QVERIFY(f.files.OpenDataFile(f.dir.file("in.SSC")));
        QCOMPARE(f.store.rowCount(), qint64(8));
        QCOMPARE(f.storeBytes().left(7 * kRecordSize), dataFileOf(7));
        const QStringList late = f.store.read(7).fields();
        // Field 1 is the byte count, and the fields after it are the bytes in hex: l, a, t, e.
        QCOMPARE(late.mid(1, 5), QStringList({"4", "6C", "61", "74", "65"}));
        QVERIFY(f.pipeline.PendingBytes().isEmpty());
        QVERIFY(f.pipeline.Paused());
        // The late block is in no file.
        QVERIFY(!f.pipeline.DataSaved());
    }

    // A timer that is due, a send, a menu action or a termination request waits until the open
    // is over, and then acts on the opened capture.
    void pendingEventsRunAfterTheOpen_data()
    {
        QTest::addColumn<Pending>("pending");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("storeExists");
        QTest::newRow("send") << Pending::Send << qint64(8) << "in.SSC" << true;
        QTest::newRow("clear") << Pending::Clear << qint64(0) << "in.SSC" << true;
        QTest::newRow("open another") << Pending::OpenAnother << qint64(3) << "other.SSC" << true;
        // The main window's close removes the store; the open must not create it again.
        QTest::newRow("window closing") << Pending::WindowClosing << qint64(0) << "in.SSC" << false;
    }
    void pendingEventsRunAfterTheOpen()
    {
        QFETCH(Pending, pending);
        QFETCH(qint64, rows);
        QFETCH(QString, caption);
        QFETCH(bool, storeExists);
        CaptureFixture f;
        f.dir.writeFile("in.SSC", dataFileOf(7));
        f.dir.writeFile("other.SSC", dataFileOf(3));
        bool ran = false;
        QTimer due;
        due.setSingleShot(true);
        // A timer with interval 0 fires as soon as control returns to the event loop. If it has
        // not run when the open returns, the open did not process timer events on the way.
        due.setInterval(0);
        QObject::connect(&due, &QTimer::timeout, [&] {
            ran = true;
            switch (pending) {
            case Pending::Send:
                f.pipeline.AppendBlock("ABC", 'S');
                break;
            case Pending::Clear:
                f.host.clearCaptureSilently();
                break;
            case Pending::OpenAnother:
                // A failed check inside the lambda leaves only the lambda, but still marks the
                // test as failed.
                QVERIFY(f.files.OpenDataFile(f.dir.file("other.SSC")));
                break;
            case Pending::WindowClosing:
                f.store.closeAndRemove();
                break;
            }
        });
        due.start(); // due at once

        QVERIFY(f.files.OpenDataFile(f.dir.file("in.SSC")));
        QVERIFY(!ran);
        QCOMPARE(f.store.rowCount(), qint64(7));
        // This runs the event loop until the timer has fired; only then do the final row count,
        // caption and store file apply.
        QTRY_VERIFY(ran);
        QCOMPARE(f.store.rowCount(), rows);
        QCOMPARE(f.host.caption, f.dir.file(caption));
        QCOMPARE(QFile::exists(f.store.path()), storeExists);
        if (pending == Pending::Send) {
            QVERIFY(f.store.read(7).fields().at(0).startsWith(u'S'));
            QVERIFY(!f.pipeline.DataSaved());
        }
    }

    // The hold ends before the message that the file holds no data: bytes received while the
    // message waits form blocks within the limits and are stored as at any other time.
    void bytesReceivedDuringTheNoDataMessageAreStoredAsUsual()
    {
        CaptureFixture f;
        f.dir.writeFile("empty.SSC", {});
        // With a limit of 4 bytes, the 8 bytes received during the message must be split into two
        // blocks, which shows that the usual limits apply again by then.
        f.pipeline.setBlockLimits(4, CapturePipeline::MaxBlockMs);
        WhileMessageShows during([&f] { f.receive("abcdefgh"); });

        QVERIFY(!f.files.OpenDataFile(f.dir.file("empty.SSC")));
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, kNoData);
        // The failed open emptied the store before the message appeared, so the two blocks are
        // rows 0 and 1.
        QCOMPARE(f.store.rowCount(), qint64(2));
        QCOMPARE(f.store.read(0).fields().mid(1, 5), QStringList({"4", "61", "62", "63", "64"}));
        QCOMPARE(f.store.read(1).fields().mid(1, 5), QStringList({"4", "65", "66", "67", "68"}));
        QVERIFY(f.pipeline.PendingBytes().isEmpty());
    }

    // The question appears only when the setting is on and the views show a capture. The rows
    // where it must not appear carry the answer No, so a question asked by mistake would also stop
    // the open.
    void openQuestion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("captureShown");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("opened");
        QTest::newRow("shown, yes") << true << true << int(mbYes) << true << true;
        QTest::newRow("shown, no") << true << true << int(mbNo) << true << false;
        QTest::newRow("empty views") << true << false << int(mbNo) << false << true;
        QTest::newRow("setting off") << false << true << int(mbNo) << false << true;
    }
    void openQuestion()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, captureShown);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, opened);
        CaptureFixture f;
        CaptureFixture::setSetting("CB_Set_ConfirmLoadData", confirm);
        // The success message is switched off so that the recorded messages can hold nothing but
        // the question.
        CaptureFixture::setSetting("CB_Set_ShowInfoSucLoad", false);
        f.dir.writeFile("in.SSC", dataFileOf(2));
        if (captureShown)
            f.appendRows(5);
        f.dialogs.answer(MsgButton(answer));
        f.fileDialogs.names = {f.dir.file("in.SSC")};

        f.files.Menu_Soubor_OtevritSSCClick();
        QCOMPARE(f.dialogs.asked.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(f.dialogs.asked[0].text,
                     QStringLiteral("Opravdu chcete načíst data ze souboru? Aktuální data budou "
                                    "nenávrátně ztracena (pokud nejsou uložena)."));
            QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Confirmation);
            QCOMPARE(f.dialogs.asked[0].buttons, MsgButtons(mbYes | mbNo));
        }
        QCOMPARE(f.fileDialogs.asked.size(), opened ? 1 : 0);
        if (opened) {
            QVERIFY(!f.fileDialogs.asked[0].save);
            QCOMPARE(f.fileDialogs.asked[0].title,
                     QStringLiteral("Zvolte soubor, ze kterého se mají načíst data:"));
            QCOMPARE(f.fileDialogs.asked[0].filter, QStringLiteral("Serialscope (*.SSC)|*.SSC"));
            QCOMPARE(f.fileDialogs.asked[0].suffix, QStringLiteral("SSC"));
        }
        // The file has 2 rows and the capture 5, so the count tells which of them is in the store.
        QCOMPARE(f.store.rowCount(), qint64(opened ? 2 : (captureShown ? 5 : 0)));
    }

    void cancelledDialogsChangeNothing()
    {
        CaptureFixture f;
        f.appendRows(3);
        // Without the question the action goes straight to the file dialog. No names are queued
        // for that dialog, so it counts as cancelled for both the open and the save.
        CaptureFixture::setSetting("CB_Set_ConfirmLoadData", false);
        const QByteArray before = f.storeBytes();
        f.files.Menu_Soubor_OtevritSSCClick();
        f.files.Menu_Soubor_UlozitSSCClick();
        QCOMPARE(f.fileDialogs.asked.size(), 2);
        QVERIFY(f.dialogs.asked.isEmpty());
        QCOMPARE(f.storeBytes(), before);
        QVERIFY(!f.pipeline.DataSaved());
        QVERIFY(f.host.shown);
    }

    // Switching the pause setting off leaves a running capture running, and a capture that was
    // already paused stays paused after an open with the setting on.
    void settingsShapeTheOpen_data()
    {
        QTest::addColumn<bool>("pauseAfterLoad");
        QTest::addColumn<bool>("pausedBefore");
        QTest::addColumn<bool>("showInfo");
        QTest::addColumn<bool>("pausedAfter");
        QTest::newRow("defaults") << true << false << true << true;
        QTest::newRow("already paused stays paused") << true << true << true << true;
        QTest::newRow("no pause, no message") << false << false << false << false;
    }
    void settingsShapeTheOpen()
    {
        QFETCH(bool, pauseAfterLoad);
        QFETCH(bool, pausedBefore);
        QFETCH(bool, showInfo);
        QFETCH(bool, pausedAfter);
        CaptureFixture f;
        CaptureFixture::setSetting("CB_Set_PauseAfterLoadData", pauseAfterLoad);
        CaptureFixture::setSetting("CB_Set_ShowInfoSucLoad", showInfo);
        f.pipeline.setPaused(pausedBefore);
        f.dir.writeFile("in.SSC", dataFileOf(1));
        QVERIFY(f.files.OpenDataFile(f.dir.file("in.SSC")));
        QCOMPARE(f.pipeline.Paused(), pausedAfter);
        QCOMPARE(f.dialogs.asked.size(), showInfo ? 1 : 0);
    }

    // The store must not inherit the read-only permissions of the file it was loaded from, or
    // later blocks could not be written. The source file itself stays unchanged.
    void readOnlySourceGivesAWritableStore()
    {
        CaptureFixture f;
        f.dir.writeFile("ro.SSC", dataFileOf(2));
        QVERIFY(QFile::setPermissions(f.dir.file("ro.SSC"), QFile::ReadOwner | QFile::ReadGroup));
        QVERIFY(f.files.OpenDataFile(f.dir.file("ro.SSC")));
        QVERIFY(QFileInfo(f.store.path()).permissions() & QFile::WriteOwner);
        f.pipeline.setPaused(false);
        f.append("more");
        QCOMPARE(f.store.rowCount(), qint64(3));
        QCOMPARE(f.dir.readFile("ro.SSC"), dataFileOf(2));
    }

    // Covers a write that fails halfway and targets that cannot be written, among them the store
    // file itself, which would otherwise be overwritten while it is being read.
    void saveFailureKeepsThePreviousFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("disk full") << "old.SSC" << true;
        QTest::newRow("missing folder") << "nowhere/x.SSC" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("the capture store") << "$DATA$.TMP" << false;
    }
    void saveFailureKeepsThePreviousFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, diskFull);
        CaptureFixture f;
        f.dir.writeFile("old.SSC", dataFileOf(1));
        QDir(f.dir.path()).mkdir("folder");
        f.appendRows(40);
        const QByteArray store = f.storeBytes();
        const QString path = f.dir.file(name);
        f.fileDialogs.names = {path};
        // Hidden files are listed too, since a temporary file may have a name that starts with a
        // dot.
        const QStringList filesBefore = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);
        {
            // Large enough for the temporary file to be created, too small for the rows.
            FileSizeLimit limit(diskFull ? 4000 : RLIM_INFINITY);
            // The 40 rows need 40 * 270 = 10800 bytes, so a limit of 4000 makes the write fail
            // partway. The inner block lifts the limit before the checks run.
            f.files.Menu_Soubor_UlozitSSCClick();
        }
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, QStringLiteral("Při ukládání dat do: ") + path +
                                              QStringLiteral(" nastala neznámá chyba"));
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
        QVERIFY(!f.pipeline.DataSaved());
        QCOMPARE(f.dir.readFile("old.SSC"), dataFileOf(1));
        QCOMPARE(f.storeBytes(), store);
        // No temporary file is left behind.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    }

    void saveReplacesAnExistingFileWithoutAMessageWhenSetOff()
    {
        CaptureFixture f;
        CaptureFixture::setSetting("CB_Set_ShowInfoSucSave", false);
        // The old file is much longer, 300 rows against 2, so any part of it left after the new
        // rows would fail the comparison.
        f.dir.writeFile("old.SSC", dataFileOf(300));
        f.appendRows(2);
        f.fileDialogs.names = {f.dir.file("old.SSC")};
        f.files.Menu_Soubor_UlozitSSCClick();
        QVERIFY(f.dialogs.asked.isEmpty());
        QVERIFY(f.pipeline.DataSaved());
        QCOMPARE(f.dir.readFile("old.SSC"), f.storeBytes());
    }
};

// Provides a main() with a QCoreApplication and no GUI, which is enough for the timers used here.
// The moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
