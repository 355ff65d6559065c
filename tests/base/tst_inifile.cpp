/*
 * Checks that IniFile reads forgivingly and writes with as little change to the file as possible.
 * Names match regardless of case, unreadable values give the caller's default, and comments,
 * spacing, line ends and encoding survive a write. A write normally goes to disk at once, and the
 * tests confirm that through the raw bytes or a second IniFile. Batches postpone it, suppression
 * keeps it in memory, and files in UTF-16 refuse it.
 */
#include "base/core/IniFile.h"
#include "diagnostics/core/TVOXApplication.h"

#include "support/TempAppDir.h"

// Qt
#include <QtTest>

class TestIniFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesIgnoreCaseAndKeysKeepFileOrder()
    {
        TempAppDir dir;
        dir.writeFile("a.ini",
                      "[Booleans]\r\nOpen=1\r\nzeta=2\r\nAlpha=3\r\n; note\r\n[Other]\r\nx=y\r\n");
        IniFile ini(dir.file("a.ini"));
        QCOMPARE(ini.readBool("BOOLEANS", "open", false), true);
        QCOMPARE(ini.keys("booleans"), (QStringList{"Open", "zeta", "Alpha"}));
        // Writing under another spelling must change the existing Open line, not add a second key.
        ini.writeInteger("BOOLEANS", "OPEN", 0);
        ini.writeString("NewSection", "Key", "Value");
        // A second object reads from the disk, so these checks do not depend on what the first one
        // holds in memory.
        IniFile again(dir.file("a.ini"));
        QCOMPARE(again.readInteger("Booleans", "Open", 5), 0);
        QCOMPARE(again.sections(), (QStringList{"Booleans", "Other", "NewSection"}));
        QVERIFY(dir.readFile("a.ini").contains("; note\r\n"));
    }

    void unreadableValuesGiveDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing key") << QByteArray("[Values]\r\n");
        QTest::newRow("not a number") << QByteArray("[Values]\r\nSendPeriod=abc\r\n");
        // The section is found after the broken lines, but "x" has no equals sign and neither
        // wanted key is present, so the defaults apply.
        QTest::newRow("garbage lines") << QByteArray("\x01\x02garbage\n[[[\n=5\n[Values]\nx\n");
        // The length is given because the zero bytes would otherwise end the literal. It also cuts
        // the section name short.
        QTest::newRow("binary") << QByteArray("\xFF\xFE\x00\x00[Values", 10);
    }
    void unreadableValuesGiveDefaults()
    {
        QFETCH(QByteArray, content);
        TempAppDir dir;
        dir.writeFile("b.ini", content);
        IniFile ini(dir.file("b.ini"));
        // The integer is returned as qint64, and QCOMPARE needs both sides to have the same type.
        QCOMPARE(ini.readInteger("Values", "SendPeriod", 1000), qint64(1000));
        QCOMPARE(ini.readString("Values", "Name", "def"), QStringLiteral("def"));
    }

    // Values that plain trimming or unquoting would damage: outer spaces, the quotes themselves,
    // and characters with a meaning of their own in such files.
    void valuesReadBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("czech") << QStringLiteral("_Uživatelská");
        QTest::newRow("spaces around") << QStringLiteral("  padded  ");
        QTest::newRow("quotes") << QStringLiteral("\"quoted\"");
        QTest::newRow("single quotes") << QStringLiteral("'quoted'");
        QTest::newRow("semicolon and equals") << QStringLiteral("a;b=c\\d");
        QTest::newRow("empty") << QString();
    }
    void valuesReadBackExactly()
    {
        QFETCH(QString, value);
        TempAppDir dir;
        {
            IniFile ini(dir.file("c.ini"));
            QVERIFY(ini.writeString("S", "K", value));
        }
        IniFile ini(dir.file("c.ini"));
        // The default "x" tells a stored empty value from a missing key.
        QCOMPARE(ini.readString("S", "K", "x"), value);
    }

    void encodingIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("utf8WhenValid");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written"); // what writing "č" adds
        QTest::addColumn<int>("encoding");
        const int cp = int(IniFile::Encoding::Windows1250);
        const int u8 = int(IniFile::Encoding::Utf8);
        const int bom = int(IniFile::Encoding::Utf8Bom);
        QTest::newRow("windows-1250") << QByteArray("[S]\r\nK=\x8A\x9A\r\n") << false
                                      << QStringLiteral("Šš") << QByteArray("L=\xE8") << cp;
        // The bytes C8 8A are "ČŠ" in Windows-1250 but also one valid UTF-8 character. Unless the
        // caller accepts UTF-8 without a mark, they are read as Windows-1250.
        QTest::newRow("1250 that is valid utf-8")
            << QByteArray("[S]\r\nK=\xC8\x8A\r\n") << false << QStringLiteral("ČŠ")
            << QByteArray("L=\xE8") << cp;
        // The UTF-8 bytes C5 A0 C5 A1 are read one by one as Windows-1250, which gives four
        // characters instead of two.
        QTest::newRow("utf-8 without mark")
            << QByteArray("[S]\r\nK=Šš\r\n") << false << QStringLiteral("\u0139\u00A0\u0139\u02C7")
            << QByteArray("L=\xE8") << cp;
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF[S]\r\nK=Šš\r\n") << false
                                         << QStringLiteral("Šš") << QByteArray("L=č") << bom;
        QTest::newRow("valid utf-8 accepted") << QByteArray("[S]\r\nK=\xC8\x8A\r\n") << true
                                              << QStringLiteral("Ȋ") << QByteArray("L=č") << u8;
        // Accepting UTF-8 is only a preference: 8A cannot start a UTF-8 character, so the file is
        // read as Windows-1250 after all.
        QTest::newRow("invalid utf-8 where accepted")
            << QByteArray("[S]\r\nK=\x8A\x9A\r\n") << true << QStringLiteral("Šš")
            << QByteArray("L=\xE8") << cp;
    }
    void encodingIsKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, utf8WhenValid);
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        QFETCH(int, encoding);
        TempAppDir dir;
        dir.writeFile("e.ini", content);
        IniFile ini(dir.file("e.ini"),
                    utf8WhenValid ? IniFile::Utf8::WhenValid : IniFile::Utf8::WithBomOnly);
        QCOMPARE(int(ini.encoding()), encoding);
        QCOMPARE(ini.readString("S", "K"), value);
        QVERIFY(ini.writeString("S", "L", "č"));
        // The old bytes stay in front untouched, and the new line uses the file's own encoding:
        // "č" is the single byte E8 in Windows-1250 but two bytes in UTF-8.
        QCOMPARE(dir.readFile("e.ini"), content + written + "\r\n");
    }

    void rewriteChangesOnlyWhatIsWritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("op"); // "write", "delete" or "erase"
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        // Mixes both line ends, odd spacing, a quoted value and a last line without an end, so
        // rewriting the file in a uniform style would show up at once.
        const QByteArray file("; own comment\n\n[S]\r\n  A =  \"q\"  \r\nk=old\n\n[T]\nx = y ");
        QTest::newRow("existing key keeps its spelling and line end")
            << file << "write"
            << "S"
            << "K"
            << "new"
            << QByteArray("; own comment\n\n[S]\r\n  A =  \"q\"  \r\nk=new\n\n[T]\nx = y ");
        // What stands before the equals sign is kept, while the old value goes together with the
        // blanks around it. The new one is quoted because its leading space would be lost on
        // reading.
        QTest::newRow("untrimmed key keeps what precedes its value")
            << file << "write"
            << "s"
            << "a"
            << " z" << QByteArray("; own comment\n\n[S]\r\n  A =\" z\"\r\nk=old\n\n[T]\nx = y ");
        // The new line takes the plain line feed of the line before it and leaves the blank line
        // as the divider to [T].
        QTest::newRow("new key before the section's blank lines")
            << file << "write"
            << "S"
            << "N"
            << "1"
            << QByteArray("; own comment\n\n[S]\r\n  A =  \"q\"  \r\nk=old\nN=1\n\n[T]\nx = y ");
        // The last line first has to be ended, or the new key would become part of the value of x.
        QTest::newRow("new key after a last line without line end")
            << file << "write"
            << "T"
            << "N"
            << "1"
            << QByteArray("; own comment\n\n[S]\r\n  A =  \"q\"  \r\nk=old\n\n[T]\nx = y \nN=1\n");
        QTest::newRow("new section at the end")
            << QByteArray("[S]\r\nA=q\r\n[T]\nx=y") << "write"
            << "U"
            << "V"
            << "2" << QByteArray("[S]\r\nA=q\r\n[T]\nx=y\r\n[U]\r\nV=2\r\n");
        // A is stored with quotes and blanks but reads as q. Comparing the read values avoids a
        // write that would only tidy the line.
        QTest::newRow("same value writes nothing") << file << "write"
                                                   << "S"
                                                   << "A"
                                                   << "q" << file;
        QTest::newRow("deleted key takes only its line")
            << file << "delete"
            << "S"
            << "K"
            << "" << QByteArray("; own comment\n\n[S]\r\n  A =  \"q\"  \r\n\n[T]\nx = y ");
        // The blank line that closes the section goes with it, but the comment above its header
        // stays.
        QTest::newRow("erased section takes its lines")
            << file << "erase"
            << "s"
            << ""
            << "" << QByteArray("; own comment\n\n[T]\nx = y ");
    }
    void rewriteChangesOnlyWhatIsWritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, op);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        TempAppDir dir;
        dir.writeFile("r.ini", content);
        IniFile ini(dir.file("r.ini"));
        // Reading comes first to show that spacing, quotes and case do not matter. The rewrite
        // that follows must cope with a file already loaded.
        QCOMPARE(ini.readString("S", "A"), QStringLiteral("q"));
        QCOMPARE(ini.readString("t", "X"), QStringLiteral("y"));
        if (op == "write")
            QVERIFY(ini.writeString(section, key, value));
        else if (op == "delete")
            QVERIFY(ini.deleteKey(section, key));
        else
            QVERIFY(ini.eraseSection(section));
        QCOMPARE(dir.readFile("r.ini"), expected);
        // Deleted and erased keys must be gone from the disk too, so a new object returns the
        // default.
        QCOMPARE(IniFile(dir.file("r.ini")).readString(section, key, "gone"),
                 op == "write" ? value : QStringLiteral("gone"));
    }

    void utf16FileIsReadButLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QString text = QStringLiteral("[S]\r\nK=Šš\r\n");
        // utf16() points to 16-bit units, so the number of bytes is twice the length of the text.
        const QByteArray le(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QTest::newRow("with mark") << QByteArray("\xFF\xFE") + le;
        // Without a mark, the encoding has to be recognised from the bytes themselves.
        QTest::newRow("without mark") << le;
    }
    void utf16FileIsReadButLeftAlone()
    {
        QFETCH(QByteArray, content);
        TempAppDir dir;
        // The application object provides the log, so it must exist before the file is opened.
        TVOXApplication app({}, dir.file("SerScope"), dir.path(), TVOXWindows());
        dir.writeFile("w.ini", content);
        // Lines logged by the application's start are counted here and skipped below, leaving only
        // what opening the file adds.
        const qsizetype logged = app.log().lines().size();
        IniFile ini(dir.file("w.ini"));
        QCOMPARE(int(ini.encoding()), int(IniFile::Encoding::Utf16));
        const QStringList entries = app.log().lines().mid(logged);
        QCOMPARE(entries.size(), 1);
        QVERIFY2(entries.front().contains("w.ini") && entries.front().contains("UTF-16"),
                 qPrintable(entries.front()));
        QCOMPARE(ini.readString("s", "k"), QStringLiteral("Šš"));
        // The write is refused and reports false, so the caller learns that the value was not
        // stored.
        QVERIFY(!ini.writeString("S", "K", "1"));
        QCOMPARE(dir.readFile("w.ini"), content);
    }

    void batchWritesOnce()
    {
        TempAppDir dir;
        IniFile ini(dir.file("d.ini"));
        ini.beginBatch();
        ini.writeString("S", "A", "1");
        // Inside a batch even the first write creates no file.
        QVERIFY(!QFile::exists(dir.file("d.ini")));
        ini.eraseSection("S");
        ini.writeString("S", "B", "2");
        QVERIFY(ini.endBatch());
        // The erased key never reaches the disk. Only the final state is written, with [S] created
        // again for B.
        QCOMPARE(dir.readFile("d.ini"), QByteArray("[S]\r\nB=2\r\n"));
    }

    // Suppressed, writes and erasures stay in memory and no file is created or changed.
    void suppressedWritesLeaveTheFilesAlone()
    {
        TempAppDir dir;
        dir.writeFile("old.ini", "[S]\r\nA=1\r\n");
        // This is a static switch that affects all IniFile objects, so it must be turned off again
        // before the checks that expect a file.
        IniFile::SetWritesSuppressed(true);
        IniFile old(dir.file("old.ini"));
        IniFile fresh(dir.file("new.ini"));
        // Suppressed writes report success, so callers carry on as if the value had been stored.
        QVERIFY(old.writeString("S", "A", "2"));
        QVERIFY(old.eraseSection("S") && old.writeString("T", "B", "3"));
        QVERIFY(fresh.writeBool("S", "On", true));
        QVERIFY(fresh.save());
        IniFile::SetWritesSuppressed(false);
        // The objects still answer from memory, including the section that exists only there.
        QCOMPARE(old.readString("T", "B"), QStringLiteral("3"));
        QVERIFY(fresh.readBool("S", "On", false));
        QCOMPARE(dir.readFile("old.ini"), QByteArray("[S]\r\nA=1\r\n"));
        QVERIFY(!QFile::exists(dir.file("new.ini")));
        // Once writing is allowed again, the next change creates the file.
        QVERIFY(fresh.writeBool("S", "On", false));
        QCOMPARE(dir.readFile("new.ini"), QByteArray("[S]\r\nOn=0\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
