/*
 * Checks the CSV export byte for byte, from the single field up to the menu action. Most tests put
 * bytes into a fixture's store, let ExportCsv write a file in the fixture's folder and compare
 * that file with a literal or with text rebuilt from the store. One test calls AppendCsvLine
 * directly and holds it against a slow, plain rendering of the same rule. The last tests go
 * through Menu_Soubor_ExportovatCSVClick with scripted answers, which must be set before the call,
 * and also look at the messages asked and at what is left on disk.
 */
#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "capture/core/CsvExport.h"

#include "tst_datafiles_support.h"

// Qt
#include <QtTest>

namespace {

// Compared character for character with the first message of the action, line breaks included. Yes
// stands for HEX, No for ASCII and Storno for leaving without a file.
const QString kQuestion = QStringLiteral(
    "Přejete si exportovat data ve formátu HEX ?\r\nPokud zvolíte \"Ne\", data budou exportována "
    "jako ASCII.\r\nPo stisknutí tlačítka \"Storno\" se export zruší.");

// Fills up a row's unused byte fields. A full row has 42 fields, the stamp, the count and 40
// bytes, hence 41 commas: a one-byte row already has two before its byte and needs commas(39), a
// three-byte row has four and needs commas(37).
QByteArray commas(int n)
{
    return QByteArray(n, ',');
}

} // namespace

class TestCsvExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void asciiByteField_data()
    {
        QTest::addColumn<QByteArray>("byte");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("letter") << QByteArray("A") << QByteArray("A");
        // Built with an explicit length, since a literal would end at the NUL and give an empty
        // array.
        QTest::newRow("NUL") << QByteArray(1, '\0') << QByteArray("\xFF");
        QTest::newRow("0x1F") << QByteArray("\x1F") << QByteArray("\xFF");
        QTest::newRow("comma") << QByteArray(",") << QByteArray("\",\"");
        // The quote is doubled and the field then wrapped in quotes, so one byte becomes four
        // characters.
        QTest::newRow("double quote") << QByteArray("\"") << QByteArray("\"\"\"\"");
        QTest::newRow("space") << QByteArray(" ") << QByteArray("\" \"");
        QTest::newRow("0x7F") << QByteArray("\x7F") << QByteArray("\x7F");
        QTest::newRow("Windows-1250 Š") << QByteArray("\x8A") << QByteArray("\x8A");
        // The same output as for a control byte: the ASCII form cannot be turned back into the
        // original bytes, unlike the HEX form.
        QTest::newRow("0xFF") << QByteArray("\xFF") << QByteArray("\xFF");
    }
    void asciiByteField()
    {
        QFETCH(QByteArray, byte);
        QFETCH(QByteArray, field);
        CaptureFixture f;
        f.append(byte);
        ExportCsv(f.store, f.dir.file("a.CSV"), CsvForm::Ascii);
        QCOMPARE(f.dir.readFile("a.CSV"), "R-12:34:56.789,1," + field + commas(39) + "\r\n");
    }

    void documentedBlockInBothForms()
    {
        CaptureFixture f;
        f.append("\x41\x42\x0D");
        ExportCsv(f.store, f.dir.file("h.CSV"), CsvForm::Hex);
        ExportCsv(f.store, f.dir.file("a.CSV"), CsvForm::Ascii);
        QCOMPARE(f.dir.readFile("h.CSV"), "R-12:34:56.789,3,41,42,0D" + commas(37) + "\r\n");
        QCOMPARE(f.dir.readFile("a.CSV"), "R-12:34:56.789,3,A,B,\xFF" + commas(37) + "\r\n");
    }

    // A stored row holds 40 bytes, so the 41st goes to a second line. That line has an empty
    // stamp, and its count is the running total of the block, 41, not the 1 byte it carries.
    void block41ExportsTwoLines_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QByteArray hexBytes;
        for (int i = 0; i < 40; ++i)
            hexBytes += ",61";
        QTest::newRow("HEX") << int(CsvForm::Hex) << "R-12:34:56.789,40" + hexBytes
                             << ",41,62" + commas(39);
        QByteArray ascBytes;
        for (int i = 0; i < 40; ++i)
            ascBytes += ",a";
        QTest::newRow("ASCII") << int(CsvForm::Ascii) << "R-12:34:56.789,40" + ascBytes
                               << ",41,b" + commas(39);
    }
    void block41ExportsTwoLines()
    {
        QFETCH(int, form);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        CaptureFixture f;
        f.append(QByteArray(40, 'a') + 'b');
        ExportCsv(f.store, f.dir.file("x.CSV"), CsvForm(form));
        QCOMPARE(f.dir.readFile("x.CSV"), first + "\r\n" + second + "\r\n");
    }

    // The export must cover the store and not just the rows in the window. The 95 bytes take three
    // rows (40, 40 and 15), which makes 183 rows in all, and a window of the last 100 starts at
    // row 83.
    void hexFormIsTheStoredRowTextsOfTheWholeStore()
    {
        CaptureFixture f;
        f.appendRows(180); // 100 of them in the window
        f.append(QByteArray(95, '\x22'), 'S');
        QCOMPARE(f.window.TopRow(), qint64(83));
        ExportCsv(f.store, f.dir.file("h.CSV"), CsvForm::Hex);
        QByteArray expected;
        for (qint64 row = 0; row < f.store.rowCount(); ++row)
            expected += f.store.read(row).rowText() + "\r\n";
        QCOMPARE(f.dir.readFile("h.CSV"), expected);
        QVERIFY(!expected.startsWith("\xEF\xBB\xBF"));

        ExportCsv(f.store, f.dir.file("a.CSV"), CsvForm::Ascii);
        const QList<QByteArray> lines = f.dir.readFile("a.CSV").split('\n');
        // 183 lines, each ending in a line break, split into 184 parts with the last one empty.
        // Splitting at the line feed alone leaves the carriage return at the end of each part.
        QCOMPARE(lines.size(), 183 + 1);
        QCOMPARE(lines[0], "R-10:00:00.000,1,\xFF" + commas(39) + "\r");
        QCOMPARE(lines[65], "R-10:00:00.065,1,A" + commas(39) + "\r");
        // The replace turns each of the 15 commas into a comma followed by a quoted double quote.
        // With the 25 empty fields that makes 40, and the count is the block's total of 95.
        QCOMPARE(lines[182],
                 ",95" + QByteArray(15, ',').replace(",", ",\"\"\"\"") + commas(25) + "\r");
        QVERIFY(lines[183].isEmpty());
    }

    void asciiLineFollowsTheFieldRule_data()
    {
        QTest::addColumn<QByteArray>("text");
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += char(b);
        // Covers all 256 byte values in rows of 40. The last slice starts at 240 and has only 16
        // bytes with the count 256, so a partly filled row is covered too. Only the first slice
        // has a stamp; the others look like continuation rows.
        for (int first = 0; first < 256; first += 40) {
            const QByteArray bytes = all.mid(first, 40);
            QTest::addRow("bytes %d..", first)
                << blockRowText(first == 0 ? "S-01:02:03.004" : "", bytes, first + bytes.size());
        }
        QTest::newRow("no bytes") << blockRowText("R-00:00:00.000", {}, 0);
        QTest::newRow("lower-case digits") << QByteArray(",2,4a,ff" + commas(38));
        QTest::newRow("a gap") << QByteArray(",3,41,,42" + commas(37));
        QTest::newRow("three digits") << QByteArray(",1,414" + commas(39));
        QTest::newRow("one digit") << QByteArray(",1,4" + commas(39));
        QTest::newRow("no hex") << QByteArray(",1,ZZ" + commas(39));
        // From here the field count is off the usual 42 by one either way; the line must keep the
        // number of fields it came with.
        QTest::newRow("41 fields") << QByteArray(",1,41" + commas(38));
        QTest::newRow("43 fields") << QByteArray(",1,41" + commas(40));
        QTest::newRow("43 fields, all bytes") << blockRowText("", QByteArray(40, 'x'), 40) + ',';
        // Quoting applies to the stamp and the count as well: the head a "b" has to come out as "a
        // ""b""" and the count as "1 0".
        QTest::newRow("space and quote in the head") << QByteArray("a \"b\",1 0,41" + commas(39));
        QTest::newRow("only commas") << commas(41);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut to 140")
            << blockRowText("R-00:00:00.000", QByteArray(40, '~'), 40).left(140);
    }
    void asciiLineFollowsTheFieldRule()
    {
        QFETCH(QByteArray, text);
        // The rule as written: split at the commas, each byte field converted from its hex
        // digits, control characters as 0xFF, quoted where needed.
        QByteArrayList fields = text.split(',');
        for (qsizetype i = 0; i < fields.size(); ++i) {
            QByteArray& field = fields[i];
            // Fields 0 and 1 are the stamp and the count, which are text and not hex, so they skip
            // the conversion but not the quoting below.
            if (i >= 2 && !field.isEmpty()) {
                field = Conv::HexTextToBytes(QString::fromLatin1(field), false);
                // Without the cast, bytes from 0x80 up would be negative where char is signed and
                // would wrongly become 0xFF.
                for (char& c : field)
                    c = uchar(c) < 0x20 ? char(0xFF) : c;
            }
            // Has to follow the conversion: the hex text 20 holds no space, only the byte made
            // from it does.
            if (field.contains(' ') || field.contains('"') || field.contains(','))
                field = '"' + field.replace("\"", "\"\"") + '"';
        }
        // Text already in the buffer shows that AppendCsvLine adds to it and does not overwrite
        // it.
        QByteArray line = "before";
        AppendCsvLine(line, text, CsvForm::Ascii);
        QCOMPARE(line, "before" + fields.join(',') + "\r\n");
    }

    void unusualRowsExportAsTheyAre()
    {
        CaptureFixture f;
        // A short row with odd fields, then a record of zeros only, which exports as a blank line.
        // In the ASCII form ZZ and the lone digit 4 give empty fields, while 4142 gives two
        // characters in one field.
        f.dir.writeFile("odd.SSC", rawRecord("a b,5,ZZ,4,4142,0A") + QByteArray(kRecordSize, '\0'));
        QFile odd(f.dir.file("odd.SSC"));
        QVERIFY(odd.open(QIODevice::ReadOnly));
        f.store.replaceWith(odd);
        ExportCsv(f.store, f.dir.file("a.CSV"), CsvForm::Ascii);
        QCOMPARE(f.dir.readFile("a.CSV"), QByteArray("\"a b\",5,,,AB,\xFF\r\n\r\n"));
        ExportCsv(f.store, f.dir.file("h.CSV"), CsvForm::Hex);
        QCOMPARE(f.dir.readFile("h.CSV"), QByteArray("a b,5,ZZ,4,4142,0A\r\n\r\n"));
    }

    void theActionAsksForTheForm_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("name"); // empty: the dialog is cancelled
        QTest::addColumn<QByteArray>("content");
        const QByteArray hex = "R-12:34:56.789,2,20,41" + commas(38) + "\r\n";
        const QByteArray asc = "R-12:34:56.789,2,\" \",A" + commas(38) + "\r\n";
        QTest::newRow("HEX") << int(mbYes) << "out.CSV" << hex;
        QTest::newRow("ASCII") << int(mbNo) << "out.CSV" << asc;
        QTest::newRow("cancelled") << int(mbCancel) << "out.CSV" << QByteArray();
        QTest::newRow("dialog cancelled") << int(mbYes) << "" << QByteArray();
    }
    void theActionAsksForTheForm()
    {
        QFETCH(int, answer);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        CaptureFixture f;
        f.append(" A");
        const QByteArray store = f.storeBytes();
        f.dialogs.answer(MsgButton(answer));
        // An empty name is passed on as it is, because joining it to the folder would give a real
        // path instead of a cancelled dialog.
        const QString path = name.isEmpty() ? name : f.dir.file(name);
        f.fileDialogs.names = {path};

        Menu_Soubor_ExportovatCSVClick(f.store, &f.fileDialogs);
        QCOMPARE(f.dialogs.asked[0].text, kQuestion);
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Confirmation);
        QCOMPARE(f.dialogs.asked[0].buttons, MsgButtons(mbYes | mbNo | mbCancel));
        // The form is asked first, so cancelling that question must keep the file dialog from
        // opening.
        QCOMPARE(f.fileDialogs.asked.size(), answer == mbCancel ? 0 : 1);
        if (!f.fileDialogs.asked.isEmpty()) {
            QVERIFY(f.fileDialogs.asked[0].save);
            QCOMPARE(f.fileDialogs.asked[0].title,
                     QStringLiteral("Zadejte soubor, do kterého se mají exportovat data"));
            QCOMPARE(f.fileDialogs.asked[0].filter, QStringLiteral("Soubory CSV (*.CSV)|*.CSV"));
            QCOMPARE(f.fileDialogs.asked[0].suffix, QStringLiteral("CSV"));
        }
        QCOMPARE(f.dir.readFile("out.CSV"), content);
        // A cancelled export ends silently after the question; a finished one adds a second
        // message naming the file.
        QCOMPARE(f.dialogs.asked.size(), content.isEmpty() ? 1 : 2);
        if (!content.isEmpty()) {
            QCOMPARE(f.dialogs.asked[1].text,
                     QStringLiteral("Data byla úspěšně exportována do: ") + path);
            QCOMPARE(f.dialogs.asked[1].kind, MsgKind::Information);
        }
        QCOMPARE(f.storeBytes(), store);
    }

    void emptyStoreWritesAnEmptyFile()
    {
        CaptureFixture f;
        f.dir.writeFile("out.CSV", "old");
        f.dialogs.answer(mbNo);
        f.fileDialogs.names = {f.dir.file("out.CSV")};
        Menu_Soubor_ExportovatCSVClick(f.store, &f.fileDialogs);
        // The cancelled cases above also read back an empty array, so the content alone would not
        // prove that the file was written.
        QVERIFY(QFile::exists(f.dir.file("out.CSV")));
        QCOMPARE(f.dir.readFile("out.CSV"), QByteArray());
        QCOMPARE(f.dialogs.asked.size(), 2);
        QCOMPARE(f.dialogs.asked[1].kind, MsgKind::Information);
    }

    void failureKeepsThePreviousFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("disk full") << "old.CSV" << true;
        QTest::newRow("missing folder") << "nowhere/x.CSV" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("the capture store") << "$DATA$.TMP" << false;
    }
    void failureKeepsThePreviousFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, diskFull);
        CaptureFixture f;
        f.dir.writeFile("old.CSV", "previous export\r\n");
        QDir(f.dir.path()).mkdir("folder");
        // In HEX each of these rows takes 60 bytes with its line break, about 180000 in all, so
        // the limit of 4000 is hit in the middle of the writing.
        f.appendRows(3000); // more than one piece of output
        const QByteArray store = f.storeBytes();
        const QStringList filesBefore = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);
        const QString path = f.dir.file(name);
        f.dialogs.answer(mbYes);
        f.fileDialogs.names = {path};
        {
            // Lives in its own block so that the limit spans the export alone and not the checks
            // after it.
            FileSizeLimit limit(diskFull ? 4000 : RLIM_INFINITY);
            Menu_Soubor_ExportovatCSVClick(f.store, &f.fileDialogs);
        }
        QCOMPARE(f.dialogs.asked.size(), 2);
        QCOMPARE(f.dialogs.asked[1].text, QStringLiteral("Při exportování dat do: ") + path +
                                              QStringLiteral(" nastala neznámá chyba"));
        QCOMPARE(f.dialogs.asked[1].kind, MsgKind::Error);
        QCOMPARE(f.dir.readFile("old.CSV"), QByteArray("previous export\r\n"));
        QCOMPARE(f.storeBytes(), store);
        // Hidden files are listed too, so a temporary file left behind by a failed export would
        // show up here.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    }
};

// Runs on a QCoreApplication, without a display, so code reached from these tests must not create
// widgets. The moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
