/*
 * Checks IniFile against real files in a temporary folder. The tests write raw bytes, read or
 * change them through IniFile, and then look at the file again, either through a second IniFile or
 * as bytes, so that they see what reached the disk and not what an object remembers.
 */
#include "app/core/IniFile.h"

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
        // The different case must reach the existing key. The value 0 differs from both the old 1
        // and the default 5 used below, so neither can pass for it.
        ini.writeInteger("BOOLEANS", "OPEN", 0);
        ini.writeString("NewSection", "Key", "Value");
        // Opened while the first object still exists: outside a batch, a write has to be in the
        // file at once and not only when the object goes away.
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
        QTest::newRow("garbage lines") << QByteArray("\x01\x02garbage\n[[[\n=5\n[Values]\nx\n");
        // The length is given because the literal contains zero bytes, at which the constructor
        // would otherwise stop.
        QTest::newRow("binary") << QByteArray("\xFF\xFE\x00\x00[Values", 10);
    }
    void unreadableValuesGiveDefaults()
    {
        QFETCH(QByteArray, content);
        TempAppDir dir;
        dir.writeFile("b.ini", content);
        IniFile ini(dir.file("b.ini"));
        QCOMPARE(ini.readInteger("Values", "SendPeriod", 1000), qint64(1000));
        QCOMPARE(ini.readString("Values", "Name", "def"), QStringLiteral("def"));
    }

    void valuesReadBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("czech") << QStringLiteral("_Uživatelská");
        QTest::newRow("spaces around") << QStringLiteral("  padded  ");
        QTest::newRow("quotes") << QStringLiteral("\"quoted\"");
        QTest::newRow("semicolon and equals") << QStringLiteral("a;b=c\\d");
        // An empty value must be told apart from a missing key, which would give the default "x"
        // below.
        QTest::newRow("empty") << QString();
    }
    void valuesReadBackExactly()
    {
        QFETCH(QString, value);
        TempAppDir dir;
        {
            // The scope ends the writing object before the file is opened again.
            IniFile ini(dir.file("c.ini"));
            QVERIFY(ini.writeString("S", "K", value));
        }
        IniFile ini(dir.file("c.ini"));
        QCOMPARE(ini.readString("S", "K", "x"), value);
    }

    void encodingIsKept()
    {
        TempAppDir dir;
        dir.writeFile("cp.ini", "[S]\r\nK=\x8A\x9A\r\n"); // Windows-1250 "Šš"
        dir.writeFile("u8.ini", "[S]\r\nK=Šš\r\n");
        IniFile cp(dir.file("cp.ini"));
        IniFile u8(dir.file("u8.ini"));
        QCOMPARE(cp.readString("S", "K"), QStringLiteral("Šš"));
        QCOMPARE(u8.readString("S", "K"), QStringLiteral("Šš"));
        cp.writeString("S", "L", "č");
        u8.writeString("S", "L", "č");
        // E8 is č in Windows-1250; UTF-8 would store C4 8D. An added value must follow the
        // encoding the file already has, or the file would mix two.
        QVERIFY(dir.readFile("cp.ini").contains("L=\xE8"));
        QVERIFY(dir.readFile("u8.ini").contains("L=č"));
    }

    void batchWritesOnce()
    {
        TempAppDir dir;
        IniFile ini(dir.file("d.ini"));
        ini.beginBatch();
        ini.writeString("S", "A", "1");
        QVERIFY(!QFile::exists(dir.file("d.ini")));
        // Erasing also has to drop the pending A, which has not been written to disk yet.
        ini.eraseSection("S");
        ini.writeString("S", "B", "2");
        QVERIFY(ini.endBatch());
        // Comparing the whole file shows that only the final state of the batch was written, with
        // CRLF line ends.
        QCOMPARE(dir.readFile("d.ini"), QByteArray("[S]\r\nB=2\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
