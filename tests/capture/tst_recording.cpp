#include "base/core/Errors.h"
#include "capture/core/CsvExport.h"
#include "capture/core/Recording.h"

#include "tst_datafiles_support.h"

// Qt
#include <QtTest>
// POSIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Asks whether a new file is to be begun after each period (yes) or everything goes into one file
// (no). It is compared character for character, line breaks included, so new wording in the
// program must be copied here.
const QString kSplitQuestion = QStringLiteral(
    "Má se vytvářet nový soubor po zadané periodě?\r\nJesliže zvolíte ANO, bude se vždy po "
    "zadané periodě vytvářet nový soubor, do kterého se bude zaznamenávat komunikace.\r\nV "
    "opačném případě bude celá komunikace zaznamenávána do jednoho souboru.");
// Asks whether recording to the file is really to be stopped.
const QString kStopQuestion =
    QStringLiteral("Opravdu chcete přerušit zápis průběhu komunikace do souboru?");

// Adds a recorder with a settable clock to the capture fixture. The recorder uses the base's store
// and dialogs, which are built before it and destroyed after it.
struct RecordingFixture : CaptureFixture
{
    // File names carry this moment to the minute, so the 30 seconds don't show: com.SSC becomes
    // com_20240305-0907.SSC.
    QDateTime now{QDate(2024, 3, 5), QTime(9, 7, 30)};
    Recorder recorder{store, &fileDialogs};
    RecordingFixture()
    {
        // The clock reads the member at each call, so assigning f.now moves the recorder's time.
        // The captured pointer ties the recorder to this one fixture object.
        recorder.setClock([this] { return now; });
    }
    // Uses the clock as it stands when called, so call it before moving f.now to get the name of a
    // file already begun. It adds no "_2" for a taken name.
    QString stamped(const QString& name) const { return TimestampedFileName(dir.file(name), now); }
};

} // namespace

class TestRecording : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The stamp, date then hour and minute, goes in front of the extension or, without one, at the
    // end.
    void timestampedFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("expected");
        const QDateTime morning(QDate(2024, 3, 5), QTime(9, 7));
        QTest::newRow("extension") << "/log/com.SSC" << morning << "/log/com_20240305-0907.SSC";
        QTest::newRow("no extension") << "/log/com" << morning << "/log/com_20240305-0907";
        // Only a dot in the last part of the path starts an extension; the one in "log.d" must not
        // attract the stamp.
        QTest::newRow("dot in a folder") << "/log.d/com" << morning << "/log.d/com_20240305-0907";
        // With several dots the last one counts, so "a.b" stays together in front of the stamp.
        QTest::newRow("two dots") << "a.b.SSC" << morning << "a.b_20240305-0907.SSC";
        // The year is padded to four digits, and the 59 seconds are cut off rather than rounded up
        // to the next day.
        QTest::newRow("evening") << "x.SSC" << QDateTime(QDate(987, 12, 31), QTime(23, 59, 59))
                                 << "x_09871231-2359.SSC";
    }
    void timestampedFileName()
    {
        QFETCH(QString, name);
        QFETCH(QDateTime, when);
        QFETCH(QString, expected);
        QCOMPARE(TimestampedFileName(name, when), expected);
    }

    void periodFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes"); // -1: not a number
        QTest::newRow("60") << "60" << 60;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("65535") << "65535" << 65535;
        // The period keeps 16 bits of the number: 65536 becomes 0, 65597 - 65536 gives 61, and -1
        // becomes 65535.
        QTest::newRow("65536 wraps") << "65536" << 0;
        QTest::newRow("65597 wraps") << "65597" << 61;
        QTest::newRow("negative") << "-1" << 65535;
        QTest::newRow("letters") << "abc" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("fraction") << "1.5" << -1;
        QTest::newRow("trailing letter") << "12a" << -1;
        QTest::newRow("hex") << "0x10" << -1;
        // Wrapping ends where the number no longer fits 64 bits; such a text is refused like
        // letters.
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << -1;
    }
    void periodFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        // The value is dropped because only the exception matters. Minus one can mark the refused
        // rows since a 16-bit period is never negative.
        if (minutes < 0)
            QVERIFY_THROWS_EXCEPTION(ConvertError, (void)RecordingPeriodFromText(text));
        else
            QCOMPARE(int(RecordingPeriodFromText(text)), minutes);
    }

    void startFromTheAction_data()
    {
        QTest::addColumn<QString>("name"); // empty: the dialog is cancelled
        QTest::addColumn<int>("splitAnswer");
        QTest::addColumn<QString>("input"); // null: the input is cancelled
        QTest::addColumn<int>("period");    // -1: nothing starts
        QTest::addColumn<QString>("lastMessage");
        const QString info = QStringLiteral("Průběh komunikace se ukládá do: ");
        // The test returns early in this row, so the answer and input columns play no part.
        QTest::newRow("dialog cancelled") << "" << 0 << "" << -1 << "";
        QTest::newRow("one file") << "rec.SSC" << int(mbNo) << "" << 0 << info;
        QTest::newRow("every 30 minutes") << "rec.SSC" << int(mbYes) << "30" << 30 << info;
        // A null string stands for a cancelled input, which doesn't cancel the recording: it
        // starts with a period of 60 minutes.
        QTest::newRow("input cancelled keeps 60")
            << "rec.SSC" << int(mbYes) << QString() << 60 << info;
        QTest::newRow("0 is one file") << "rec.SSC" << int(mbYes) << "0" << 0 << info;
        // The wrapped period is 0, which means one file without a stamp, just as if 0 had been
        // typed.
        QTest::newRow("65536 wraps to one file") << "rec.SSC" << int(mbYes) << "65536" << 0 << info;
        // The message is the typed text followed directly by the words for "is not a number".
        QTest::newRow("not a number") << "rec.SSC" << int(mbYes) << "abc" << -1 << "abcNení číslo!";
    }
    void startFromTheAction()
    {
        QFETCH(QString, name);
        QFETCH(int, splitAnswer);
        QFETCH(QString, input);
        QFETCH(int, period);
        QFETCH(QString, lastMessage);
        RecordingFixture f;
        // Without a name in the list the save dialog behaves as cancelled.
        if (!name.isEmpty())
            f.fileDialogs.names = {f.dir.file(name)};
        // Answers must be in place before the click, because the action asks its questions while
        // it runs.
        f.dialogs.answer(MsgButton(splitAnswer));
        // Null and empty differ here: a null input cancels the prompt, an empty one would be typed
        // as it is.
        if (input.isNull())
            f.dialogs.cancelInput();
        else
            f.dialogs.type(input);
        QSignalSpy changes(&f.recorder, &Recorder::stateChanged);

        // True asks for a start, false for a stop.
        f.recorder.Menu_Soubor_ZaznamenavatPrubehClick(true);
        QCOMPARE(f.fileDialogs.asked.size(), 1);
        QCOMPARE(f.fileDialogs.asked[0].title,
                 QStringLiteral("Zadejte soubor, do kterého se má ukládat průběh komunikace"));
        QCOMPARE(f.fileDialogs.asked[0].filter, QStringLiteral("Serialscope|*.SSC"));
        QCOMPARE(f.fileDialogs.asked[0].suffix, QStringLiteral("SSC"));
        // A cancelled save dialog must end the action before the split question is asked.
        if (name.isEmpty()) {
            QVERIFY(f.dialogs.asked.isEmpty());
            QVERIFY(!f.recorder.Recording());
            return;
        }
        QCOMPARE(f.dialogs.asked[0].text, kSplitQuestion);
        QCOMPARE(f.dialogs.asked[0].buttons, MsgButtons(mbYes | mbNo));
        if (splitAnswer == mbYes)
            QCOMPARE(f.dialogs.prompts,
                     QStringList(QStringLiteral("Perioda pro vytváření souboru: Zadejte periodu "
                                                "(v minutách) pro vytváření nového souboru:")));
        // A period of 0 or more means that recording started; only one above 0 also means split
        // files and a running timer.
        QCOMPARE(f.recorder.Recording(), period >= 0);
        QCOMPARE(f.store.recording(), period >= 0);
        QCOMPARE(f.recorder.SplitRecording(), period > 0);
        QCOMPARE(f.recorder.RozdelSouborTim().isActive(), period > 0);
        // The split question and then the success or error message. The period prompt is kept in
        // the prompts list and doesn't count here.
        QCOMPARE(f.dialogs.asked.size(), 2);
        // A split recording writes to the stamped name, rec_20240305-0907.SSC; one file keeps the
        // chosen name.
        const QString expectedFile = period > 0 ? f.stamped(name) : f.dir.file(name);
        QCOMPARE(f.dialogs.asked[1].text, period >= 0 ? lastMessage + expectedFile : lastMessage);
        QCOMPARE(f.dialogs.asked[1].kind, period >= 0 ? MsgKind::Information : MsgKind::Error);
        // A period that is no number is found before anything changes: no signal, no file, and the
        // caption still offers to start.
        if (period < 0) {
            QVERIFY(changes.isEmpty());
            QVERIFY(!QFile::exists(f.dir.file(name)));
            QCOMPARE(f.recorder.actionCaption(),
                     QStringLiteral("Zaznamenávat komunikaci do souboru"));
            return;
        }
        QCOMPARE(f.recorder.RecordingFileName(), expectedFile);
        QVERIFY(QFile::exists(expectedFile));
        // Minutes become milliseconds: 30 gives 1800000.
        if (period > 0)
            QCOMPARE(f.recorder.RozdelSouborTim().interval(), period * 60000);
        QCOMPARE(f.recorder.actionCaption(), QStringLiteral("Zastavit zaznamenávání do souboru"));
        QCOMPARE(f.recorder.actionHint(),
                 QStringLiteral("Zastavit zaznamenávání do souboru:\r\n") + expectedFile);
        // One start gives one signal, so listeners don't refresh twice.
        QCOMPARE(changes.size(), 1);
    }

    void infoMessageFollowsItsSetting()
    {
        RecordingFixture f;
        CaptureFixture::setSetting("CB_Set_ShowInfoSelSaving", false);
        f.fileDialogs.names = {f.dir.file("rec.SSC")};
        f.dialogs.answer(mbNo);
        f.recorder.Menu_Soubor_ZaznamenavatPrubehClick(true);
        QVERIFY(f.recorder.Recording());
        // Only the split question remains; the success message that would be the second is
        // switched off.
        QCOMPARE(f.dialogs.asked.size(), 1);
    }

    void stopFromTheAction_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("stops");
        QTest::newRow("confirmed") << true << int(mbYes) << true;
        QTest::newRow("refused") << true << int(mbNo) << false;
        // The queued "no" must have no effect: with the confirmation off, recording stops without
        // asking.
        QTest::newRow("no question") << false << int(mbNo) << true;
    }
    void stopFromTheAction()
    {
        QFETCH(bool, confirm);
        QFETCH(int, answer);
        QFETCH(bool, stops);
        RecordingFixture f;
        CaptureFixture::setSetting("CB_Set_ConfirmEndSaving", confirm);
        // A period above 0 makes the split timer run, so that its stopping can be seen too.
        f.recorder.StartRecording(f.dir.file("rec.SSC"), 5);
        f.append("one");
        f.dialogs.answer(MsgButton(answer));

        f.recorder.Menu_Soubor_ZaznamenavatPrubehClick(false);
        QCOMPARE(f.dialogs.asked.size(), confirm ? 1 : 0);
        if (confirm) {
            QCOMPARE(f.dialogs.asked[0].text, kStopQuestion);
            QCOMPARE(f.dialogs.asked[0].buttons, MsgButtons(mbYes | mbNo));
        }
        QCOMPARE(f.recorder.Recording(), !stops);
        QCOMPARE(f.store.recording(), !stops);
        QCOMPARE(f.recorder.RozdelSouborTim().isActive(), !stops);
        // One more row after the click: it reaches the file only if the stop was refused, giving 2
        // records instead of 1.
        f.append("two");
        // The recorder still names its last file after stopping, which this line relies on.
        QCOMPARE(fileBytes(f.recorder.RecordingFileName()).size(), (stops ? 1 : 2) * kRecordSize);
        // DataSaved tells whether the latest block also went into a recording.
        QCOMPARE(f.pipeline.DataSaved(), !stops);
    }

    // A stop without a recording must neither ask nor signal a change.
    void stopWhileNotRecordingDoesNothing()
    {
        RecordingFixture f;
        QSignalSpy changes(&f.recorder, &Recorder::stateChanged);
        f.recorder.Menu_Soubor_ZaznamenavatPrubehClick(false);
        QVERIFY(f.dialogs.asked.isEmpty());
        QVERIFY(changes.isEmpty());
    }

    void everyRowIsInExactlyOneFileAcrossSplits()
    {
        RecordingFixture f;
        f.appendRows(3); // before the recording: in no file
        // The store keeps the 3 earlier rows, so the recorded part begins at this row.
        const qint64 first = f.store.rowCount();
        f.recorder.StartRecording(f.dir.file("com.SSC"), 1);
        QCOMPARE(f.recorder.RozdelSouborTim().interval(), 60000);
        QStringList names;
        for (int minute = 0; minute < 3; ++minute) {
            names.append(f.recorder.RecordingFileName());
            // A row holds 40 bytes, so 41 bytes make two rows. With the short block sent below,
            // each minute adds three.
            f.append(QByteArray(41, char(minute)));
            QVERIFY(f.pipeline.DataSaved());
            f.append(QByteArray(3, 'z'), 'S');
            QVERIFY(f.pipeline.DataSaved());
            // The clock has to move before the expiry, because the next file's name is taken from
            // it.
            f.now = f.now.addSecs(60);
            f.recorder.splitTimerElapsed();
        }
        names.append(f.recorder.RecordingFileName());
        f.append("last");
        QCOMPARE(names,
                 QStringList(
                     {f.dir.file("com_20240305-0907.SSC"), f.dir.file("com_20240305-0908.SSC"),
                      f.dir.file("com_20240305-0909.SSC"), f.dir.file("com_20240305-0910.SSC")}));
        QByteArray recorded;
        for (const QString& name : names) {
            const QByteArray content = fileBytes(name);
            // The three full minutes hold 3 rows each, the file opened by the last split only the
            // row of "last".
            QCOMPARE(content.size(), (name == names.last() ? 1 : 3) * kRecordSize);
            recorded += content;
        }
        // The files joined in order equal the store from the first recorded row on, so no row is
        // lost, doubled or moved at a split.
        QCOMPARE(recorded, f.storeBytes().mid(first * kRecordSize));
    }

    // Every file of a split recording is a new one: a name that is taken gets "_2", "_3", ...
    // before its extension.
    void splitFileNamesNeverReplaceAFile_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("existing"); // a trailing "/" makes a folder
        QTest::addColumn<QString>("first");
        QTest::newRow("free") << "com.SSC" << QStringList() << "com_20240305-0907.SSC";
        QTest::newRow("taken") << "com.SSC" << QStringList{"com_20240305-0907.SSC"}
                               << "com_20240305-0907_2.SSC";
        QTest::newRow("taken twice")
            << "com.SSC" << QStringList{"com_20240305-0907.SSC", "com_20240305-0907_2.SSC"}
            << "com_20240305-0907_3.SSC";
        // Numbering starts only when the plain stamped name is taken; a lone "_2" doesn't push the
        // new file to "_3".
        QTest::newRow("only a suffixed one taken")
            << "com.SSC" << QStringList{"com_20240305-0907_2.SSC"} << "com_20240305-0907.SSC";
        // A folder of that name can't be opened as a file, so it counts as taken as well.
        QTest::newRow("taken by a folder")
            << "com.SSC" << QStringList{"com_20240305-0907.SSC/"} << "com_20240305-0907_2.SSC";
        QTest::newRow("no extension")
            << "com" << QStringList{"com_20240305-0907"} << "com_20240305-0907_2";
        QTest::newRow("dot in a folder")
            << "log.d/com" << QStringList{"log.d/com_20240305-0907"} << "log.d/com_20240305-0907_2";
    }
    void splitFileNamesNeverReplaceAFile()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, existing);
        QFETCH(QString, first);
        RecordingFixture f;
        // Needed by the row with a folder in its name, because recording doesn't create missing
        // folders.
        QDir(f.dir.path()).mkdir("log.d");
        // A genuine row, the kind of content a recording into one file would go on after. A split
        // recording must still pick a new name.
        const QByteArray earlier = rawRecord(blockRowText("R-01:00:00.000", "old", 3));
        for (const QString& name : existing) {
            if (name.endsWith(u'/'))
                QVERIFY(QDir(f.dir.path()).mkdir(name));
            else
                f.dir.writeFile(name, earlier);
        }
        Tim_LoadFileAfterStartTimer({"LOGTOFILE", "30", f.dir.file(base)}, f.files, f.recorder);
        QCOMPARE(f.recorder.RecordingFileName(), f.dir.file(first));
        f.append("new");
        // The store was empty before, so the new file holds exactly what the store holds, with
        // nothing of the earlier files.
        QCOMPARE(fileBytes(f.dir.file(first)), f.storeBytes());
        for (const QString& name : existing) {
            if (!name.endsWith(u'/'))
                QCOMPARE(fileBytes(f.dir.file(name)), earlier);
        }
    }

    // Within one recording (the clock set back, an early split) and across recordings started
    // in the same minute, each file keeps its own rows.
    void splitFilesOfTheSameMinuteKeepTheirRows()
    {
        RecordingFixture f;
        // The clock stays at this moment for the whole test, so three files in turn ask for the
        // same stamped name.
        f.now = QDateTime(QDate(2024, 10, 27), QTime(2, 30));
        f.recorder.StartRecording(f.dir.file("com.SSC"), 60);
        f.append("first hour");
        f.recorder.splitTimerElapsed(); // the clock went back an hour: the same minute again
        f.append("second hour");
        f.recorder.StopRecording();
        // Even when told to replace, a split recording takes a free name: the first file has the
        // plain one, the split made "_2", so this gives "_3".
        f.recorder.StartRecording(f.dir.file("com.SSC"), 60, ExistingFile::Replace);
        f.append("restarted");
        const QByteArray rows = f.storeBytes();
        QCOMPARE(f.recorder.RecordingFileName(), f.dir.file("com_20241027-0230_3.SSC"));
        QCOMPARE(fileBytes(f.dir.file("com_20241027-0230.SSC")), rows.mid(0, kRecordSize));
        QCOMPARE(fileBytes(f.dir.file("com_20241027-0230_2.SSC")),
                 rows.mid(kRecordSize, kRecordSize));
        QCOMPARE(fileBytes(f.dir.file("com_20241027-0230_3.SSC")), rows.mid(2 * kRecordSize));
    }

    // A recording into one file started from the command line goes on after the file's last
    // whole row; a file that holds no rows is left alone and nothing is recorded.
    void commandLineRecordingContinuesAnExistingFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<int>("keptBytes");      // -1: refused
        // One valid row; the cases below cut it short, repeat it or put text in front of it.
        const QByteArray row = rawRecord(blockRowText("R-01:00:00.000", "old", 3));
        const QByteArray rows = row + rawRecord(blockRowText("S-01:00:01.000", "ok", 2)) + row;
        QTest::newRow("no file") << QByteArray() << 0;
        // Not null but empty, so a file of zero length is created, unlike in the case above.
        QTest::newRow("empty file") << QByteArray("") << 0;
        QTest::newRow("three rows") << rows << int(rows.size());
        // The incomplete last row is cut off; otherwise the rows added after it would be out of
        // step with the record size.
        QTest::newRow("three rows and part of a fourth")
            << rows + row.left(100) << int(rows.size());
        // The start of a row is accepted as the rest of an interrupted write and replaced, keeping
        // nothing.
        QTest::newRow("part of a first row") << row.left(100) << 0;
        QTest::newRow("one byte of a row") << row.left(1) << 0;
        QTest::newRow("a text file") << QByteArray(300, 'a') << -1;
        // Shorter than a row too, yet refused: what the bytes are decides, not just the file's
        // length.
        QTest::newRow("a short text file") << QByteArray("hello\n") << -1;
        QTest::newRow("rows after a text") << QByteArray(270, 'a') + rows << -1;
    }
    void commandLineRecordingContinuesAnExistingFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, keptBytes);
        RecordingFixture f;
        const QString name = f.dir.file("night.SSC");
        if (!content.isNull())
            f.dir.writeFile("night.SSC", content);
        const QStringList params{"logtofile", "0", name};
        // A refusal must leave the file as it was, even after a further block has been captured.
        if (keptBytes < 0) {
            QVERIFY_THROWS_EXCEPTION(IoError,
                                     Tim_LoadFileAfterStartTimer(params, f.files, f.recorder));
            QVERIFY(!f.recorder.Recording());
            f.append("not recorded");
            QCOMPARE(fileBytes(name), content);
            return;
        }
        Tim_LoadFileAfterStartTimer(params, f.files, f.recorder);
        QVERIFY(f.recorder.Recording());
        // 50 bytes make rows of 40 and 10 bytes, so with "end" three rows are added.
        f.append(QByteArray(50, 'n'));
        f.append("end", 'S');
        const QByteArray recorded = fileBytes(name);
        QCOMPARE(recorded, content.left(keptBytes) + f.storeBytes());

        // The file opens as a capture with every row.
        f.recorder.StopRecording();
        // A second fixture loads the file into its own store. Equal bytes show that the old rows
        // and the new ones line up.
        CaptureFixture g;
        QVERIFY(g.files.OpenDataFile(name));
        QCOMPARE(g.storeBytes(), recorded);
    }

    // The window's action replaces the file: the save dialog asked before.
    void actionRecordingReplacesTheFile()
    {
        RecordingFixture f;
        const QString name = f.dir.file("rec.SSC");
        // This row would stay in front of the new one if the action went on with the file as the
        // command line does.
        f.dir.writeFile("rec.SSC", rawRecord(blockRowText("R-01:00:00.000", "old", 3)));
        f.fileDialogs.names = {name};
        f.dialogs.answer(mbNo);
        f.recorder.Menu_Soubor_ZaznamenavatPrubehClick(true);
        QVERIFY(f.recorder.Recording());
        f.append("new");
        QCOMPARE(fileBytes(name), f.storeBytes());
    }

    // 65535 minutes are 3932100000 ms, more than the int interval of a QTimer can hold
    // (2147483647). The recorder waits for two expiries of 1966050000 ms instead.
    void longestPeriodTakesTwoExpiries()
    {
        RecordingFixture f;
        f.recorder.StartRecording(f.dir.file("com.SSC"), 65535);
        // Widened before multiplying, since the product doesn't fit an int.
        QCOMPARE(qint64(f.recorder.RozdelSouborTim().interval()) * f.recorder.expiriesPerPeriod(),
                 qint64(65535) * 60000);
        QCOMPARE(f.recorder.expiriesPerPeriod(), 2);
        const QString firstFile = f.recorder.RecordingFileName();
        // Moves the clock far enough for a new file to have another name, so a split at the first
        // expiry would be noticed.
        f.now = f.now.addDays(30);
        f.recorder.splitTimerElapsed();
        QCOMPARE(f.recorder.RecordingFileName(), firstFile);
        f.recorder.splitTimerElapsed();
        // The second expiry completes the period; the new file carries the clock's time at that
        // moment.
        QCOMPARE(f.recorder.RecordingFileName(), f.stamped("com.SSC"));
        QVERIFY(f.recorder.RecordingFileName() != firstFile);
    }

    void uncreatableFileLeavesRecordingOff_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("period");
        QTest::newRow("missing folder") << "nowhere/rec.SSC" << 0;
        QTest::newRow("missing folder, split") << "nowhere/rec.SSC" << 5;
        QTest::newRow("folder") << "folder" << 0;
        // Recording into the store's own file must fail without harming the capture; the byte
        // comparison below checks that.
        QTest::newRow("the capture store") << "$DATA$.TMP" << 0;
        QTest::newRow("no name") << "" << 0;
    }
    void uncreatableFileLeavesRecordingOff()
    {
        QFETCH(QString, name);
        QFETCH(int, period);
        RecordingFixture f;
        QDir(f.dir.path()).mkdir("folder");
        f.appendRows(2);
        const QByteArray store = f.storeBytes();
        // An empty name is passed on as it is; joining it to the test folder would give another
        // path.
        const QString path = name.isEmpty() ? name : f.dir.file(name);
        QSignalSpy changes(&f.recorder, &Recorder::stateChanged);

        QVERIFY_THROWS_EXCEPTION(IoError, f.recorder.StartRecording(path, quint16(period)));
        QVERIFY(!f.recorder.Recording());
        QVERIFY(!f.store.recording());
        QVERIFY(!f.recorder.RozdelSouborTim().isActive());
        // A failed start still signals once, unlike a mistyped period in the action, which signals
        // nothing.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(f.storeBytes(), store);
        f.append("after");
        QVERIFY(!f.pipeline.DataSaved());
        f.recorder.splitTimerElapsed(); // a late expiry opens nothing
        QVERIFY(!f.recorder.Recording());

        // The same through the action: the error leaves it, recording stays off.
        f.fileDialogs.names = {path.isEmpty() ? f.dir.file("folder") : path};
        // Choosing one file means the row's period isn't used in this second attempt.
        f.dialogs.answer(mbNo);
        QVERIFY_THROWS_EXCEPTION(IoError, f.recorder.Menu_Soubor_ZaznamenavatPrubehClick(true));
        QVERIFY(!f.recorder.Recording());
        // Only the split question was asked: the exception leaves the action before it can report
        // success.
        QCOMPARE(f.dialogs.asked.size(), 1); // no success message
    }

    void clearingKeepsTheRecordingGoing()
    {
        RecordingFixture f;
        f.recorder.StartRecording(f.dir.file("rec.SSC"), 0);
        f.appendRows(3);
        // Read before clearing, because clearing empties the store while the recording keeps its
        // rows.
        QByteArray expected = f.storeBytes();
        f.pipeline.clearCapture();
        f.appendRows(2);
        // The cleared store holds just the 2 new rows, so the file must hold 3 + 2 in order.
        expected += f.storeBytes();
        QCOMPARE(fileBytes(f.dir.file("rec.SSC")), expected);
    }

    void failedWriteKeepsLaterRowsReadable()
    {
        RecordingFixture f;
        const QString name = f.dir.file("rec.SSC");
        f.recorder.StartRecording(name, 0);
        f.appendRows(4);
        QByteArray expected = f.storeBytes();
        // With the store back at no rows, its next record ends well below the size limit, while
        // the recording's fifth record runs into it.
        f.pipeline.clearCapture(); // the store is now smaller than the recording
        QSignalSpy stopped(&f.pipeline, &CapturePipeline::storingStopped);
        {
            // Room for part of the fifth record only: a disk that fills up.
            FileSizeLimit limit(4 * kRecordSize + 120);
            f.append("lost");
        }
        // The file ends after its fourth row again, so the part of the fifth that still fitted was
        // taken back.
        QCOMPARE(fileBytes(name), expected);
        // The store keeps only what the recording took; the recording goes on after resuming.
        QCOMPARE(f.store.rowCount(), qint64(0));
        QCOMPARE(stopped.size(), 1);
        // Only the beginning is compared: the words for "cannot write to the file" and its name.
        QVERIFY(stopped[0][0].toString().startsWith("Do souboru nelze zapisovat: " + name));
        // A failed write pauses the capture but doesn't end the recording, so the test has to
        // resume before adding rows.
        QVERIFY(f.pipeline.Paused());
        QVERIFY(f.recorder.Recording());
        f.pipeline.setPaused(false);
        const qint64 first = f.store.rowCount();
        f.appendRows(2);
        expected += f.storeBytes().mid(first * kRecordSize);
        // The new rows follow the fourth directly; a leftover part of the lost one would shift
        // them all.
        QCOMPARE(fileBytes(name), expected);
    }

    void recordingFileCannotBeReplaced_data()
    {
        QTest::addColumn<bool>("exportCsv");
        QTest::addColumn<QString>("message");
        QTest::newRow("save") << false << QStringLiteral("Při ukládání dat do: ");
        QTest::newRow("CSV export") << true << QStringLiteral("Při exportování dat do: ");
    }
    // Saving or exporting onto the file being recorded must end in an error message, with the
    // recording unharmed.
    void recordingFileCannotBeReplaced()
    {
        QFETCH(bool, exportCsv);
        QFETCH(QString, message);
        RecordingFixture f;
        const QString name = f.dir.file("rec.SSC");
        f.recorder.StartRecording(name, 0);
        f.appendRows(2);
        f.fileDialogs.names = {name};
        if (exportCsv) {
            f.dialogs.answer(mbYes);
            Menu_Soubor_ExportovatCSVClick(f.store, &f.fileDialogs);
        } else {
            f.files.Menu_Soubor_UlozitSSCClick();
        }
        // The last message is examined, so it doesn't matter which questions came before it.
        QCOMPARE(f.dialogs.asked.last().text,
                 message + name + QStringLiteral(" nastala neznámá chyba"));
        QCOMPARE(f.dialogs.asked.last().kind, MsgKind::Error);
        f.appendRows(1);
        // Checked after one more row: the earlier rows are still there and the recorder still
        // writes to the same file.
        QCOMPARE(fileBytes(name), f.storeBytes());
    }

    void recordingFileOpensAsADataFile()
    {
        RecordingFixture f;
        f.appendRows(4);
        f.recorder.StartRecording(f.dir.file("rec.SSC"), 0);
        // 100 bytes make rows of 40, 40 and 20, so with "end" the recording has four rows.
        f.append(QByteArray(100, 'q'));
        f.append("end", 'S');
        const QByteArray recorded = f.storeBytes().mid(4 * kRecordSize);
        f.recorder.StopRecording();

        CaptureFixture g;
        QVERIFY(g.files.OpenDataFile(f.dir.file("rec.SSC")));
        QCOMPARE(g.storeBytes(), recorded);
        QCOMPARE(g.window.viewRowCount(), 4);
        // Bytes start at cell 2 of a row, so this is the first letter of "end" in the last row.
        QCOMPARE(g.window.row(3).asc[2], QStringLiteral("e"));
    }

    // A killed process runs no destructors and flushes no buffers, so a row survives only if it
    // had been handed to the system by the time AppendBlock returned. The child reports each row
    // after that point.
    void killedRecorderLosesNoCompletedRow()
    {
        TempAppDir dir;
        const QString recordingFile = dir.file("killed.SSC");
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        // The fork comes before the store and recorder are made, so they exist in the child alone.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The recording program: stores one row per block and reports each stored row.
            ::close(pipeFds[0]);
            CaptureStore store(dir.file("child.TMP"));
            CaptureWindow window(store);
            CapturePipeline pipeline(window);
            // A fixed time gives every row the same known stamp, R-01:02:03.004.
            pipeline.setClock([] { return QTime(1, 2, 3, 4); });
            Recorder recorder(store, nullptr);
            recorder.StartRecording(recordingFile, 0);
            // Runs until the parent kills the child or the pipe can't be written any more.
            for (int i = 0;; ++i) {
                // 40 bytes fill exactly one row. The byte value changes with i and repeats after
                // 256 rows, so a missing or doubled row shows up as a mismatch.
                pipeline.AppendBlock(QByteArray(40, char(i)), 'R');
                const int rows = i + 1;
                // Leaves at once with _exit, so the child doesn't run the cleanup of the test
                // program it was copied from.
                if (::write(pipeFds[1], &rows, sizeof rows) != sizeof rows)
                    ::_exit(1);
            }
        }
        ::close(pipeFds[1]);
        int reported = 0;
        while (reported < 5000) {
            int rows = 0;
            // The parent has closed its own writing end, so if the child dies early the read
            // returns 0 and the loop ends instead of blocking.
            if (::read(pipeFds[0], &rows, sizeof rows) != sizeof rows)
                break;
            reported = rows;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeFds[0]);
        // Shows that the child ended by the signal and not through its own _exit. Waiting for it
        // first also means that nothing writes to the file any more.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(reported, 5000);

        const QByteArray content = fileBytes(recordingFile);
        // Whole division leaves out a last row that the kill may have cut short.
        const qint64 rows = content.size() / kRecordSize;
        // The child goes on between the last report read and the kill, so there may be more rows
        // than reported, but not fewer.
        QVERIFY(rows >= reported);
        for (qint64 i = 0; i < rows; ++i) {
            CaptureRecord record;
            // Copied out because the bytes at this offset needn't be aligned for the record type.
            std::memcpy(&record, content.constData() + i * kRecordSize, kRecordSize);
            const QByteArray expected = blockRowText("R-01:02:03.004", QByteArray(40, char(i)), 40);
            if (record.rowText() != expected || record.colouring.flags != CellColouring{}.flags)
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(i)));
        }
    }

    void commandLineOpensADataFileWithoutTheQuestion_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::newRow("one parameter") << QStringList{"in.SSC"};
        // Unless the first parameter is the recording word, the others are ignored: no period is
        // read from "30".
        QTest::newRow("more parameters") << QStringList{"in.SSC", "30", "x"};
    }
    void commandLineOpensADataFileWithoutTheQuestion()
    {
        QFETCH(QStringList, params);
        RecordingFixture f;
        f.dir.writeFile("in.SSC", rawRecord(blockRowText("R-10:00:00.000", "a", 1)));
        f.appendRows(3); // a capture is shown
        params[0] = f.dir.file(params[0]);
        Tim_LoadFileAfterStartTimer(params, f.files, f.recorder);
        // The one row of the file has taken the place of the three captured ones.
        QCOMPARE(f.store.rowCount(), qint64(1));
        // Just the success message; replacing the shown capture asked nothing.
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text,
                 QStringLiteral("Data byla úspěšně načtena z: ") + params[0]);
        // Loading leaves the capture paused, and opening a file starts no recording.
        QVERIFY(f.pipeline.Paused());
        QVERIFY(!f.recorder.Recording());
    }

    // A missing file gets the message for a file without data and raises no exception. The space
    // at the end is part of the text.
    void commandLineMissingFileReportsNoData()
    {
        RecordingFixture f;
        Tim_LoadFileAfterStartTimer({f.dir.file("missing.SSC")}, f.files, f.recorder);
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text,
                 QStringLiteral("Soubor nelze načíst, nejsou v něm žádná data! "));
    }

    // The recording word is recognised whatever its letter case.
    void commandLineStartsARecording_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("period");
        QTest::addColumn<int>("minutes");
        QTest::newRow("lower case, split") << "logtofile"
                                           << "30" << 30;
        QTest::newRow("mixed case, one file") << "LogToFile"
                                              << "0" << 0;
        QTest::newRow("upper case") << "LOGTOFILE"
                                    << "1" << 1;
    }
    void commandLineStartsARecording()
    {
        QFETCH(QString, word);
        QFETCH(QString, period);
        QFETCH(int, minutes);
        RecordingFixture f;
        QSignalSpy changes(&f.recorder, &Recorder::stateChanged);
        Tim_LoadFileAfterStartTimer({word, period, f.dir.file("rec.SSC")}, f.files, f.recorder);
        QVERIFY(f.recorder.Recording());
        // As with the action, a successful start signals once.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(f.recorder.SplitRecording(), minutes > 0);
        QCOMPARE(f.recorder.RozdelSouborTim().isActive(), minutes > 0);
        if (minutes > 0)
            QCOMPARE(f.recorder.RozdelSouborTim().interval(), minutes * 60000);
        const QString file = minutes > 0 ? f.stamped("rec.SSC") : f.dir.file("rec.SSC");
        QCOMPARE(f.recorder.RecordingFileName(), file);
        // Started this way, recording shows no question and no success message, unlike the action.
        QVERIFY(f.dialogs.asked.isEmpty());
        f.append("x");
        QCOMPARE(fileBytes(file), f.storeBytes());
    }

    void commandLineBadPeriodStartsNothing_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::newRow("letters") << QStringList{"LOGTOFILE", "abc", "rec.SSC"};
        // A missing period is treated like one that isn't a number.
        QTest::newRow("no period") << QStringList{"LOGTOFILE"};
    }
    void commandLineBadPeriodStartsNothing()
    {
        QFETCH(QStringList, params);
        RecordingFixture f;
        QVERIFY_THROWS_EXCEPTION(ConvertError,
                                 Tim_LoadFileAfterStartTimer(params, f.files, f.recorder));
        QVERIFY(!f.recorder.Recording());
        QVERIFY(!QFile::exists(f.dir.file("rec.SSC")));
        // The error reaches the caller as an exception; the action shows a message for the same
        // mistake.
        QVERIFY(f.dialogs.asked.isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so timers work and no display is needed.
QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
